// Writing a whole buffer to a file descriptor, going on after partial writes and interrupted
// calls. Needs POSIX. Leaves errno as the failing write set it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tovra::thumbnail {

inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

}  // namespace tovra::thumbnail
