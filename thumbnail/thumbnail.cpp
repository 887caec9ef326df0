#include "thumbnail/thumbnail.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/base64.h"
#include "engine/strict_json.h"
#include "thumbnail/child.h"
#include "thumbnail/interrupt.h"
#include "thumbnail/write_all.h"

namespace tovra::thumbnail {

namespace {

template <typename T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref<T>>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, ErrorFree>;

cairo_status_t cairo_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A decoded picture, ready to draw at any size.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual Size size() const = 0;
  // Draws the whole picture stretched to width x height: the PNG file's bytes, or nothing with
  // the reason in *error.
  virtual std::optional<std::string> png(int width, int height, std::string* error) const = 0;
};

class SvgPicture final : public Picture {
 public:
  SvgPicture(GRef<RsvgHandle> handle, Size size) : handle_(std::move(handle)), size_(size) {}
  Size size() const override { return size_; }

  std::optional<std::string> png(int width, int height, std::string* error) const override {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The whole picture stretched over the whole surface.
    cairo_scale(cr, width / size_.width, height / size_.height);
    const RsvgRectangle viewport{0, 0, size_.width, size_.height};
    GError* raw = nullptr;
    const bool drawn = rsvg_handle_render_document(handle_.get(), cr, &viewport, &raw);
    GErrorPtr err(raw);
    cairo_destroy(cr);
    std::optional<std::string> bytes;
    if (!drawn) {
      *error = err ? err->message : "the SVG cannot be drawn";
    } else if (bytes.emplace(); cairo_surface_write_to_png_stream(surface, cairo_to_string, &*bytes) != CAIRO_STATUS_SUCCESS) {
      *error = "cannot make the PNG";
      bytes.reset();
    }
    cairo_surface_destroy(surface);
    return bytes;
  }

 private:
  GRef<RsvgHandle> handle_;
  Size size_;
};

class PngPicture final : public Picture {
 public:
  explicit PngPicture(GRef<GdkPixbuf> pixbuf) : pixbuf_(std::move(pixbuf)) {}
  Size size() const override {
    return {static_cast<double>(gdk_pixbuf_get_width(pixbuf_.get())), static_cast<double>(gdk_pixbuf_get_height(pixbuf_.get()))};
  }

  std::optional<std::string> png(int width, int height, std::string* error) const override {
    GRef<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf_.get(), width, height, GDK_INTERP_HYPER));
    if (!scaled) {
      *error = "cannot scale the picture";
      return std::nullopt;
    }
    GError* raw = nullptr;
    gchar* buffer = nullptr;
    gsize length = 0;
    const bool ok = gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "png", &raw, nullptr);
    GErrorPtr err(raw);
    if (!ok) {
      *error = err ? err->message : "cannot make the PNG";
      return std::nullopt;
    }
    std::string bytes(buffer, length);
    g_free(buffer);
    return bytes;
  }

 private:
  GRef<GdkPixbuf> pixbuf_;
};

// An SVG with a positive size. No base file is given, so librsvg refuses every reference to
// another file or address; only data: URLs inside the document are drawn.
std::unique_ptr<Picture> decode_svg(const std::string& bytes) {
  GRef<GInputStream> stream(g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  GError* raw = nullptr;
  GRef<RsvgHandle> handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &raw));
  GErrorPtr err(raw);
  if (!handle) return nullptr;
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
    // No absolute width and height: the view box gives the size.
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    if (!has_viewbox) return nullptr;
    w = viewbox.width;
    h = viewbox.height;
  }
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return nullptr;
  return std::make_unique<SvgPicture>(std::move(handle), Size{w, h});
}

// The width and height that a PNG's header declares, read before any decoding.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_header_size(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

// A PNG with a positive size of at most kMaxPixels pixels; a larger one is refused from its
// header, before anything is decoded.
std::unique_ptr<Picture> decode_png(const std::string& bytes) {
  const auto declared = png_header_size(bytes);
  if (!declared || declared->first == 0 || declared->second == 0 ||
      std::uint64_t{declared->first} * declared->second > kMaxPixels)
    return nullptr;
  GError* raw = nullptr;
  GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &raw));
  GErrorPtr err(raw);
  if (!loader) return nullptr;
  raw = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
  GErrorPtr write_err(raw);
  raw = nullptr;
  ok = gdk_pixbuf_loader_close(loader.get(), &raw) && ok;  // always closed
  GErrorPtr close_err(raw);
  if (!ok) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 0 || gdk_pixbuf_get_height(pixbuf) <= 0) return nullptr;
  return std::make_unique<PngPicture>(GRef<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf))));
}

std::optional<std::string> member_bytes(const JsonDoc::Node& doc, std::string_view key) {
  const std::optional<JsonDoc::Node> member = doc.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return decode_base64_strict(member->str(), nullptr);
}

// Halves away from zero, as std::round does.
double round_half_away(double v) { return std::round(v); }

std::optional<std::string> read_document(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxDocumentBytes) {
    *error = "document larger than 64 MiB";
  } else {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = std::strerror(errno);
        break;
      }
      if (n == 0) {
        ::close(fd);
        return bytes;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
      if (bytes.size() > kMaxDocumentBytes) {  // grew while read
        *error = "document larger than 64 MiB";
        break;
      }
    }
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

Size fitted_size(Size picture, Size largest) {
  const double w = picture.width, h = picture.height, W = largest.width, H = largest.height;
  if (!(w > 0) || !(h > 0) || !(W > 0) || !(H > 0)) return picture;
  const double scale = std::min({W / w, H / h, 1.0});
  return {std::max(1.0, round_half_away(w * scale)), std::max(1.0, round_half_away(h * scale))};
}

std::size_t count_svg_elements(std::string_view svg) {
  std::size_t count = 0;
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const char next = at + 1 < svg.size() ? svg[at + 1] : '/';
    if (next != '/' && next != '!' && next != '?') ++count;
  }
  return count;
}

namespace {

// The two pictures a document may embed, in the order they are tried.
enum class Source { Svg, Png };

// The two embedded pictures, decoded from base64 but not yet looked at.
struct Embedded {
  std::optional<std::string> svg;
  std::optional<std::string> png;
};

// The document's members `thumbnailSvg` and `thumbnail` where each is a text of strict base64;
// nothing when the bytes are not one JSON object. The compact form keeps a large document at a
// small multiple of its size.
std::optional<Embedded> read_embedded(std::string_view document, std::string* error) {
  // White space around the value is allowed and skipped here, where it costs nothing.
  const std::size_t first = document.find_first_not_of(" \t\r\n");
  document = first == std::string_view::npos ? std::string_view{} : document.substr(first, document.find_last_not_of(" \t\r\n") - first + 1);
  const std::optional<JsonDoc> doc = parse_strict_doc(document, error);
  if (!doc || !doc->root().is_object()) {
    *error = "not a JSON object";
    return std::nullopt;
  }
  return Embedded{member_bytes(doc->root(), "thumbnailSvg"), member_bytes(doc->root(), "thumbnail")};
}

// Embedded as bytes through a pipe and back: per picture a presence byte, then its length in
// 8 bytes (little end first) and its bytes.
std::string pack(const Embedded& e) {
  std::string out;
  for (const std::optional<std::string>* part : {&e.svg, &e.png}) {
    out.push_back(*part ? '\1' : '\0');
    std::uint64_t n = *part ? (*part)->size() : 0;
    for (int i = 0; i < 8; ++i, n >>= 8) out.push_back(static_cast<char>(n & 0xff));
    if (*part) out += **part;
  }
  return out;
}

std::optional<Embedded> unpack(std::string_view bytes) {
  Embedded e;
  for (std::optional<std::string>* part : {&e.svg, &e.png}) {
    if (bytes.size() < 9) return std::nullopt;
    const bool present = bytes[0] == '\1';
    std::uint64_t n = 0;
    for (int i = 8; i >= 1; --i) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    bytes.remove_prefix(9);
    if (n > bytes.size()) return std::nullopt;
    if (present) part->emplace(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  if (!bytes.empty()) return std::nullopt;
  return e;
}

// The picture of `source` fitted into size x size, as PNG bytes: an SVG of at most
// kMaxSvgElements elements, or a PNG within kMaxPixels, either of a positive size.
std::optional<std::string> draw_picture(const std::string& bytes, Source source, int size, std::string* error) {
  std::unique_ptr<Picture> picture;
  if (source == Source::Svg) {
    if (const std::size_t n = count_svg_elements(bytes); n > kMaxSvgElements) {
      *error = "the SVG has " + std::to_string(n) + " elements, more than " + std::to_string(kMaxSvgElements);
      return std::nullopt;
    }
    picture = decode_svg(bytes);
  } else {
    picture = decode_png(bytes);
  }
  if (!picture) {
    *error = "not a picture of a usable size";
    return std::nullopt;
  }
  const double side = std::clamp(size, 1, kMaxOutputSide);
  Size fitted = fitted_size(picture->size(), {side, side});
  // A picture can only be drawn at a size within the cap, even where fitting leaves it alone.
  fitted = fitted_size(fitted, {double(kMaxOutputSide), double(kMaxOutputSide)});
  return picture->png(static_cast<int>(fitted.width), static_cast<int>(fitted.height), error);
}

}  // namespace

namespace {

// A 1024 x 1024 PNG stays far below this, whatever its pixels.
constexpr std::size_t kMaxPngBytes = std::size_t{32} << 20;

// Writes the finished PNG beside `output` and renames it into place. The temporary file exists
// only while these bytes are written, and a SIGTERM or SIGINT in that time removes it.
bool write_output(const std::string& output, const std::string& png, std::string* error) {
  std::string temp = output + ".XXXXXX";
  int fd = -1;
  {
    interrupt::Held held;
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (!interrupt::set_temp_file(temp)) {
      ::close(fd);
      ::unlink(temp.c_str());
      *error = "output path too long";
      return false;
    }
  }
  bool ok = write_all(fd, png);
  if (!ok) *error = std::strerror(errno);
  if (ok && fchmod(fd, 0644) != 0) ok = false, *error = std::strerror(errno);
  if (::close(fd) != 0 && ok) ok = false, *error = std::strerror(errno);
  interrupt::Held held;
  if (ok && std::rename(temp.c_str(), output.c_str()) != 0) ok = false, *error = std::strerror(errno);
  if (!ok) ::unlink(temp.c_str());
  interrupt::clear_temp_file();
  return ok;
}

}  // namespace

int make_thumbnail(const std::string& input, const std::string& output, int size, std::string* error) {
  using Clock = std::chrono::steady_clock;
  const std::optional<std::string> document = read_document(input, error);
  if (!document) return 1;
  // The budget is for the work on the content; reading is bounded by the size cap.
  const Clock::time_point deadline = Clock::now() + kTimeBudget;

  // Everything that looks into the document runs in a child under the memory limit, killed at
  // its deadline: first the JSON and base64, then each picture; the next picture is tried when
  // one gives nothing in its time.
  const auto run = [&](Clock::time_point until, std::size_t max_output, const ChildJob& job, std::string* why) {
    ChildLimits limits;
    limits.wall = std::max(std::chrono::milliseconds{1}, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
    limits.address_space = kChildAddressSpace;
    limits.max_output = max_output;
    return run_in_child(job, limits, why);
  };
  std::string why;
  const std::optional<std::string> packed = run(
      deadline, document->size() + 64,
      [&](std::string* e) -> std::optional<std::string> {
        const std::optional<Embedded> embedded = read_embedded(*document, e);
        if (!embedded) return std::nullopt;
        return pack(*embedded);
      },
      &why);
  const std::optional<Embedded> embedded = packed ? unpack(*packed) : std::nullopt;
  if (packed && !embedded) why = "the reader's answer is malformed";
  if (!embedded) {
    *error = "the document cannot be read: " + why;
    return 1;
  }

  std::string reasons;
  for (const Source source : {Source::Svg, Source::Png}) {
    const std::optional<std::string>& bytes = source == Source::Svg ? embedded->svg : embedded->png;
    const char* name = source == Source::Svg ? "thumbnailSvg" : "thumbnail";
    if (!bytes) {
      reasons += std::string(reasons.empty() ? "" : "; ") + name + ": none";
      continue;
    }
    // The SVG leaves the PNG its share of the time.
    const Clock::time_point until = source == Source::Svg && embedded->png ? deadline - kPngTimeShare : deadline;
    const std::optional<std::string> png =
        run(until, kMaxPngBytes, [&](std::string* e) { return draw_picture(*bytes, source, size, e); }, &why);
    if (png) return write_output(output, *png, error) ? 0 : 1;
    reasons += std::string(reasons.empty() ? "" : "; ") + name + ": " + why;
  }
  *error = "the document holds no usable picture (" + reasons + ")";
  return 1;
}

}  // namespace tovra::thumbnail
