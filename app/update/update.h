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
// No installer is larger: a body announced or grown past it is refused.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::string_view kTooLargeText = "安装包超过";  // then the cap: "安装包超过 1 GiB"
inline constexpr std::string_view kLongerThanAnnouncedText = "收到的数据超过声明的长度";
// How many "name (n).deb" are tried beside a taken name before giving up.
inline constexpr int kMaxNameNumber = 999;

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

// The file name a download is saved under, taken from the URL's path alone (no query, no
// fragment, never the host): its last segment (after the last "/", then after the last "\" or
// ":"), trimmed; "tovra-update" when empty, "." or "..". Percent-escapes stay as they are.
std::string safe_filename(std::string_view url);

// "name.deb" for 0, else "name (n).deb": the names tried, in order, when one is taken.
std::string numbered_name(std::string_view name, int n);

// Downloads `url` (https only) into `folder` under safe_filename(url), which must name an
// installer that open_installer takes (".deb" or ".rpm": "不支持的安装包类型" otherwise) and
// must not be hidden or hold control characters ("不支持的下载链接"). The body streams into
// a new "<name>.part" file and is placed, once complete, under the first free name of
// numbered_name(): a file of the user's is never replaced. A body announced or grown beyond
// `max_bytes`, or longer than its Content-Length, is refused; the ".part" is removed on every
// failure. Progress: each time 256 KiB more have been written, and once at the end with total
// raised to downloaded.
using ProgressSink = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
Outcome download_update(std::string_view url, const std::string& folder, const ProgressSink& progress,
                        const net::Options& options, std::uint64_t max_bytes = kMaxInstallerBytes);

// Where downloads go: the Downloads folder, created (0700) when missing; else the home folder;
// else the temporary folder.
std::optional<std::string> download_folder();
// download_folder() for the given Downloads and home folders (each may be unknown).
std::optional<std::string> download_folder(const std::optional<std::string>& downloads,
                                           const std::optional<std::string>& home);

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
