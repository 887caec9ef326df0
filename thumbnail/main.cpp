// tovra-thumbnailer -s SIZE INPUT OUTPUT: the freedesktop.org thumbnailer of Tovra documents.
// Exit 0 with the PNG written; 1 with nothing written when the document has no usable picture
// within the limits or a file cannot be read or written; 2 on a wrong command line. --help
// prints the usage on standard output and exits 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "thumbnail/interrupt.h"
#include "thumbnail/thumbnail.h"

namespace {

constexpr const char* kUsage =
    "usage: tovra-thumbnailer -s SIZE INPUT OUTPUT\n"
    "Writes the picture embedded in the Tovra document INPUT as a PNG of at most SIZE x SIZE\n"
    "pixels to OUTPUT.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 5 || std::strcmp(argv[1], "-s") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const long size = std::strtol(argv[2], &end, 10);
  if (errno != 0 || end == argv[2] || *end != '\0' || size <= 0) {
    std::fprintf(stderr, "tovra-thumbnailer: SIZE must be a positive whole number\n");
    return 2;
  }
  tovra::thumbnail::interrupt::install();
  std::string error;
  const int status = tovra::thumbnail::make_thumbnail(
      argv[3], argv[4], size > tovra::thumbnail::kMaxOutputSide ? tovra::thumbnail::kMaxOutputSide : static_cast<int>(size), &error);
  if (status != 0) std::fprintf(stderr, "tovra-thumbnailer: %s\n", error.c_str());
  return status;
}
