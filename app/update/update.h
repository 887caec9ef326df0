// The update commands' bodies: the check against the release manifest, the installer download
// with progress, and the remembered skipped version. Needs the HTTP client (app/net), the
// manifest reader and the platform folders. Runs blocking: the command table calls the two
// network bodies off the main thread. Never opens what it downloads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/file_commands.h"
#include "app/net/http.h"

namespace tovra::update {

inline constexpr std::string_view kNetworkFailedPrefix = "联网失败：";
inline constexpr std::string_view kManifestFailedPrefix = "清单解析失败：";
inline constexpr std::string_view kDownloadFailedPrefix = "下载失败：";
inline constexpr std::string_view kDownloadBrokenPrefix = "下载中断：";
inline constexpr std::string_view kBadDownloadLinkText = "不支持的下载链接";
inline constexpr std::string_view kBadDownloadPathText = "下载路径编码异常";
inline constexpr std::string_view kFallbackFileName = "tovra-update";
inline constexpr std::string_view kManifestPath = "/binary/latest.json";
inline constexpr std::uint64_t kProgressStep = 262144;  // 256 KiB between progress events
inline constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;

// A body's outcome, as the file commands': the value (JSON text for the check, the saved path
// for the download) or the error text for the page.
using Outcome = FileOutcome;

// The release server's base URL: the build setting; under --automation (extra CAs allowed)
// $TOVRA_RELEASE_BASE_URL may stand in for it, so tests can point the program at their server.
std::string release_base_url();

// The HTTP settings of each command (the stall time-out is ours: a download that receives
// nothing for 60 s is broken).
net::Options check_options();     // connect 8 s, total 15 s, https only, 10 redirects
net::Options download_options();  // connect 10 s, no total, stall 60 s, https only, 10 redirects

// GET base_url + "/binary/latest.json", whatever the status, and evaluate() its manifest
// against `current` for this platform. Errors: "联网失败：{}" (request not sent, redirects),
// "清单解析失败：error decoding response body" (body unreadable or not a valid manifest).
Outcome check_update(std::string_view current, std::string_view base_url, const net::Options& options);

// The file name a download is saved under: the URL's last segment (after the last "/", then
// after the last "\" or ":"), trimmed; "tovra-update" when empty, "." or "..".
std::string safe_filename(std::string_view url);

// Downloads `url` (https only) into `folder` as safe_filename(url): the body streams into
// "<name>.part", which is renamed to the name only once complete, so a broken transfer never
// leaves a truncated installer under the real name. A name beginning with "." (a hidden file,
// such as a shell's start-up file when the folder is home) is refused. Progress: each time
// 256 KiB more have been written, and once at the end with total raised to downloaded.
using ProgressSink = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
Outcome download_update(std::string_view url, const std::string& folder, const ProgressSink& progress,
                        const net::Options& options);

// Where downloads go: the Downloads folder, else home, else the temporary folder.
std::optional<std::string> download_folder();

// The progress event's payload: {"downloaded":N,"total":M}.
std::string progress_json(std::uint64_t downloaded, std::uint64_t total);

// The update state file: <config dir>/Tovra/update.json (the temporary folder without one).
std::string state_path();
// The skipped version, or nothing when there is none or the file cannot be read as a state.
std::optional<std::string> read_skipped(const std::string& path);
// Writes {"skipped": version} (two-blank indent, no final newline), creating the folders and
// replacing the file atomically. An error text on failure.
std::optional<std::string> write_skipped(const std::string& path, std::string_view version);

}  // namespace tovra::update
