// The update commands' bodies against the local HTTPS test server: the check with manifest
// variants and failures, the download with its progress events, file names and broken
// transfers, and the skipped-version state file.
#include "app/update/update.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/net/testing/test_server.h"
#include "app/tests/test_support.h"

namespace tovra::update {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using net::testing::TestServer;

void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  tovra::testing::write_bytes(path, bytes);
}

using TempDir = tovra::testing::ScratchDir;
using tovra::testing::read_bytes;

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UpdateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    net::testing::clear_proxy_environment();
    root_ = new TempDir();
    // Manifests under /files/<variant>/binary/latest.json; a .status file sets the status.
    const std::pair<const char*, const char*> manifests[] = {
        {"newer", R"({"version":"v1.10.0","notes":"新功能","downloads":{"linux":"https://x/tovra_1.10.0_amd64.deb"}})"},
        {"platform", R"({"version":"1.0.0","platforms":{"linux":{"version":"2.0.0","url":"https://x/tovra-2.0.0.x86_64.rpm"}}})"},
        {"missing-version", R"({"notes":"n"})"},
        {"not-found-manifest", R"({"version":"1.9.0"})"},
        {"html", "<html><body>Error</body></html>"},
    };
    for (const auto& [name, body] : manifests) put(*root_ / (std::string(name) + "/binary/latest.json"), body);
    put(*root_ / "not-found-manifest/binary/latest.json.status", "404");
    put(*root_ / "html/binary/latest.json.status", "500");
    server_ = new TestServer(root_->path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
  }
  void SetUp() override { net::allow_extra_ca(true); }
  void TearDown() override { net::allow_extra_ca(false); }

  static net::Options with_ca(net::Options o) {
    o.extra_ca_file = net::testing::test_ca().ca;
    return o;
  }

  struct Events {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> list;
    ProgressSink sink() {
      return [this](std::uint64_t d, std::uint64_t t) { list.emplace_back(d, t); };
    }
  };

  static TestServer* server_;
  static TempDir* root_;
};
TestServer* UpdateServerTest::server_ = nullptr;
TempDir* UpdateServerTest::root_ = nullptr;

TEST_F(UpdateServerTest, CheckAnswersTheOfferOrTheFailureText) {
  struct Case {
    const char* name;
    std::string base;
    std::optional<std::string> json;
    std::optional<std::string> error;
  };
  const std::string loop = server_->https("/redirect-loop");
  const std::string to_http = server_->https("/redirect-to-http");
  const Case cases[] = {
      {"newer", server_->https("/files/newer"),
       R"({"current":"1.9.0","latest":"v1.10.0","has_update":true,"notes":"新功能","url":"https://x/tovra_1.10.0_amd64.deb"})", {}},
      {"platform entry", server_->https("/files/platform"),
       R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"","url":"https://x/tovra-2.0.0.x86_64.rpm"})", {}},
      {"404 with a manifest is used", server_->https("/files/not-found-manifest"),
       R"({"current":"1.9.0","latest":"1.9.0","has_update":false,"notes":"","url":null})", {}},
      {"error page", server_->https("/files/html"), {}, "清单解析失败：error decoding response body"},
      {"no such manifest", server_->https("/files/nothing"), {}, "清单解析失败：error decoding response body"},
      {"no version", server_->https("/files/missing-version"), {}, "清单解析失败：error decoding response body"},
      {"redirect loop", loop, {}, "联网失败：error following redirect for url (" + loop + ")"},
      {"redirect to http", to_http, {}, "联网失败：error following redirect for url (" + to_http + "/binary/latest.json)"},
      {"nobody listening", "https://127.0.0.1:1", {}, "联网失败：error sending request for url (https://127.0.0.1:1/binary/latest.json)"},
      {"bad address", "https://bad host", {}, "联网失败：builder error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = check_update("1.9.0", c.base, with_ca(check_options()));
    EXPECT_EQ(o.error, c.error);
    if (c.json) { EXPECT_EQ(o.value, *c.json); }
  }
}

TEST_F(UpdateServerTest, CheckRefusesAnUntrustedCertificate) {
  const Outcome o = check_update("1.9.0", server_->https("/files/newer"), check_options());
  EXPECT_EQ(o.error, "联网失败：error sending request for url (" + server_->https("/files/newer/binary/latest.json") + ")");
}

TEST_F(UpdateServerTest, DownloadReportsProgressEvery256KiBAndOnceAtTheEnd) {
  const std::uint64_t kib = 1024, mib = 1024 * kib;
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t size;
    bool length;
  };
  const Case cases[] = {
      {"3 MiB in 64 KiB chunks", "/bytes/3145728/tovra_1.10.0_amd64.deb?chunk=65536", 3 * mib, true},
      {"3 MiB in odd chunks", "/bytes/3145728/tovra-1.10.0.x86_64.rpm?chunk=100003", 3 * mib, true},
      {"3 MiB without length", "/bytes/3145728/x.deb?chunk=65536&length=0", 3 * mib, false},
      {"100 KiB", "/bytes/102400/x.DEB", 100 * kib, true},
      {"empty", "/bytes/0/x.rpm", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir downloads;
    Events events;
    const Outcome o = download_update(server_->https(c.path), downloads.path(), events.sink(), with_ca(download_options()));
    ASSERT_TRUE(o.ok()) << *o.error;
    const std::string name = safe_filename(c.path);
    EXPECT_EQ(o.value, downloads / name);
    EXPECT_EQ(listing(downloads.path()), std::vector<std::string>{name});
    EXPECT_TRUE(read_bytes(o.value) == net::testing::body_pattern(c.size));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    for (std::uint64_t at = 256 * kib; at <= c.size; at += 256 * kib) expected.emplace_back(at, c.length ? c.size : 0);
    expected.emplace_back(c.size, c.size);
    EXPECT_EQ(events.list, expected);
  }
}

TEST_F(UpdateServerTest, DownloadFailuresLeaveNothingButTheUsersFile) {
  struct Case {
    const char* name;
    std::string url;
    std::string error;
    std::uint64_t max_bytes = kMaxInstallerBytes;
  };
  const std::string to_http = server_->https("/redirect-to-http/x.deb?path=/bytes/10/x.deb");
  const std::string loop = server_->https("/redirect-loop/x.deb");
  const Case cases[] = {
      {"404", server_->https("/status/404/x.deb"), "下载失败：HTTP 404 Not Found"},
      {"500", server_->https("/status/500/x.deb"), "下载失败：HTTP 500 Internal Server Error"},
      {"unknown status", server_->https("/status/599/x.deb"), "下载失败：HTTP 599 <unknown status code>"},
      {"cut off", server_->https("/cut/3145728/x.deb?after=1000000"), "下载中断：error decoding response body"},
      {"stalled", server_->https("/stall/3145728/x.deb?after=600000"), "下载中断：error decoding response body"},
      {"redirect to http", to_http, "下载失败：error following redirect for url (" + to_http + ")"},
      {"redirect loop", loop, "下载失败：error following redirect for url (" + server_->https("/redirect-loop") + ")"},
      {"nobody listening", "https://127.0.0.1:1/x.deb", "下载失败：error sending request for url (https://127.0.0.1:1/x.deb)"},
      // Sizes: announced beyond the cap (refused at once), beyond a smaller cap, and a body
      // without a length that never ends.
      {"announced over 1 GiB", server_->https("/bytes/2147483648/x.deb"), "下载失败：安装包超过 1 GiB"},
      {"announced over the cap", server_->https("/bytes/3145728/x.deb"), "下载失败：安装包超过 2 MiB", 2 << 20},
      {"endless", server_->https("/bytes/1099511627776/x.deb?length=0"), "下载中断：安装包超过 2 MiB", 2 << 20},
      {"longer than announced", server_->https("/overlong/3145728/x.deb?announce=1000000&chunked=1"), "下载中断：收到的数据超过声明的长度"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir downloads;
    put(downloads / "x.deb", "the user's file");
    net::Options o = with_ca(download_options());
    o.stall_timeout = 1s;
    Events events;
    const Outcome out = download_update(c.url, downloads.path(), events.sink(), o, c.max_bytes);
    EXPECT_EQ(out.error, c.error);
    // The user's file as it was, and no ".part" or numbered copy beside it.
    EXPECT_EQ(read_bytes(downloads / "x.deb"), "the user's file");
    EXPECT_EQ(listing(downloads.path()), std::vector<std::string>{"x.deb"});
    if (!events.list.empty()) {
      EXPECT_LT(events.list.back().first, 3145728u);  // no final event
    }
  }
}

TEST_F(UpdateServerTest, DownloadStopsAtTheAnnouncedLength) {
  // A plain body longer than its Content-Length ends where announced.
  TempDir downloads;
  Events events;
  const Outcome o = download_update(server_->https("/overlong/3145728/x.deb?announce=1000000"), downloads.path(), events.sink(),
                                    with_ca(download_options()));
  ASSERT_TRUE(o.ok()) << *o.error;
  EXPECT_TRUE(read_bytes(o.value) == net::testing::body_pattern(1000000));
}

TEST_F(UpdateServerTest, DownloadThatCannotBeWrittenRemovesItsPart) {
  // The disk "fills" at 1 MiB: the file-size limit makes the write fail as a full disk would.
  TempDir downloads;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  const rlimit small{1 << 20, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Events events;
  const Outcome o = download_update(server_->https("/bytes/3145728/x.deb"), downloads.path(), events.sink(), with_ca(download_options()));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(o.error, "File too large");
  EXPECT_TRUE(listing(downloads.path()).empty());
}

TEST_F(UpdateServerTest, DownloadRefusesBadLinksAndNamesBeforeAnyRequest) {
  TempDir downloads;
  const std::pair<std::string, std::string> cases[] = {
      {server_->http("/bytes/10/x.deb"), "不支持的下载链接"},
      {"HTTPS://127.0.0.1/x.deb", "不支持的下载链接"},
      {" " + server_->https("/bytes/10/x.deb"), "不支持的下载链接"},
      {server_->https("/files/.bashrc"), "不支持的下载链接"},
      {server_->https("/files/x/.profile%20"), "不支持的下载链接"},
      {server_->https("/files/.deb"), "不支持的下载链接"},
      {server_->https("/files/a\nb.deb"), "不支持的下载链接"},
      {server_->https("/bytes/10"), "不支持的安装包类型"},
      {server_->https("/files/notes.txt"), "不支持的安装包类型"},
      {server_->https("/files/x.deb.sh"), "不支持的安装包类型"},
      {server_->https("/files/"), "不支持的安装包类型"},  // "tovra-update"
      {server_->https("/files/x.sh?name=x.deb"), "不支持的安装包类型"},
      {server_->https("/files/x.sh#x.deb"), "不支持的安装包类型"},
  };
  for (const auto& [url, error] : cases) {
    SCOPED_TRACE(url);
    Events events;
    EXPECT_EQ(download_update(url, downloads.path(), events.sink(), with_ca(download_options())).error, error);
    EXPECT_TRUE(events.list.empty());
  }
  EXPECT_TRUE(listing(downloads.path()).empty());
}

TEST_F(UpdateServerTest, DownloadIntoAMissingFolderFailsWithTheSystemText) {
  TempDir downloads;
  Events events;
  const Outcome o = download_update(server_->https("/bytes/10/x.deb"), downloads / "missing", events.sink(), with_ca(download_options()));
  EXPECT_EQ(o.error, "No such file or directory");
}

TEST_F(UpdateServerTest, DownloadKeepsTheUsersFilesAndNumbersItsOwn) {
  TempDir downloads;
  // The names it would take are all taken, ".part" ones too.
  for (const char* name : {"x.deb", "x (1).deb", "x.deb.part"}) put(downloads / name, std::string("user: ") + name);
  Events events;
  for (const char* expected : {"x (2).deb", "x (3).deb"}) {
    const Outcome o = download_update(server_->https("/bytes/1000/x.deb?v=1"), downloads.path(), events.sink(), with_ca(download_options()));
    ASSERT_TRUE(o.ok()) << *o.error;
    EXPECT_EQ(o.value, downloads / expected);
    EXPECT_TRUE(read_bytes(o.value) == net::testing::body_pattern(1000));
  }
  for (const char* name : {"x.deb", "x (1).deb", "x.deb.part"}) EXPECT_EQ(read_bytes(downloads / name), std::string("user: ") + name);
  EXPECT_EQ(listing(downloads.path()), (std::vector<std::string>{"x (1).deb", "x (2).deb", "x (3).deb", "x.deb", "x.deb.part"}));
}

TEST(UpdateFolder, MissingDownloadsIsCreatedElseHomeElseTemp) {
  TempDir dir;
  put(dir / "home/file", "x");
  fs::create_directories(dir / "home/Existing");
  struct Case {
    const char* name;
    std::optional<std::string> downloads, home, chosen;
    bool created;
  };
  const std::string home = dir / "home";
  const Case cases[] = {
      {"existing", home + "/Existing", home, home + "/Existing", false},
      {"missing: made", home + "/Downloads", home, home + "/Downloads", true},
      {"a file in its place", home + "/file", home, home, false},
      {"parent missing", home + "/no/Downloads", home, home, false},
      {"unknown", std::nullopt, home, home, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(download_folder(c.downloads, c.home), c.chosen);
    if (c.created) {
      struct stat st {};
      ASSERT_EQ(stat(c.chosen->c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
  EXPECT_FALSE(fs::exists(home + "/no"));
  // Neither usable: the temporary folder.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  EXPECT_EQ(download_folder(home + "/file", home + "/missing"), dir / "tmp");
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(UpdateFileName, LastSegmentOfThePathTrimmedWithFallback) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/a/tovra_1.10.0_amd64.deb", "tovra_1.10.0_amd64.deb"},
      {"https://h/dir/", "tovra-update"},
      {"https://h/dir/ .. ", "tovra-update"},
      {"https://h/dir/.", "tovra-update"},
      {"https://h/big.deb?mode=bigger", "big.deb"},
      {"https://h/x.deb?next=/a/b.rpm", "x.deb"},
      {"https://h/x.deb?a=1#frag", "x.deb"},
      {"https://h/x.deb#frag/y.rpm", "x.deb"},
      {"https://h/dir/?x=y.deb", "tovra-update"},
      {"https://h/a:b.deb", "b.deb"},
      {"https://h/a\\b.rpm", "b.rpm"},
      {"https://h/../../.bashrc", ".bashrc"},
      {"https://h/x/..", "tovra-update"},
      {"https://example.com", "tovra-update"},
      {"https://example.com:8443", "tovra-update"},
      {"https://example.com?x.deb", "tovra-update"},
      {"https://h/%2e%2e", "%2e%2e"},
      {"https://h/%2F..%2Fx.deb", "%2F..%2Fx.deb"},
      {"https://h/\xE3\x80\x80name.deb\xC2\xA0", "name.deb"},
      {"noslash", "noslash"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(safe_filename(url), name) << url;
}

TEST(UpdateFileName, NumberedNames) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"tovra_1.10.0_amd64.deb", 0, "tovra_1.10.0_amd64.deb"},
      {"tovra_1.10.0_amd64.deb", 1, "tovra_1.10.0_amd64 (1).deb"},
      {"x.RPM", 12, "x (12).RPM"},
      {"noext", 2, "noext (2)"},
      {".deb", 1, ".deb (1)"},
  };
  for (const auto& [name, n, numbered] : cases) EXPECT_EQ(numbered_name(name, n), numbered) << name << " " << n;
}

TEST(UpdateState, ReadsTheSkippedVersionOrNothing) {
  TempDir dir;
  const std::string path = dir / "Tovra/update.json";
  EXPECT_EQ(read_skipped(path), std::nullopt);  // no file
  EXPECT_FALSE(fs::exists(dir / "Tovra"));      // and nothing created
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"skipped":"1.9.1"})", "1.9.1"},
      {R"({"other":[1,2],"skipped":"2.0.0","x":null})", "2.0.0"},
      {R"(["1.9.1"])", "1.9.1"},
      {R"([])", std::nullopt},
      {R"([null])", std::nullopt},
      {R"(["1","2"])", std::nullopt},
      {R"({"skipped":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"other":"1.9.1"})", std::nullopt},
      {R"({"skipped":1})", std::nullopt},
      {R"({"skipped":"1","skipped":"2"})", std::nullopt},
      {R"({"skipped":"1"} trailing)", std::nullopt},
      {"", std::nullopt},
      {"{\"skipped\":\"1.9\xFF\"}", std::nullopt},
      {"{broken", std::nullopt},
      {R"({"Skipped":"1"})", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    put(path, text);
    EXPECT_EQ(read_skipped(path), expected) << text;
  }
}

TEST(UpdateState, WritesThePrettyFormAtomicallyAndReadsItBack) {
  TempDir dir;
  const std::string path = dir / "a/b/Tovra/update.json";
  ASSERT_EQ(write_skipped(path, "1.9.1"), std::nullopt);
  EXPECT_EQ(read_bytes(path), "{\n  \"skipped\": \"1.9.1\"\n}");
  EXPECT_EQ(read_skipped(path), "1.9.1");
  ASSERT_EQ(write_skipped(path, "2.0.0"), std::nullopt);
  EXPECT_EQ(read_skipped(path), "2.0.0");
  for (const std::string& v : {std::string(""), std::string("a\"b\\c"), std::string("版本 1\n")}) {
    ASSERT_EQ(write_skipped(path, v), std::nullopt);
    EXPECT_EQ(read_skipped(path), v);
  }
  EXPECT_EQ(read_bytes(path), "{\n  \"skipped\": \"版本 1\\n\"\n}");
  EXPECT_EQ(listing(dir / "a/b/Tovra"), std::vector<std::string>{"update.json"});  // no temporary left
}

TEST(UpdateState, FolderThatCannotBeMadeGivesTheSystemText) {
  TempDir dir;
  put(dir / "file", "x");
  EXPECT_EQ(write_skipped(dir / "file/Tovra/update.json", "1"), "Not a directory");
  if (geteuid() != 0) {
    fs::create_directories(dir / "ro");
    chmod((dir / "ro").c_str(), 0555);
    EXPECT_EQ(write_skipped(dir / "ro/Tovra/update.json", "1"), "Permission denied");
    chmod((dir / "ro").c_str(), 0755);
  }
}

TEST(UpdateState, PathIsUnderTheConfigFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(state_path(), dir / "Tovra/update.json");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tovra::update
