// The injected bridge script, run in a bare JavaScriptCore context: window.__tovra is frozen, and
// its `automation` flag is true only in automation runs, so the page's test hooks stay off in
// every other run.
#include <jsc/jsc.h>

#include <string>

#include "app/app_context.h"
#include "test_support.h"

namespace tovra {
namespace {

// Runs the bridge script in a fresh context and answers the value of `probe`, as text.
std::string after_bridge(bool automation, const char* probe) {
  JSCContext* ctx = jsc_context_new();
  g_object_unref(jsc_context_evaluate(ctx, "var window = globalThis;", -1));
  const std::string script = bridge_script(automation);
  g_object_unref(jsc_context_evaluate(ctx, script.c_str(), -1));
  std::string out;
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    out = std::string("exception: ") + jsc_exception_get_message(e);
  } else {
    JSCValue* v = jsc_context_evaluate(ctx, probe, -1);
    gchar* text = jsc_value_to_string(v);
    out = text ? text : "";
    g_free(text);
    g_object_unref(v);
  }
  g_object_unref(ctx);
  return out;
}

TEST(BridgeScript, AutomationFlagOnlyInAutomationRuns) {
  const char* probe = "JSON.stringify([typeof window.__tovra.invoke, window.__tovra.nativeMenu, "
                      "window.__tovra.automation, Object.isFrozen(window.__tovra)])";
  EXPECT_EQ(after_bridge(false, probe), R"(["function",true,false,true])");
  EXPECT_EQ(after_bridge(true, probe), R"(["function",true,true,true])");
  // The flag cannot be switched on later by a page script.
  EXPECT_EQ(after_bridge(false, "try { window.__tovra.automation = true; } catch (e) {} String(window.__tovra.automation)"),
            "false");
}

}  // namespace
}  // namespace tovra
