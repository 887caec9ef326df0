// The thumbnailer program on fixture documents: which picture it takes, the size it writes
// (read from the PNG header), what it refuses, that a refusal writes nothing, how hostile
// pictures give way to the PNG, and that a program stopped mid-render leaves nothing behind.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "thumbnail/child.h"
#include "thumbnail/thumbnail.h"

namespace tovra::thumbnail {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string b64(const std::string& bytes) {
  gchar* s = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(s);
  g_free(s);
  return out;
}

// A PNG of one colour (RGBA).
std::string png(int w, int h, guint32 rgba = 0x336699ff) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(p, rgba);
  gchar* buf = nullptr;
  gsize len = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buf, &len, "png", nullptr, nullptr));
  std::string out(buf, len);
  g_free(buf);
  g_object_unref(p);
  return out;
}

std::string be32(std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string td = type + data;
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size())));
  return be32(static_cast<std::uint32_t>(data.size())) + td + be32(crc);
}

// A PNG whose header declares w x h but whose data is a few bytes: a decoder that trusted the
// header would reserve w * h * 4 bytes.
std::string png_header_only(std::uint32_t w, std::uint32_t h) {
  const std::string ihdr = be32(w) + be32(h) + std::string{8, 6, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
         png_chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + png_chunk("IEND", "");
}

// A valid black-and-white PNG of w x h (one bit per pixel, so large sizes stay small here).
std::string png_1bit(std::uint32_t w, std::uint32_t h) {
  const std::size_t row = (w + 7) / 8 + 1;  // the filter byte, then the bits
  const std::string raw(row * h, '\0');
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string z(len, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9), Z_OK);
  z.resize(len);
  const std::string ihdr = be32(w) + be32(h) + std::string{1, 0, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", z) + png_chunk("IEND", "");
}

std::string svg(const std::string& size_attrs, const std::string& body = R"(<rect width="100%" height="100%" fill="#336699"/>)") {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )" + size_attrs + ">" + body + "</svg>";
}

std::string doc(const std::string& members) { return R"({"schemaVersion":1,"project":{"tree":{}},)" + members + "}"; }

struct Png {
  int width = 0, height = 0;
};

// Width and height from the PNG header (IHDR), or nothing when the file is not a PNG.
std::optional<Png> png_size(const std::string& path) {
  const std::string b = slurp(path);
  if (b.size() < 24 || b.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (int(static_cast<unsigned char>(b[at])) << 24) | (int(static_cast<unsigned char>(b[at + 1])) << 16) |
           (int(static_cast<unsigned char>(b[at + 2])) << 8) | int(static_cast<unsigned char>(b[at + 3]));
  };
  return Png{be32(16), be32(20)};
}

class Thumbnailer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "tovra-thumb-XXXXXX").string();
    dir_ = mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  // Runs the program; its exit status.
  int run(const std::vector<std::string>& args) const {
    std::string cmd = std::string("'") + TOVRA_THUMBNAILER + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Thumbnail of `document` at `size`: the PNG's size, or nothing when the program failed.
  std::optional<Png> thumbnail(const std::string& document, const std::string& size = "256") {
    const std::string in = put("doc.tovra", document), out = path("out.png");
    fs::remove(out);
    const int status = run({"-s", size, in, out});
    if (status != 0) {
      EXPECT_EQ(status, 1);
      // Nothing written: neither the output nor a temporary beside it.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
      return std::nullopt;
    }
    return png_size(out);
  }

  // Pixels of the output (RGB, alpha or 255) that `match`: -1 when it cannot be read.
  int pixels(const std::function<bool(const guchar* rgba, int channels)>& match) const {
    GError* err = nullptr;
    GdkPixbuf* p = gdk_pixbuf_new_from_file(path("out.png").c_str(), &err);
    if (!p) {
      g_clear_error(&err);
      return -1;
    }
    int count = 0;
    const guchar* px = gdk_pixbuf_get_pixels(p);
    const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < gdk_pixbuf_get_height(p); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(p); ++x) {
        if (match(px + y * stride + x * n, n)) ++count;
      }
    g_object_unref(p);
    return count;
  }

  std::string dir_;
};

// The start tags of `n` copies of `element`.
std::string repeated(const std::string& element, std::size_t n) {
  std::string out;
  out.reserve(element.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += element;
  return out;
}

// 2000 large blurs, each over most of a 1024 x 512 picture: a minute to draw at full size.
std::string many_blurs() {
  std::string out;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = "f" + std::to_string(i);
    out += "<filter id=\"" + id + "\"><feGaussianBlur stdDeviation=\"20\"/></filter><rect width=\"900\" height=\"400\" filter=\"url(#" + id + ")\"/>";
  }
  return out;
}

// Processes (other than the caller) whose command line mentions `text`.
std::vector<int> processes_mentioning(const std::string& text) {
  std::vector<int> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid()) continue;
    std::string cmdline = slurp(e.path() / "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

TEST(FittedSize, ScalesDownOnlyAndRoundsSidesToAtLeastOne) {
  struct Case {
    Size picture, largest, fitted;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {{1024, 256}, {512, 512}, {512, 128}},
      {{1024, 256}, {2048, 2048}, {1024, 256}},
      {{1000, 1}, {100, 100}, {100, 1}},
      {{3, 5}, {2, 2}, {1, 2}},
      {{300, 200}, {0, 512}, {300, 200}},
      {{300, 200}, {512, -1}, {300, 200}},
      {{0, 200}, {512, 512}, {0, 200}},
      {{nan, 200}, {512, 512}, {nan, 200}},
      {{5, 3}, {2, 2}, {2, 1}},    // 1.2 -> 1
      {{7, 4}, {2, 2}, {2, 1}},    // 1.142... -> 1
      {{4, 3}, {2, 2}, {2, 2}},    // 1.5 -> 2 (half away from zero)
  };
  for (const Case& c : cases) {
    const Size f = fitted_size(c.picture, c.largest);
    if (std::isnan(c.fitted.width)) {
      EXPECT_TRUE(std::isnan(f.width));
    } else {
      EXPECT_EQ(f.width, c.fitted.width) << c.picture.width << "x" << c.picture.height;
    }
    EXPECT_EQ(f.height, c.fitted.height) << c.picture.width << "x" << c.picture.height;
  }
}

TEST_F(Thumbnailer, TakesTheSvgThenThePngAsTheDocumentAllows) {
  // The SVG is 1024 x 256 and the PNG 300 x 100, so the output's size tells which was drawn.
  const std::string good_svg = b64(svg(R"(width="1024" height="256")"));
  const std::string good_png = b64(png(300, 100));
  const std::string long_svg = b64(svg(R"(width="1024" height="256")", "<desc>" + std::string(3000, 'x') + "</desc>"));
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::pair<int, int>> size;  // at -s 256
  };
  const Case cases[] = {
      {"svg only", doc(R"("thumbnailSvg":")" + good_svg + "\""), {{256, 64}}},
      {"png only", doc(R"("thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"both: svg first", doc(R"("thumbnail":")" + good_png + R"(","thumbnailSvg":")" + good_svg + "\""), {{256, 64}}},
      {"svg not base64", doc(R"("thumbnailSvg":"PHN2Zz4=!","thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"svg base64 with a line break", doc(R"("thumbnailSvg":")" + good_svg.substr(0, 8) + "\\n" + good_svg.substr(8) +
                                           R"(","thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"svg not an svg", doc(R"("thumbnailSvg":")" + b64("hello") + R"(","thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"svg of no size", doc(R"("thumbnailSvg":")" + b64(svg(R"(width="0" height="10")")) + R"(","thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"svg a number", doc(R"("thumbnailSvg":12,"thumbnail":")" + good_png + "\""), {{256, 85}}},
      {"svg from its view box", doc(R"("thumbnailSvg":")" + b64(svg(R"(viewBox="0 0 400 800")")) + "\""), {{128, 256}}},
      {"small png kept small", doc(R"("thumbnail":")" + b64(png(40, 30)) + "\""), {{40, 30}}},
      {"png not a png", doc(R"("thumbnail":")" + b64(svg(R"(width="10" height="10")")) + "\""), std::nullopt},
      {"png bad base64", doc(R"("thumbnail":")" + good_png.substr(1) + "\""), std::nullopt},
      {"png an object", doc(R"("thumbnail":{"data":")" + good_png + "\"}"), std::nullopt},
      {"neither", doc(R"("other":1)"), std::nullopt},
      {"top level an array", "[" + doc(R"("thumbnail":")" + good_png + "\"") + "]", std::nullopt},
      {"not json", "this is not a document", std::nullopt},
      {"json with trailing text", doc(R"("thumbnail":")" + good_png + "\"") + " x", std::nullopt},
      {"empty file", "", std::nullopt},
      // A picture of many kilobytes, which the reader takes out before the strict parse.
      {"long svg", doc(R"("thumbnailSvg":")" + long_svg + "\""), {{256, 64}}},
      {"long svg after a long key", doc("\"" + long_svg + R"(":1,"thumbnailSvg":")" + long_svg + "\""), {{256, 64}}},
      {"long svg given twice", doc(R"("thumbnailSvg":")" + long_svg + R"(","thumbnailSvg":")" + long_svg + "\""), std::nullopt},
      {"long key given twice", doc("\"" + long_svg + "\":1,\"" + long_svg + R"(":2,"thumbnail":")" + good_png + "\""), std::nullopt},
      {"long svg, then trailing text", doc(R"("thumbnailSvg":")" + long_svg + "\"") + " x", std::nullopt},
      {"long svg never closed", R"({"thumbnailSvg":")" + long_svg, std::nullopt},
      {"long svg not closed, then a png", R"({"thumbnailSvg":")" + long_svg + R"(,"thumbnail":")" + good_png + "\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Png> got = thumbnail(c.document);
    ASSERT_EQ(got.has_value(), c.size.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.size->first);
      EXPECT_EQ(got->height, c.size->second);
    }
  }
}

TEST(SvgElements, CountsStartTagsOnly) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0},
      {"<svg/>", 1},
      {"<svg><g><rect/></g></svg>", 3},
      {"<?xml version=\"1.0\"?><!DOCTYPE svg><!-- <g> --><svg></svg>", 2},  // the comment's tag counts
      {"<svg><![CDATA[ x ]]></svg>", 1},
      {"<svg><text>a<b</text></svg>", 3},  // counted high, never low
      {"<svg>trailing <", 1},
  };
  for (const auto& [svg, n] : cases) EXPECT_EQ(count_svg_elements(svg), n) << svg;
}

TEST_F(Thumbnailer, HostilePicturesGiveWayToThePngOrWriteNothing) {
  // The PNG is 300 x 100 and every SVG 1024 x 512, drawn at -s 1024 (where the blurs take a
  // minute): the output's size tells which was drawn.
  const std::string good_png = b64(png(300, 100));
  const auto with = [&](const std::string& body, bool png) {
    return doc(R"("thumbnailSvg":")" + b64(svg(R"(width="1024" height="512")", body)) + "\"" +
               (png ? R"(,"thumbnail":")" + good_png + "\"" : ""));
  };
  // Slow to draw: 2000 large blurs, far more than the time budget allows.
  const std::string blurs = many_blurs();
  // Far past the element cap (cheap elements keep the document small: reading a large one is the
  // benchmark's business, bench/thumbnailer-hostile.py).
  const std::string many = repeated("<g/>", 300000);
  // Cheap elements, at the cap (the root is one) and one past it.
  const std::string at_cap = repeated("<g/>", kMaxSvgElements - 1);
  const std::string over_cap = at_cap + "<g/>";
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::pair<int, int>> size;  // at -s 1024
  };
  const Case cases[] = {
      {"2000 blurs", with(blurs, true), {{300, 100}}},
      {"2000 blurs, no png", with(blurs, false), std::nullopt},
      {"300000 elements", with(many, true), {{300, 100}}},
      {"300000 elements, no png", with(many, false), std::nullopt},
      {"elements at the cap", with(at_cap, true), {{1024, 512}}},
      {"elements past the cap", with(over_cap, true), {{300, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Png> got = thumbnail(c.document, "1024");
    ASSERT_EQ(got.has_value(), c.size.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.size->first);
      EXPECT_EQ(got->height, c.size->second);
    }
  }
}

TEST_F(Thumbnailer, AnEmbeddedImageBeyondTheMemoryLimitIsNotDrawn) {
  if (!kAddressSpaceLimited) GTEST_SKIP() << "built with AddressSanitizer, which runs without the memory limit";
  // A black 20000 x 20000 picture inside the SVG: a few kilobytes compressed, 1.6 GB decoded.
  // Under the limit it cannot be decoded, so the SVG is drawn without it (or gives way).
  const std::string image = "data:image/png;base64," + b64(png_1bit(20000, 20000));
  const std::string document = doc(R"("thumbnailSvg":")" +
                                   b64(svg(R"(width="100" height="100")", R"(<image width="100" height="100" xlink:href=")" + image + R"("/>)")) +
                                   "\"");
  const std::optional<Png> got = thumbnail(document);
  if (got) {
    EXPECT_EQ(pixels([](const guchar* q, int n) { return q[0] < 50 && q[1] < 50 && q[2] < 50 && (n < 4 || q[3] > 200); }), 0);
  }
}

TEST_F(Thumbnailer, StoppedMidRenderLeavesNothingBehind) {
  // 2000 blurs: the drawing is still going on when the signal comes.
  const std::string blurs = many_blurs();
  const std::string in = put("doc.tov", doc(R"("thumbnailSvg":")" + b64(svg(R"(width="1024" height="512")", blurs)) + "\""));
  for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string out = path("stopped-" + std::to_string(sig) + ".png");
    std::vector<std::string> args = {TOVRA_THUMBNAILER, "-s", "1024", in, out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TOVRA_THUMBNAILER, nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // Nothing beside the document: neither the output nor a temporary file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"doc.tov"});
    // And the render child went with it.
    std::vector<int> left = processes_mentioning(out);
    for (int i = 0; i < 50 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      left = processes_mentioning(out);
    }
    EXPECT_TRUE(left.empty());
  }
}

TEST_F(Thumbnailer, HugeSizesAreCapped) {
  struct Case {
    const char* name;
    std::string document;
    std::string size;
    std::optional<std::pair<int, int>> out;
  };
  const Case cases[] = {
      {"huge svg drawn small", doc(R"("thumbnailSvg":")" + b64(svg(R"(width="1000000" height="500000")")) + "\""), "128", {{128, 64}}},
      {"size above the cap", doc(R"("thumbnailSvg":")" + b64(svg(R"(width="4000" height="2000")")) + "\""), "100000", {{1024, 512}}},
      {"png header of 100000 x 100000", doc(R"("thumbnail":")" + b64(png_header_only(100000, 100000)) + "\""), "256", std::nullopt},
      {"png of 4096 x 4096", doc(R"("thumbnail":")" + b64(png_1bit(4096, 4096)) + "\""), "256", {{256, 256}}},
      {"png of 4097 x 4096", doc(R"("thumbnail":")" + b64(png_1bit(4097, 4096)) + "\""), "256", std::nullopt},
      {"huge png header, then a good svg", doc(R"("thumbnail":")" + b64(png_header_only(100000, 100000)) + R"(","thumbnailSvg":")" +
                                               b64(svg(R"(width="10" height="20")")) + "\""), "256", {{10, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Png> got = thumbnail(c.document, c.size);
    ASSERT_EQ(got.has_value(), c.out.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.out->first);
      EXPECT_EQ(got->height, c.out->second);
    }
  }
  // A document over 64 MiB is not read, even with a good picture inside.
  const std::string good = doc(R"("thumbnail":")" + b64(png(30, 20)) + "\"");
  EXPECT_TRUE(thumbnail(good + std::string(kMaxDocumentBytes - good.size(), ' ')));
  EXPECT_FALSE(thumbnail(good + std::string(kMaxDocumentBytes - good.size() + 1, ' ')));
}

TEST_F(Thumbnailer, SvgNeverLoadsOutsideFiles) {
  // A red picture beside the document, referenced by absolute path, file URL and relative name;
  // and the same picture inline as a data: URL, which is part of the document and is drawn.
  const std::string red = put("red.png", png(8, 8, 0xff0000ff));
  const auto with_image = [&](const std::string& href) {
    return doc(R"("thumbnailSvg":")" +
               b64(svg(R"(width="8" height="8")", R"(<image width="8" height="8" xlink:href=")" + href + R"("/>)")) + "\"");
  };
  const auto red_pixels = [&]() {
    return pixels([](const guchar* q, int n) { return q[0] > 200 && q[1] < 50 && (n < 4 || q[3] > 200); });
  };
  for (const std::string& href : {red, "file://" + red, std::string("red.png")}) {
    SCOPED_TRACE(href);
    ASSERT_TRUE(thumbnail(with_image(href)));
    EXPECT_EQ(red_pixels(), 0);
  }
  ASSERT_TRUE(thumbnail(with_image("data:image/png;base64," + b64(slurp(red)))));
  EXPECT_EQ(red_pixels(), 64);
}

TEST_F(Thumbnailer, CommandLineAndFileErrors) {
  const std::string in = put("doc.tov", doc(R"("thumbnail":")" + b64(png(30, 20)) + "\""));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-s", "0", in, path("o.png")}, {"-s", "-5", in, path("o.png")}, {"-s", "12x", in, path("o.png")},
        {"-s", "", in, path("o.png")}, {"--size", "64", in, path("o.png")}, {"-s", "64", in}}) {
    EXPECT_EQ(run(args), 2);
  }
  EXPECT_EQ(run({"-s", "64", path("missing.tov"), path("o.png")}), 1);
  EXPECT_EQ(run({"-s", "64", dir_, path("o.png")}), 1);
  EXPECT_EQ(run({"-s", "64", in, path("no/such/folder/o.png")}), 1);
  EXPECT_FALSE(fs::exists(path("o.png")));
  EXPECT_EQ(run({"-s", "64", in, path("o.png")}), 0);
  // --help: the usage on standard output, and success.
  FILE* help = popen(("'" + std::string(TOVRA_THUMBNAILER) + "' --help 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(help);
  std::string usage;
  char buf[256];
  while (std::fgets(buf, sizeof buf, help)) usage += buf;
  const int help_status = pclose(help);
  EXPECT_TRUE(WIFEXITED(help_status) && WEXITSTATUS(help_status) == 0);
  EXPECT_TRUE(usage.starts_with("usage: tovra-thumbnailer -s SIZE INPUT OUTPUT\n")) << usage;
  const auto size = png_size(path("o.png"));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 30);
  EXPECT_EQ(size->height, 20);
}

}  // namespace
}  // namespace tovra::thumbnail
