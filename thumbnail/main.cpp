// tovra-thumbnailer -s SIZE INPUT OUTPUT: the freedesktop.org thumbnailer of Tovra documents.
// Exit 0 with the PNG written; 1 with nothing written when the document has no usable picture
// or a file cannot be read or written; 2 on a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "thumbnail/thumbnail.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "-s") != 0) {
    std::fprintf(stderr, "usage: tovra-thumbnailer -s SIZE INPUT OUTPUT\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const long size = std::strtol(argv[2], &end, 10);
  if (errno != 0 || end == argv[2] || *end != '\0' || size <= 0) {
    std::fprintf(stderr, "tovra-thumbnailer: SIZE must be a positive whole number\n");
    return 2;
  }
  std::string error;
  const int status = tovra::thumbnail::make_thumbnail(
      argv[3], argv[4], size > tovra::thumbnail::kMaxOutputSide ? tovra::thumbnail::kMaxOutputSide : static_cast<int>(size), &error);
  if (status != 0) std::fprintf(stderr, "tovra-thumbnailer: %s\n", error.c_str());
  return status;
}
