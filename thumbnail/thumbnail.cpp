#include "thumbnail/thumbnail.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/base64.h"
#include "engine/strict_json.h"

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

bool write_all(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

cairo_status_t cairo_to_fd(void* closure, const unsigned char* data, unsigned int length) {
  return write_all(*static_cast<int*>(closure), data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

gboolean pixbuf_to_fd(const gchar* data, gsize count, GError** error, gpointer closure) {
  if (write_all(*static_cast<int*>(closure), reinterpret_cast<const unsigned char*>(data), count)) return TRUE;
  g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(errno), std::strerror(errno));
  return FALSE;
}

class SvgPicture final : public Picture {
 public:
  SvgPicture(GRef<RsvgHandle> handle, Size size) : handle_(std::move(handle)), size_(size) {}
  Size size() const override { return size_; }

  bool write_png(int width, int height, int fd, std::string* error) const override {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The whole picture stretched over the whole surface.
    cairo_scale(cr, width / size_.width, height / size_.height);
    const RsvgRectangle viewport{0, 0, size_.width, size_.height};
    GError* raw = nullptr;
    const bool drawn = rsvg_handle_render_document(handle_.get(), cr, &viewport, &raw);
    GErrorPtr err(raw);
    cairo_destroy(cr);
    bool ok = drawn;
    if (!drawn) {
      *error = err ? err->message : "the SVG cannot be drawn";
    } else {
      int out = fd;
      if (cairo_surface_write_to_png_stream(surface, cairo_to_fd, &out) != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write the PNG";
        ok = false;
      }
    }
    cairo_surface_destroy(surface);
    return ok;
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

  bool write_png(int width, int height, int fd, std::string* error) const override {
    GRef<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf_.get(), width, height, GDK_INTERP_HYPER));
    if (!scaled) {
      *error = "cannot scale the picture";
      return false;
    }
    GError* raw = nullptr;
    int out = fd;
    const bool ok = gdk_pixbuf_save_to_callback(scaled.get(), pixbuf_to_fd, &out, "png", &raw, nullptr);
    GErrorPtr err(raw);
    if (!ok) *error = err ? err->message : "cannot write the PNG";
    return ok;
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

std::optional<std::string> member_bytes(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return decode_base64_strict(it->get_ref<const std::string&>(), nullptr);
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

std::unique_ptr<Picture> find_picture(std::string_view document) {
  const std::optional<nlohmann::json> doc = parse_strict_json(document, nullptr);
  if (!doc || !doc->is_object()) return nullptr;
  if (const auto svg = member_bytes(*doc, "thumbnailSvg"))
    if (auto picture = decode_svg(*svg)) return picture;
  if (const auto png = member_bytes(*doc, "thumbnail"))
    if (auto picture = decode_png(*png)) return picture;
  return nullptr;
}

int make_thumbnail(const std::string& input, const std::string& output, int size, std::string* error) {
  const std::optional<std::string> document = read_document(input, error);
  if (!document) return 1;
  const std::unique_ptr<Picture> picture = find_picture(*document);
  if (!picture) {
    *error = "the document holds no usable picture";
    return 1;
  }
  const double side = std::min(size, kMaxOutputSide);
  Size fitted = fitted_size(picture->size(), {side, side});
  // A picture can only be drawn at a size within the cap, even where fitting leaves it alone.
  fitted = fitted_size(fitted, {double(kMaxOutputSide), double(kMaxOutputSide)});

  std::string temp = output + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return 1;
  }
  bool ok = picture->write_png(static_cast<int>(fitted.width), static_cast<int>(fitted.height), fd, error);
  if (ok && fchmod(fd, 0644) != 0) ok = false, *error = std::strerror(errno);
  if (::close(fd) != 0 && ok) ok = false, *error = std::strerror(errno);
  if (ok && std::rename(temp.c_str(), output.c_str()) != 0) ok = false, *error = std::strerror(errno);
  if (!ok) {
    ::unlink(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tovra::thumbnail
