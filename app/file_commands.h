// The file and launch commands' bodies: read_file, write_file, write_file_base64, open_url,
// open_installer, with the ".." path rule. Needs POSIX and the platform launcher. Writes
// replace a regular file atomically (temporary file in the same folder, then rename, then the
// folder synced) and never replace what is not one; reads take regular files only, up to
// kMaxReadBytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/platform.h"

namespace tovra {

inline constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;  // 256 MiB

inline constexpr std::string_view kBadPathText = "非法路径（含 ..）";
inline constexpr std::string_view kBadLinkText = "不支持的链接类型";
inline constexpr std::string_view kBadInstallerText = "不支持的安装包类型";
inline constexpr std::string_view kNoInstallerText = "安装包不存在";
inline constexpr std::string_view kNotRegularText = "not a regular file";
inline constexpr std::string_view kDanglingLinkText = "dangling symbolic link";

// A body's outcome: the value, or the error text for the page.
struct FileOutcome {
  std::optional<std::string> error;
  std::string value;
  bool ok() const { return !error; }
};

// True if any "/"-separated component of the path is exactly "..".
bool has_parent_component(std::string_view path);

// Replaces the file at `path` (or a symbolic link's target) atomically with `contents`: a
// temporary file in the same folder, synced, then renamed over it. Keeps the old file's
// permissions. No path rule: for paths the program computes itself.
FileOutcome replace_file(const std::string& path, std::string_view contents);

FileOutcome read_file(const std::string& path);
FileOutcome write_file(const std::string& path, std::string_view contents);
FileOutcome write_file_base64(const std::string& path, std::string_view b64);
FileOutcome open_url(std::string_view url, platform::Launcher& launcher);
FileOutcome open_installer(const std::string& path, platform::Launcher& launcher);

// True when open_installer takes the path's kind: its extension (after the last "." of the last
// component) is "deb" or "rpm" in any letter case.
bool is_installer_name(std::string_view path);

// The URL with white space (any Unicode white-space character) removed from both ends.
std::string trim_unicode_space(std::string_view text);

}  // namespace tovra
