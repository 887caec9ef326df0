// Document thumbnails: finds the picture a saved document embeds (`thumbnailSvg`, else
// `thumbnail`), decodes it and writes it as a PNG scaled into a requested size. Needs
// gdk-pixbuf, librsvg and cairo, the strict JSON reader and the strict base64 decoder, and the
// render child (thumbnail/child.h). Input is untrusted: file, picture and element counts are
// capped, each picture is drawn in a child with a time budget and a memory limit, SVG never
// loads anything outside itself, and a failure writes nothing.
#pragma once

#include <chrono>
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
// An SVG with more elements (start tags) than this is not drawn: the document's PNG stands in.
// The program's own picture has about six elements a node, so trees of up to some 8000 nodes
// are drawn from their SVG.
inline constexpr std::size_t kMaxSvgElements = 50000;
// The wall-clock budget once the document is read. Each picture is read and drawn in a child
// that is killed at its deadline: the SVG's is kPngTimeShare before the end, so the PNG can
// still be drawn.
inline constexpr std::chrono::milliseconds kTimeBudget{5000};
inline constexpr std::chrono::milliseconds kPngTimeShare{1500};
// Each child's address space (RLIMIT_AS): past it, allocations fail and the child ends.
inline constexpr std::uint64_t kChildAddressSpace = std::uint64_t{1} << 30;  // 1 GiB

struct Size {
  double width = 0;
  double height = 0;
};

// The size a picture of `picture` is drawn at within `largest`: scaled down to fit (never up),
// each side rounded half away from zero and at least 1. When any side is not above 0 (NaN
// included), the picture's own size unchanged.
Size fitted_size(Size picture, Size largest);

// The start tags of an SVG text ("<" then anything but "/", "!" or "?"), counted before the text
// reaches the SVG parser; one in a comment or CDATA counts too, so the count is never too low.
std::size_t count_svg_elements(std::string_view svg);

// The whole program: reads `input` (a regular file up to kMaxDocumentBytes) and finds its
// picture, fitted into size x size (size capped at kMaxOutputSide): `thumbnailSvg` when it is
// a base64 text that decodes to an SVG of at most kMaxSvgElements elements with a positive
// size, else `thumbnail` when it is a base64 PNG with a positive size within kMaxPixels; each
// drawn within kTimeBudget and kChildAddressSpace, so an SVG over its budget gives way to the
// PNG. The top level must be one JSON object. The PNG goes to `output` through a temporary
// file created only for the finished bytes and renamed into place (removed when SIGTERM or
// SIGINT comes, see thumbnail/interrupt.h). 0 on success; 1, with nothing written, when there
// is no usable picture within the limits or a file cannot be read or written.
int make_thumbnail(const std::string& input, const std::string& output, int size, std::string* error);

}  // namespace tovra::thumbnail
