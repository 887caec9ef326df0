#include "app/update/update.h"

#include <fcntl.h>
#include <unistd.h>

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
  std::string_view name = url;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const auto sep = name.find_last_of("\\:"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return std::string(kFallbackFileName);
  return trimmed;
}

std::optional<std::string> download_folder() {
  if (auto d = platform::downloads_dir()) return d;
  if (auto h = platform::home_dir()) return h;
  return platform::temp_dir();
}

std::string progress_json(std::uint64_t downloaded, std::uint64_t total) {
  return "{\"downloaded\":" + std::to_string(downloaded) + ",\"total\":" + std::to_string(total) + "}";
}

Outcome download_update(std::string_view url, const std::string& folder, const ProgressSink& progress,
                        const net::Options& options) {
  if (!url.starts_with("https://")) return fail(std::string(kBadDownloadLinkText));
  const std::string name = safe_filename(url);
  // A hidden name could replace a start-up file when the folder is the home folder.
  if (name.starts_with('.')) return fail(std::string(kBadDownloadLinkText));
  const std::string target = (folder.ends_with('/') ? folder : folder + "/") + name;
  const std::string part = target + ".part";

  int fd = -1;
  std::optional<long> refused_status;
  std::optional<std::string> file_error;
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
        total = head.content_length.value_or(0);
        // Created only now that the status is accepted; never through a planted link.
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
          file_error = std::strerror(errno);
          return false;
        }
        return true;
      },
      [&](std::string_view chunk) {
        // Pieces end on 256 KiB boundaries, so events fall on exact multiples of 256 KiB
        // however the network cuts the body.
        while (!chunk.empty()) {
          const std::size_t room = static_cast<std::size_t>(kProgressStep - downloaded % kProgressStep);
          const std::string_view piece = chunk.substr(0, std::min(room, chunk.size()));
          if ((file_error = write_all(fd, piece))) return false;
          downloaded += piece.size();
          chunk.remove_prefix(piece.size());
          if (downloaded - reported >= kProgressStep) {
            reported = downloaded;
            if (progress) progress(downloaded, total);
          }
        }
        return true;
      });

  if (r.ok() && fd >= 0 && ::fsync(fd) != 0) file_error = std::strerror(errno);
  if (fd >= 0 && ::close(fd) != 0 && r.ok() && !file_error) file_error = std::strerror(errno);

  if (refused_status) return fail(std::string(kDownloadFailedPrefix) + "HTTP " + net::status_text(*refused_status));
  if (file_error) return fail(*file_error);
  switch (r.failure) {
    case net::Failure::None: break;
    case net::Failure::Body:
    case net::Failure::Cancelled: return fail(std::string(kDownloadBrokenPrefix) + "error decoding response body");
    default: return fail(std::string(kDownloadFailedPrefix) + r.text);
  }
  if (fd < 0) return fail(std::string(kDownloadFailedPrefix) + "error decoding response body");  // no head seen

  if (progress) progress(downloaded, std::max(total, downloaded));
  if (std::rename(part.c_str(), target.c_str()) != 0) return fail(std::strerror(errno));
  if (!is_valid_utf8(target)) return fail(std::string(kBadDownloadPathText));
  return {std::nullopt, target};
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
