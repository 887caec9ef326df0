/*
 * Runs the file and launcher commands against real nodes in a fresh scratch folder: regular files,
 * folders, pipes, sockets, devices and symbolic links. Most refusals are checked by their exact
 * error text, and the disk is then looked at again to show that the refused call changed nothing.
 * Links are inspected with lstat, because stat would follow them and hide a link that had been
 * replaced. Launching goes to a recording object, so no outside program starts.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/file_commands.h"
#include "test_support.h"

namespace tovra {
namespace {

using testing::read_bytes;
using testing::RecordingLauncher;
using testing::ScratchDir;
using testing::write_bytes;

TEST(PathRule, OnlyAWholeDotDotComponentIsRefused) {
  // Dots inside a longer name, as in `..c.tov` or `...`, are ordinary characters; `..` counts only
  // when slashes or the ends of the path bound it, and a doubled slash before it changes nothing.
  const std::pair<const char*, bool> cases[] = {
      {"/a/b/../c.tov", true}, {"..", true},       {"../x.tov", true},   {"a/..", true},
      {"a//../b", true},       {"/a/b/..c.tov", false}, {"/a/.../b", false}, {"/a/..b/c", false},
      {"a..b/c.tov", false},   {"./x.tov", false},  {"/a/./b", false},    {"", false},
  };
  for (const auto& [path, refused] : cases) EXPECT_EQ(has_parent_component(path), refused) << path;
}

TEST(ReadFile, ReadsUtf8TextAndRefusesEverythingElse) {
  ScratchDir dir;
  write_bytes(dir / "tree.tov", "{\"名称\":1}");
  // The bytes FF and FE never occur in UTF-8. The valid `ab` before them gives a careless reader
  // something to return, which the empty-value check below would catch.
  write_bytes(dir / "bad.tov", std::string("ab\xff\xfe", 4));
  mkdir((dir / "folder.tov").c_str(), 0700);
  mkfifo((dir / "pipe.tov").c_str(), 0600);

  auto ok = read_file(dir / "tree.tov");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value, "{\"名称\":1}");

  const std::pair<std::string, std::string> failures[] = {
      {dir / "missing.tov", "No such file or directory"},
      {dir / "folder.tov", "Is a directory"},
      {dir / "pipe.tov", "not a regular file"},  // must not wait for a writer
      {dir / "bad.tov", "stream did not contain valid UTF-8"},
      {dir / "x/../tree.tov", "非法路径（含 ..）"},  // refused although the file exists
  };
  for (const auto& [path, text] : failures) {
    auto r = read_file(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(*r.error, text) << path;
    EXPECT_TRUE(r.value.empty()) << path;  // no partial text
  }
}

TEST(ReadFile, RefusesFilesAbove256MiB) {
  ScratchDir dir;
  const std::string big = dir / "big.tov";
  write_bytes(big, "x");
  // One byte over the limit is the smallest size that must fail. Growing the file with truncate
  // leaves a hole, so the test does not have to write that much data.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxReadBytes) + 1), 0);  // sparse
  auto r = read_file(big);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, "file is larger than 256 MiB");
}

TEST(WriteFile, ReplacesTheWholeFileAndKeepsItsMode) {
  ScratchDir dir;
  const std::string path = dir / "doc.tov";
  // Longer than the new text on purpose: writing over it without cutting the file would leave old
  // bytes at the end.
  write_bytes(path, "a much longer previous content");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, and from the 0600
  // of a mkstemp file, so a replacement that did not carry the mode over would show.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(write_file(path, "新").ok());
  EXPECT_EQ(read_bytes(path), "新");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also holds, and keeps the permission, set-id
  // and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WriteFile, WritesThroughASymbolicLink) {
  ScratchDir dir;
  write_bytes(dir / "real.tov", "old");
  ASSERT_EQ(symlink((dir / "real.tov").c_str(), (dir / "link.tov").c_str()), 0);
  ASSERT_TRUE(write_file(dir / "link.tov", "new").ok());
  EXPECT_EQ(read_bytes(dir / "real.tov"), "new");
  struct stat st {};
  // Renaming a new file over the link would leave a regular file here and the old text in
  // real.tov; the two checks together rule that out.
  ASSERT_EQ(lstat((dir / "link.tov").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteFile, FailuresLeaveTheFileSystemAsItWas) {
  ScratchDir dir;
  mkdir((dir / "folder").c_str(), 0700);
  const std::pair<std::string, std::string> failures[] = {
      {dir / "missing/doc.tov", "No such file or directory"},  // folders are not created
      {dir / "folder", "Is a directory"},
      {dir / "folder/../doc.tov", "非法路径（含 ..）"},
  };
  for (const auto& [path, text] : failures) {
    auto r = write_file(path, "x");
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(*r.error, text) << path;
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // only "folder"
}

TEST(WriteFile, AFailedSaveKeepsThePreviousDocument) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  ScratchDir dir;
  mkdir((dir / "ro").c_str(), 0700);
  write_bytes(dir / "ro/doc.tov", "previous");
  // With 0500 the owner can still enter the folder but cannot create, rename or remove entries in
  // it.
  chmod((dir / "ro").c_str(), 0500);
  auto r = write_file(dir / "ro/doc.tov", "new");
  // Write permission has to come back before the first ASSERT, which leaves the test at once on
  // failure; ScratchDir could not otherwise delete the document inside.
  chmod((dir / "ro").c_str(), 0700);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, "Permission denied");
  EXPECT_EQ(read_bytes(dir / "ro/doc.tov"), "previous");
}

TEST(WriteFile, AReadOnlyFileIsNotReplacedWhoeverRunsTheProgram) {
  // Root passes every permission check of the system; the file's own mode still decides.
  ScratchDir dir;
  // The modes are octal, but to_string writes them in decimal: 0444 becomes `locked-292.tov`. The
  // number only has to keep the names apart.
  for (const mode_t mode : {0444, 0400, 0000, 0464}) {
    const std::string path = dir / ("locked-" + std::to_string(mode) + ".tov");
    write_bytes(path, "previous");
    chmod(path.c_str(), mode);
    auto r = write_file(path, "new");
    ASSERT_FALSE(r.ok()) << std::oct << mode;  // 0464: the owner's own write bit is off
    EXPECT_EQ(*r.error, "Permission denied");
    // Modes such as 0000 would keep an ordinary user from reading the file back for the
    // comparison.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(read_bytes(path), "previous");
  }
  const std::string writable = dir / "writable.tov";
  write_bytes(writable, "previous");
  // Mode 0244 denies the owner reading, so this save has to succeed without needing the old
  // content.
  chmod(writable.c_str(), 0244);  // write-only for the owner is still writable
  EXPECT_TRUE(write_file(writable, "new").ok());
}

// Makes a node of the given kind at `path`; false when this system does not let us.
bool make_node(const std::string& path, char kind) {
  switch (kind) {
    case 'p': return mkfifo(path.c_str(), 0600) == 0;
    case 'c': return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // like /dev/null
    case 's': {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
      // Copying one byte more than size() brings the terminating zero along; the length check
      // above made room for it.
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      // bind is what creates the node in the file system. The node stays after the descriptor is
      // closed, so no listener is needed.
      const bool made = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      return made;
    }
  }
  return false;
}

TEST(WriteFile, WhatIsNotARegularFileIsNeverReplaced) {
  ScratchDir dir;
  for (const char kind : {'p', 'c', 's'}) {
    const std::string node = dir / std::string(1, kind);
    if (!make_node(node, kind)) {
      if (kind != 'c') ADD_FAILURE() << "cannot make a node of kind " << kind;
      continue;  // making a device needs privileges
    }
    const std::string link = dir / (std::string(1, kind) + "-link.tov");
    ASSERT_EQ(symlink(node.c_str(), link.c_str()), 0);
    // The link is tried as well as the node, because a check that looked only at the last path
    // component would see a link and miss the kind of its target.
    for (const std::string& path : {node, link}) {
      auto r = write_file(path, "x");
      ASSERT_FALSE(r.ok()) << path;
      EXPECT_EQ(*r.error, "not a regular file") << path;
      // `AAAA` is valid Base64, so this refusal can only come from the target and not from
      // decoding.
      auto b = write_file_base64(path, "AAAA");
      ASSERT_FALSE(b.ok()) << path;
      EXPECT_EQ(*b.error, "not a regular file") << path;
    }
    struct stat st {};
    // The error text alone would not prove that the node survived; replacing it by rename would
    // have left a regular file under its name.
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << kind;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << kind;
  }
}

TEST(WriteFile, ALinkThatLeadsNowhereIsRefusedNotReplaced) {
  ScratchDir dir;
  ASSERT_EQ(symlink((dir / "missing.tov").c_str(), (dir / "dangling.tov").c_str()), 0);
  // This link leads to another link whose target is missing, so only following the whole chain
  // shows that it ends nowhere.
  ASSERT_EQ(symlink((dir / "dangling.tov").c_str(), (dir / "to-dangling.tov").c_str()), 0);
  // Two links that point at each other, and below them one that points at itself. The system
  // reports both as a loop (ELOOP), not as a missing file, hence the different error text.
  ASSERT_EQ(symlink((dir / "loop-b.tov").c_str(), (dir / "loop-a.tov").c_str()), 0);
  ASSERT_EQ(symlink((dir / "loop-a.tov").c_str(), (dir / "loop-b.tov").c_str()), 0);
  ASSERT_EQ(symlink((dir / "self.tov").c_str(), (dir / "self.tov").c_str()), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"dangling.tov", "dangling symbolic link"},
      {"to-dangling.tov", "dangling symbolic link"},
      {"loop-a.tov", "Too many levels of symbolic links"},
      {"self.tov", "Too many levels of symbolic links"},
  };
  for (const auto& [name, text] : cases) {
    auto r = write_file(dir / name, "x");
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(*r.error, text) << name;
    struct stat st {};
    ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  // Creating a file through a dangling link would make its target appear. symlink_status looks at
  // the entry itself and follows nothing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "missing.tov")));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 5);  // the links, and no temporary file
}

TEST(WriteFile, SavesUnderTheLongestNameTheSystemAllows) {
  ScratchDir dir;
  // 255 bytes is the usual limit for one name on Linux file systems. A temporary name made by
  // adding a suffix to the document's name would break that limit at 255, and at 250 as soon as
  // the suffix had more than five bytes.
  for (const std::size_t length : {250u, 255u}) {
    // Four bytes go to `.tov`, so the two names have 246 and 251 letters before it.
    const std::string name = std::string(length - 4, 'a') + ".tov";
    auto r = write_file(dir / name, "long");
    ASSERT_TRUE(r.ok()) << length << ": " << *r.error;
    EXPECT_EQ(read_bytes(dir / name), "long");
    ASSERT_TRUE(write_file(dir / name, "longer").ok()) << length;  // and replaces it
    EXPECT_EQ(read_bytes(dir / name), "longer");
  }
}

TEST(WriteFileBase64, DecodesStrictlyBeforeTouchingTheFile) {
  ScratchDir dir;
  // Each `A` stands for six zero bits; four of them make 24 bits, which is three zero bytes.
  ASSERT_TRUE(write_file_base64(dir / "zeros.bin", "AAAA").ok());
  EXPECT_EQ(read_bytes(dir / "zeros.bin"), std::string(3, '\0'));

  // Base64 text comes in groups of four. `AA==` alone would be complete, but the line feed makes
  // five characters and is not skipped as white space.
  const std::pair<const char*, const char*> bad[] = {
      {"AAA", "Invalid input length: 3"},
      {"AA==\n", "Invalid input length: 5"},
  };
  for (const auto& [b64, text] : bad) {
    auto r = write_file_base64(dir / "bad.bin", b64);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*r.error, text);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
  }
  write_bytes(dir / "keep.bin", "keep");
  // The length is right here, but one character before the padding carries only six bits, less
  // than a byte. The existing file must survive the failed decoding.
  EXPECT_FALSE(write_file_base64(dir / "keep.bin", "A===").ok());
  EXPECT_EQ(read_bytes(dir / "keep.bin"), "keep");
  EXPECT_EQ(*write_file_base64(dir / "a/../b.bin", "!!").error, "非法路径（含 ..）");  // path rule first
}

TEST(OpenUrl, TrimsAndAcceptsOnlyWebAndMailLinks) {
  // Each pair is the given link and what the launcher must receive. Only the ends are trimmed: the
  // space in `a b` stays and is not escaped. A bare scheme with nothing after it is accepted too.
  const std::pair<const char*, const char*> accepted[] = {
      {"  https://example.com/a b  ", "https://example.com/a b"},
      {"\xE3\x80\x80http://x\t\n", "http://x"},  // ideographic space and ASCII white space
      {"http://", "http://"},
      {"mailto:", "mailto:"},
      {"mailto:a@b.c", "mailto:a@b.c"},
  };
  for (const auto& [url, opened] : accepted) {
    RecordingLauncher launcher;
    ASSERT_TRUE(open_url(url, launcher).ok()) << url;
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], opened);
  }
  // The upper-case scheme belongs to the refused ones: the comparison is sensitive to letter case,
  // unlike the extension check for installers.
  for (const char* url : {"HTTPS://example.com", "ftp://x", "file:///etc/passwd", "javascript:alert(1)", "", " "}) {
    RecordingLauncher launcher;
    auto r = open_url(url, launcher);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(*r.error, "不支持的链接类型");
    EXPECT_TRUE(launcher.opened.empty());
  }
  RecordingLauncher broken;
  broken.fail_with = "no xdg-open";
  EXPECT_TRUE(open_url("https://x", broken).ok());  // a failure to start the tool is not reported
}

TEST(OpenInstaller, AcceptsExistingLinuxPackagesInAnyCase) {
  ScratchDir dir;
  // The zip and dmg files really exist, so their refusal below is about the type and not about
  // absence.
  for (const char* n : {"setup.DEB", "setup.rpm", "setup.zip", "setup.dmg", ".deb"}) write_bytes(dir / n, "x");
  mkdir((dir / "folder.deb").c_str(), 0700);

  RecordingLauncher launcher;
  EXPECT_TRUE(open_installer(dir / "setup.DEB", launcher).ok());
  EXPECT_TRUE(open_installer(dir / "setup.rpm", launcher).ok());
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{dir / "setup.DEB", dir / "setup.rpm"}));

  // The type is judged before the disk is asked: missing.zip gets the type error, while
  // missing.deb gets the one for a missing package. A folder with a fitting name counts as
  // missing.
  const std::pair<std::string, std::string> failures[] = {
      {dir / "setup.zip", "不支持的安装包类型"},
      {dir / "missing.zip", "不支持的安装包类型"},
      {dir / "setup.dmg", "不支持的安装包类型"},
      {dir / ".deb", "不支持的安装包类型"},  // a leading dot is no extension
      {dir / "noext", "不支持的安装包类型"},
      {dir / "missing.deb", "安装包不存在"},
      {dir / "folder.deb", "安装包不存在"},
  };
  for (const auto& [path, text] : failures) {
    RecordingLauncher l;
    auto r = open_installer(path, l);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(*r.error, text) << path;
    EXPECT_TRUE(l.opened.empty());
  }
  RecordingLauncher broken;
  broken.fail_with = "Failed to execute child process “xdg-open” (No such file or directory)";
  // Unlike open_url, a launcher failure is passed on here, with its text unchanged.
  auto r = open_installer(dir / "setup.rpm", broken);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, broken.fail_with);
}

}  // namespace
}  // namespace tovra
