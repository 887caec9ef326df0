#include "thumbnail/thumbnail.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

// The document with its long string values of base64 characters (the pictures) cut out: the
// strict reader goes through a text a character at a time, which for a picture of many
// megabytes is most of the time spent. Each such value, between its quotes, becomes the escaped
// placeholder "\u0001" and its number, which reads as a valid string just as the value did, so
// the text is valid JSON exactly when the document is. Keys are left whole, so a repeated key
// is still refused.
struct CutDocument {
  std::string text;
  std::vector<std::string_view> values;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

CutDocument cut_long_values(std::string_view document) {
  constexpr std::size_t kLong = 1024;
  CutDocument out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (document[i] != '"') continue;
    // A string from here to its closing quote, escapes skipped.
    const std::size_t start = i + 1;
    bool plain = true;
    for (++i; i < document.size() && document[i] != '"'; ++i) {
      if (document[i] == '\\') {
        plain = false;
        ++i;
      } else if (plain && !is_base64_char(document[i])) {
        plain = false;
      }
    }
    if (i >= document.size() || !plain || i - start < kLong) continue;
    std::size_t after = i + 1;
    while (after < document.size() && is_json_space(document[after])) ++after;
    if (after < document.size() && document[after] == ':') continue;  // a key
    out.text.append(document.substr(copied, start - copied));
    out.text += "\\u0001" + std::to_string(out.values.size());
    out.values.push_back(document.substr(start, i - start));
    copied = i;
  }
  out.text.append(document.substr(copied));
  return out;
}

// The member `key` of the top-level object decoded from strict base64, its text taken back from
// the cut values where it was cut out.
std::optional<std::string> member_bytes(const JsonDoc::Node& doc, std::string_view key, const CutDocument& cut) {
  const std::optional<JsonDoc::Node> member = doc.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  std::string_view text = member->str();
  if (text.starts_with('\x01')) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), n);
    if (ec == std::errc{} && end == text.data() + text.size() && n < cut.values.size()) text = cut.values[n];
  }
  return decode_base64_strict(text, nullptr);
}

// The document's member `thumbnailSvg` or `thumbnail` (as `source` says) decoded from strict
// base64; nothing, with the reason in *error, when it is missing or not such a text, or when
// the bytes are not one JSON object.
std::optional<std::string> embedded_picture(std::string_view document, Source source, std::string* error) {
  // White space around the value is allowed, and skipped here where it costs nothing.
  while (!document.empty() && is_json_space(document.front())) document.remove_prefix(1);
  while (!document.empty() && is_json_space(document.back())) document.remove_suffix(1);
  const CutDocument cut = cut_long_values(document);
  const std::optional<JsonDoc> doc = parse_strict_doc(cut.text, error);
  if (!doc || !doc->root().is_object()) {
    *error = "not a JSON object";
    return std::nullopt;
  }
  const char* key = source == Source::Svg ? "thumbnailSvg" : "thumbnail";
  std::optional<std::string> bytes = member_bytes(doc->root(), key, cut);
  if (!bytes) *error = std::string("no ") + key + " in base64";
  return bytes;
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
  // its deadline: the SVG first, which leaves the PNG its share of the time; the PNG when the
  // SVG gave nothing.
  std::string reasons;
  for (const Source source : {Source::Svg, Source::Png}) {
    const Clock::time_point until = source == Source::Svg ? deadline - kPngTimeShare : deadline;
    ChildLimits limits;
    limits.wall = std::max(std::chrono::milliseconds{1}, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
    limits.address_space = kChildAddressSpace;
    limits.max_output = kMaxPngBytes;
    std::string why;
    const std::optional<std::string> png = run_in_child(
        [&](std::string* e) -> std::optional<std::string> {
          const std::optional<std::string> bytes = embedded_picture(*document, source, e);
          if (!bytes) return std::nullopt;
          return draw_picture(*bytes, source, size, e);
        },
        limits, &why);
    if (png) return write_output(output, *png, error) ? 0 : 1;
    reasons += std::string(reasons.empty() ? "" : "; ") + (source == Source::Svg ? "SVG: " : "PNG: ") + why;
  }
  *error = "the document holds no usable picture (" + reasons + ")";
  return 1;
}

}  // namespace tovra::thumbnail
