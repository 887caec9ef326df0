// Document thumbnails: finds the picture a saved document embeds (`thumbnailSvg`, else
// `thumbnail`), decodes it and writes it as a PNG scaled into a requested size. Needs
// gdk-pixbuf, librsvg and cairo, the strict JSON reader and the strict base64 decoder. Input is
// untrusted: file and picture sizes are capped, SVG never loads anything outside itself, and a
// failure writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::thumbnail {

inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{64} << 20;  // 64 MiB
inline constexpr int kMaxOutputSide = 1024;           // the largest freedesktop thumbnail size
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 4096;  // decoded PNG pictures

struct Size {
  double width = 0;
  double height = 0;
};

// The size a picture of `picture` is drawn at within `largest`: scaled down to fit (never up),
// each side rounded half away from zero and at least 1. When any side is not above 0 (NaN
// included), the picture's own size unchanged.
Size fitted_size(Size picture, Size largest);

// A decoded picture, ready to draw at any size.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual Size size() const = 0;
  // Draws the whole picture stretched to width x height and writes it as PNG to the open file
  // descriptor. False with the reason in *error on failure.
  virtual bool write_png(int width, int height, int fd, std::string* error) const = 0;
};

// The document's picture: `thumbnailSvg` when it is a base64 text that decodes to an SVG with
// a positive size, else `thumbnail` when it is a base64 PNG with a positive size within
// kMaxPixels; nothing otherwise (also when the bytes are not a JSON object).
std::unique_ptr<Picture> find_picture(std::string_view document);

// The whole program: reads `input` (a regular file up to kMaxDocumentBytes), finds its picture
// and writes it fitted into size x size (size capped at kMaxOutputSide) to `output`, through a
// temporary file renamed into place. 0 on success; 1, with nothing written, when there is no
// usable picture or a file cannot be read or written.
int make_thumbnail(const std::string& input, const std::string& output, int size, std::string* error);

}  // namespace tovra::thumbnail
