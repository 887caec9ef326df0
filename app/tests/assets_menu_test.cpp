/*
 * Checks how requests from the page map to embedded files, what the built application context
 * holds, and which menu entries send a message to the page. The asset test compresses its own
 * fixtures, hands them to BuiltinAssets as a table of pointers and lengths, and reads back path,
 * type and decompressed bytes. The menu tests meet in menu_action_payload: one pins its ids, the
 * other walks the layout and requires a payload for each custom entry, so a new custom item needs
 * a change in both the layout and that mapping.
 */
#include <brotli/encode.h>

#include "app/app_context.h"
#include "app/assets.h"
#include "app/menu.h"
#include "test_support.h"

namespace tovra {
namespace {

// size goes in as the buffer's capacity and comes back as the compressed length, so the string is
// cut to it; without that, leftover zero bytes would count as asset data.
std::string brotli(const std::string& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(BuiltinAssets, ServesFilesAndFallsBackToThePage) {
  const std::string page = brotli("<!doctype html>page"), script = brotli("console.log(1)"),
                    help = brotli("help page"), space = brotli("spaced");
  // The last number is the length before compression: "console.log(1)" has 14 characters. The
  // entries hold raw pointers, so the strings above must outlive the table and the lookups.
  const EmbeddedAsset table[] = {
      {"/index.html", page.data(), page.size(), 19},
      {"/assets/index-abc.js", script.data(), script.size(), 14},
      {"/help.html", help.data(), help.size(), 9},
      {"/docs/index.html", help.data(), help.size(), 9},
      {"/a b.txt", space.data(), space.size(), 6},
  };
  const BuiltinAssets assets(table);
  // Request, path served, type. A trailing slash is dropped, /help finds /help.html, /docs finds
  // /docs/index.html, and %20 is decoded. The type follows the file served, so a missing .js
  // answers as HTML.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.js/", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/help", "/help.html", "text/html; charset=utf-8"},
      {"/docs", "/docs/index.html", "text/html; charset=utf-8"},
      {"/a%20b.txt", "/a b.txt", "text/plain; charset=utf-8"},
      {"/assets/missing.js", "/index.html", "text/html; charset=utf-8"},  // unknown script: the page
  };
  for (const auto& [request, path, type] : cases) {
    auto served = assets.serve(request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(served->path, path) << request;
    EXPECT_EQ(served->content_type, type) << request;
  }
  EXPECT_EQ(assets.serve("/assets/index-abc.js")->bytes, "console.log(1)");
  EXPECT_EQ(assets.serve("/nothing")->bytes, "<!doctype html>page");
}

TEST(BuiltinAssets, TheProgramCarriesThePageAndItsPolicy) {
  const AppContext context = build_app_context(std::span<const EmbeddedAsset>());
  EXPECT_EQ(context.config.window.width, 1100);
  EXPECT_EQ(context.config.window.height, 720);
  EXPECT_EQ(context.config.window.title, "Tovra");
  EXPECT_EQ(context.config.version, "1.9.0");
  // The closing semicolon matters: a further source after 'self' would break the match.
  EXPECT_NE(context.config.csp.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(context.config.csp.find("unsafe-eval"), std::string::npos);
  EXPECT_FALSE(context.assets->serve("/"));  // an empty table has no page
}

TEST(MenuAction, PayloadsForCustomItemsOnly) {
  // Ids match exactly, so different case, a trailing space or a payload used as an id gives no
  // value.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"new", "new"},           {"open", "open"},         {"save", "save"},
      {"export", "export"},     {"about", "about"},       {"check-update", "check-update"},
      {"website", "website"},   {"help-usage", "help:usage"}, {"help-privacy", "help:privacy"},
      {"help-terms", "help:terms"}, {"help", std::nullopt}, {"Save", std::nullopt},
      {"", std::nullopt},       {"help:usage", std::nullopt}, {"save ", std::nullopt},
  };
  for (const auto& [id, payload] : cases) EXPECT_EQ(menu_action_payload(id), payload) << id;
}

TEST(MenuLayout, FiveSubmenusWithTheirItemsAndAccelerators) {
  const auto menus = menu_layout();
  ASSERT_EQ(menus.size(), 5u);
  const char* titles[] = {"Tovra", "文件", "编辑", "窗口", "帮助"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_STREQ(menus[i].title, titles[i]);

  std::vector<std::string> custom;
  for (const Submenu& m : menus)
    for (const MenuEntry& e : m.entries)
      if (e.action == MenuAction::Custom) {
        // A null accelerator becomes empty text, since appending a null char pointer is undefined.
        custom.push_back(std::string(e.id) + "|" + e.label + "|" + (e.accel ? e.accel : ""));
        EXPECT_TRUE(menu_action_payload(e.id)) << e.id;  // every custom item reaches the page
      }
  EXPECT_EQ(custom, (std::vector<std::string>{
                        "about|关于 Tovra|", "check-update|检查更新\u2026|", "new|新建项目|<Control>n",
                        "open|打开\u2026|<Control>o", "save|保存|<Control>s", "export|导出\u2026|<Control>e",
                        "help-usage|使用帮助|", "website|官方网站|", "help-privacy|隐私政策|",
                        "help-terms|用户服务协议|"}));
  // The edit menu has no undo or redo, and its keys stay with the page.
  for (const MenuEntry& e : menus[2].entries) EXPECT_FALSE(e.accel_binds) << e.label;
}

}  // namespace
}  // namespace tovra
