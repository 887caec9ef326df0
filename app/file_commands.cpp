#include "app/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/base64.h"
#include "app/open_queue.h"

namespace tovra {

namespace {

FileOutcome fail(std::string_view text) { return {std::string(text), {}}; }
FileOutcome fail_errno(int err) { return {std::string(std::strerror(err)), {}}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file that a write to `path` replaces: the target of a symbolic link (followed through
// every link on the way), else the path itself. A link that leads nowhere is refused rather
// than replaced by a regular file: a dangling link, or a loop (ELOOP).
std::optional<std::string> write_target(const std::string& path, std::string* error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    *error = errno == ENOENT ? std::string(kDanglingLinkText) : std::strerror(errno);
    return std::nullopt;
  }
  std::string out(real);
  std::free(real);
  return out;
}

// Whether an existing file may be replaced. access() answers that for ordinary users (access
// control lists included), but root passes it for every file, so a file the user marked
// read-only (mode 444) would be overwritten by a program run as root. The mode bits therefore
// decide too, for everyone: the file's owner needs the owner's write bit (whatever privileges
// the process has), and a file with no write bit at all is read-only for all. For anyone else
// the kernel's own answer stands; root then keeps its usual reach over other users' writable
// files.
bool may_replace(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return false;
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes a rename in `dir` durable. A folder that cannot be opened for reading (write and
// search permission only) cannot be synced; the rename stands all the same. EINVAL: the file
// system has no sync for folders.
int sync_folder(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  if (fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

mode_t current_umask() {
  static const mode_t mask = [] {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

FileOutcome read_file(const std::string& path) {
  if (has_parent_component(path)) return fail(kBadPathText);
  // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files ignore it.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail_errno(errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(kNotRegularText);
  if (static_cast<unsigned long long>(st.st_size) > kMaxReadBytes) return fail("file is larger than 256 MiB");

  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxReadBytes) return fail("file is larger than 256 MiB");  // grew while read
  }
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return {std::nullopt, std::move(text)};
}

FileOutcome write_file(const std::string& path, std::string_view contents) {
  if (has_parent_component(path)) return fail(kBadPathText);
  return replace_file(path, contents);
}

FileOutcome replace_file(const std::string& path, std::string_view contents) {
  std::string error;
  const std::optional<std::string> resolved = write_target(path, &error);
  if (!resolved) return fail(error);
  const std::string& target = *resolved;
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return fail_errno(EISDIR);

  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return fail_errno(EISDIR);
  // Only a regular file is replaced: a device, a FIFO or a socket at that name stays as it is.
  if (exists && !S_ISREG(old.st_mode)) return fail(kNotRegularText);
  // Replacing the file must not get round its protection: a file we may not write stays.
  if (exists && !may_replace(target, old)) return fail_errno(EACCES);

  // The temporary name does not grow with the file's: a name of up to 255 bytes still saves.
  std::string temp = dir + "/.tovra-XXXXXX";
  Fd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail_errno(errno);
  // Keep the replaced file's permissions; a new file gets the usual 0666 less the umask.
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());
  int err = 0;
  if (fchmod(fd.get(), mode) != 0 || !write_all(fd.get(), contents) || fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail_errno(err);
  }
  if (const int sync_err = sync_folder(dir)) return fail_errno(sync_err);
  return {};
}

FileOutcome write_file_base64(const std::string& path, std::string_view b64) {
  if (has_parent_component(path)) return fail(kBadPathText);
  std::string error;
  const auto bytes = decode_base64_strict(b64, &error);
  if (!bytes) return fail(error);
  return write_file(path, *bytes);
}

std::string trim_unicode_space(std::string_view text) {
  // Code points with the Unicode White_Space property.
  auto space_at = [&](std::size_t i, bool backwards) -> std::size_t {
    static const char* const kSpaces[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
        "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    for (const char* s : kSpaces) {
      const std::string_view sp(s);
      if (!backwards && text.substr(i).starts_with(sp)) return sp.size();
      if (backwards && text.substr(0, i).ends_with(sp)) return sp.size();
    }
    return 0;
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    const std::size_t n = space_at(begin, false);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t n = space_at(end, true);
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

FileOutcome open_url(std::string_view url, platform::Launcher& launcher) {
  const std::string trimmed = trim_unicode_space(url);
  if (!(trimmed.starts_with("http://") || trimmed.starts_with("https://") || trimmed.starts_with("mailto:")))
    return fail(kBadLinkText);
  std::string ignored;
  launcher.open(trimmed, &ignored);  // whether the tool started is not reported
  return {};
}

bool is_installer_name(std::string_view path) {
  const auto ext = path_extension(path);
  if (!ext || !is_valid_utf8(*ext)) return false;
  std::string lower(*ext);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // Linux installer packages.
  return lower == "deb" || lower == "rpm";
}

FileOutcome open_installer(const std::string& path, platform::Launcher& launcher) {
  if (!is_installer_name(path)) return fail(kBadInstallerText);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kNoInstallerText);
  std::string error;
  if (!launcher.open(path, &error)) return fail(error);
  return {};
}

}  // namespace tovra
