#include "app/update/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/file_commands.h"
#include "app/open_queue.h"
#include "app/platform/platform.h"
#include "app/update/manifest.h"
#include "engine/strict_json.h"

#ifndef TOVRA_RELEASE_BASE_URL
#error "TOVRA_RELEASE_BASE_URL: the release server, a build setting"
#endif

namespace tovra::update {

namespace {

using namespace std::chrono_literals;

Outcome fail(std::string text) { return {std::move(text), {}}; }

// Writes all of `bytes`, going on after partial writes and interrupted calls.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (n == 0) return std::string("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

std::string release_base_url() {
  if (net::extra_ca_allowed())
    if (const char* v = std::getenv("TOVRA_RELEASE_BASE_URL"); v && *v) return v;
  return TOVRA_RELEASE_BASE_URL;
}

namespace {

// Both update requests: https only, redirects within it, at most 10 in a row.
net::Options https_only(std::chrono::milliseconds connect) {
  net::Options o;
  o.connect_timeout = connect;
  o.redirects = net::RedirectPolicy::HttpsOnly;
  o.max_redirects = 10;
  return o;
}

}  // namespace

net::Options check_options() {
  net::Options o = https_only(8s);
  o.total_timeout = 15s;
  return o;
}

net::Options download_options() {
  net::Options o = https_only(10s);
  o.stall_timeout = 60s;  // never a total time-out: a slow download that goes on is not cut off
  return o;
}

Outcome check_update(std::string_view current, std::string_view base_url, const net::Options& options) {
  net::Request request;
  request.url = std::string(base_url) + std::string(kManifestPath);
  // The status is not looked at: a 404 page is read like any body, and fails as a manifest.
  const net::Fetched fetched = net::fetch(request, options, kMaxManifestBytes);
  const net::Result& r = fetched.result;
  if (r.failure == net::Failure::Body) return fail(std::string(kManifestFailedPrefix) + r.text);
  if (!r.ok()) return fail(std::string(kNetworkFailedPrefix) + r.text);
  const std::optional<Manifest> manifest = read_manifest(fetched.body, nullptr);
  if (!manifest) return fail(std::string(kManifestFailedPrefix) + "error decoding response body");
  return {std::nullopt, evaluate(current, *manifest, kPlatformKey).json()};
}

std::string safe_filename(std::string_view url) {
  // The path alone: the query and the fragment go, then the scheme and the host.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  std::string_view name = path;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const auto sep = name.find_last_of("\\:"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return std::string(kFallbackFileName);
  return trimmed;
}

std::string numbered_name(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  const auto dot = name.rfind('.');
  const std::size_t stem = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, stem)) + " (" + std::to_string(n) + ")" + std::string(name.substr(stem));
}

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> download_folder(const std::optional<std::string>& downloads,
                                           const std::optional<std::string>& home) {
  if (downloads) {
    if (is_folder(*downloads)) return downloads;
    // A missing Downloads folder is made, closed to others; whatever else stands in its place
    // (a file, a dangling link, a missing parent) is left alone and home is used.
    if (::mkdir(downloads->c_str(), 0700) == 0 || (errno == EEXIST && is_folder(*downloads))) return downloads;
  }
  if (home && is_folder(*home)) return home;
  return platform::temp_dir();
}

std::optional<std::string> download_folder() { return download_folder(platform::downloads_dir(), platform::home_dir()); }

std::string progress_json(std::uint64_t downloaded, std::uint64_t total) {
  return "{\"downloaded\":" + std::to_string(downloaded) + ",\"total\":" + std::to_string(total) + "}";
}

namespace {

// "1 GiB", "2 MiB", or the bytes: the size cap as the error text shows it.
std::string size_text(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " 字节";
}

// The body length the response announces: the client's figure, else a Content-Length header
// that the client set aside because the body also came chunked. A body longer than either is
// not what the server said it would send.
std::optional<std::uint64_t> announced_length(const net::Head& head) {
  if (head.content_length) return head.content_length;
  const std::optional<std::string> header = head.header("content-length");
  if (!header || header->empty() || header->size() > 19 || header->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(*header);
}

bool has_control_character(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The ".part" file of one download: always a new file (never one that was there), removed on
// every way out unless it was placed under its final name.
class PartFile {
 public:
  PartFile(std::string folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates the first free "<numbered name>.part"; the system's error text on failure.
  std::optional<std::string> create() {
    for (int n = 0; n <= kMaxNameNumber; ++n) {
      const std::string path = folder_ + numbered_name(name_, n) + ".part";
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0) {
        path_ = path;
        return std::nullopt;
      }
      if (errno != EEXIST) return std::string(std::strerror(errno));
    }
    return std::string(std::strerror(EEXIST));
  }
  int fd() const { return fd_; }

  // Syncs and closes the file; the system's error text on failure.
  std::optional<std::string> finish() {
    std::optional<std::string> error;
    if (::fsync(fd_) != 0) error = std::strerror(errno);
    if (::close(fd_) != 0 && !error) error = std::strerror(errno);
    fd_ = -1;
    return error;
  }

  // Moves the finished file to the first of numbered_name(name, 0, 1, ...) that is free, never
  // replacing a file: the final path, or the system's error text.
  Outcome place() {
    for (int n = 0; n <= kMaxNameNumber; ++n) {
      const std::string target = folder_ + numbered_name(name_, n);
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        path_.clear();
        return {std::nullopt, target};
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(std::strerror(errno));
      // A file system without the no-replace rename: a new link fails just as surely on a
      // taken name.
      if (::link(path_.c_str(), target.c_str()) == 0) {
        ::unlink(path_.c_str());
        path_.clear();
        return {std::nullopt, target};
      }
      if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return fail(std::strerror(EEXIST));
  }

 private:
  std::string folder_;  // ends with "/"
  std::string name_;
  int fd_ = -1;
  std::string path_;  // the .part file while it exists
};

}  // namespace

Outcome download_update(std::string_view url, const std::string& folder, const ProgressSink& progress,
                        const net::Options& options, std::uint64_t max_bytes) {
  if (!url.starts_with("https://")) return fail(std::string(kBadDownloadLinkText));
  const std::string name = safe_filename(url);
  // A hidden name could stand for a start-up file when the folder is the home folder.
  if (name.starts_with('.') || has_control_character(name)) return fail(std::string(kBadDownloadLinkText));
  if (!is_installer_name(name)) return fail(std::string(kBadInstallerText));
  PartFile part(folder.ends_with('/') ? folder : folder + "/", name);

  std::optional<long> refused_status;
  std::optional<std::string> file_error, body_error;
  bool announced_too_large = false;
  std::optional<std::uint64_t> announced;
  std::uint64_t total = 0, downloaded = 0, reported = 0;

  net::Request request;
  request.url = std::string(url);
  const net::Result r = net::send(
      request, options,
      [&](const net::Head& head) {
        if (head.status < 200 || head.status > 299) {
          refused_status = head.status;
          return false;
        }
        announced = announced_length(head);
        if (announced && *announced > max_bytes) {
          announced_too_large = true;
          return false;
        }
        total = announced.value_or(0);
        // Created only now that the status is accepted; never over an existing file.
        file_error = part.create();
        return !file_error;
      },
      [&](std::string_view chunk) {
        // Never more than announced, and never more than an installer can be: the disk is
        // not filled by a body that does not end.
        if (chunk.size() > std::min(announced.value_or(max_bytes), max_bytes) - downloaded) {
          body_error = announced ? std::string(kLongerThanAnnouncedText) : std::string(kTooLargeText) + " " + size_text(max_bytes);
          return false;
        }
        // Pieces end on 256 KiB boundaries, so events fall on exact multiples of 256 KiB
        // however the network cuts the body.
        while (!chunk.empty()) {
          const std::size_t room = static_cast<std::size_t>(kProgressStep - downloaded % kProgressStep);
          const std::string_view piece = chunk.substr(0, std::min(room, chunk.size()));
          if ((file_error = write_all(part.fd(), piece))) return false;
          downloaded += piece.size();
          chunk.remove_prefix(piece.size());
          if (downloaded - reported >= kProgressStep) {
            reported = downloaded;
            if (progress) progress(downloaded, total);
          }
        }
        return true;
      });

  if (refused_status) return fail(std::string(kDownloadFailedPrefix) + "HTTP " + net::status_text(*refused_status));
  if (announced_too_large) return fail(std::string(kDownloadFailedPrefix) + std::string(kTooLargeText) + " " + size_text(max_bytes));
  if (file_error) return fail(*file_error);
  if (body_error) return fail(std::string(kDownloadBrokenPrefix) + *body_error);
  switch (r.failure) {
    case net::Failure::None: break;
    case net::Failure::Body:
    case net::Failure::Cancelled: return fail(std::string(kDownloadBrokenPrefix) + "error decoding response body");
    default: return fail(std::string(kDownloadFailedPrefix) + r.text);
  }
  if (part.fd() < 0) return fail(std::string(kDownloadFailedPrefix) + "error decoding response body");  // no head seen
  if (const auto error = part.finish()) return fail(*error);

  if (progress) progress(downloaded, std::max(total, downloaded));
  const Outcome placed = part.place();
  if (!placed.ok()) return placed;
  if (!is_valid_utf8(placed.value)) return fail(std::string(kBadDownloadPathText));
  return placed;
}

std::string state_path() {
  std::optional<std::string> dir = platform::config_dir();
  if (!dir) dir = platform::temp_dir();
  return dir.value_or(".") + "/Tovra/update.json";
}

std::optional<std::string> read_skipped(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > (std::size_t{1} << 20)) return std::nullopt;  // no state is that large
  }
  const std::optional<nlohmann::json> state = parse_strict_json(text, nullptr);
  if (!state) return std::nullopt;
  const nlohmann::json* skipped = nullptr;
  if (state->is_object()) {
    if (const auto it = state->find("skipped"); it != state->end()) skipped = &*it;
  } else if (state->is_array()) {
    if (state->size() > 1) return std::nullopt;
    if (state->size() == 1) skipped = &(*state)[0];
  } else {
    return std::nullopt;
  }
  if (!skipped || !skipped->is_string()) return std::nullopt;  // absent, null or of another type
  return skipped->get<std::string>();
}

std::optional<std::string> write_skipped(const std::string& path, std::string_view version) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return ec.message();
  const nlohmann::json state = {{"skipped", std::string(version)}};
  const FileOutcome written = replace_file(path, state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  if (written.error) return written.error;
  return std::nullopt;
}

}  // namespace tovra::update
