// The application's fixed configuration (name, version, the one window, the page's
// content-security policy) and its built-in front-end, built once at start-up on the context
// thread. Needs the asset table. Never changes after start-up.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "app/assets.h"

namespace tovra {

// The page's policy, sent as a response header with every built-in file. Scripts come only
// from the program's own files; the bridge script is injected by the program itself.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'";

inline constexpr const char* kAppScheme = "tovra";
inline constexpr const char* kAppOrigin = "tovra://app";
inline constexpr const char* kApplicationId = "org.tovra.Tovra";
inline constexpr const char* kApplicationObjectPath = "/org/tovra/Tovra";  // the id, as a D-Bus path

struct WindowConfig {
  std::string label = "main";
  std::string title = "Tovra";
  std::string page = "index.html";
  int width = 1100;
  int height = 720;
};

struct AppConfig {
  std::string product_name = "Tovra";
  std::string version = TOVRA_VERSION;
  WindowConfig window;
  std::string csp = kContentSecurityPolicy;
};

struct AppContext {
  AppConfig config;
  std::shared_ptr<const BuiltinAssets> assets;
};

AppContext build_app_context(std::span<const EmbeddedAsset> table);

// The bridge as a function expression of its options; bridge_script() calls it.
extern const char* const kBridgeScript;

// The script injected at document start into our page: window.__tovra, whose `automation` flag
// tells the page that it runs under a test driver.
std::string bridge_script(bool automation);

}  // namespace tovra
