#include "app/app_context.h"

namespace tovra {

AppContext build_app_context(std::span<const EmbeddedAsset> table) {
  AppContext context;
  context.assets = std::make_shared<const BuiltinAssets>(table);
  return context;
}

// invoke(cmd, args): posts {cmd, args: JSON text} to the native handler, whose reply is one
// JSON envelope string. listen(event, handler) and channel(onmessage): native messages arrive
// in batches through __tovraDeliver, in the order the native side sent them. nativeMenu: the
// window has the GTK menu bar. automation: the program runs under a test driver (--automation),
// so the page may offer its test hooks; false in every other run.
const char* const kBridgeScript = R"JS(((options) => {
  "use strict";
  if (window.__tovra) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovra;
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage;
      Object.defineProperty(this, "id", { value: nextChannel++ });
      channels.set(this.id, this);
    }
    toJSON() { return { __tovraChannel: this.id }; }
  }

  function invoke(cmd, args) {
    if (!handler) return Promise.reject("native bridge unavailable");
    let text;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return handler.postMessage({ cmd: String(cmd), args: text }).then((reply) => {
      const envelope = JSON.parse(reply);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  }

  function listen(event, fn) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => fn(payload);
    set.add(entry);
    return Promise.resolve(() => { set.delete(entry); });
  }

  function channel(onmessage) { return new Channel(onmessage); }

  function deliver(batchText) {
    const batch = JSON.parse(batchText);
    for (const m of batch) {
      try {
        if (m.t === "event") {
          const set = listeners.get(m.event);
          if (set) for (const fn of [...set]) fn(m.payload);
        } else if (m.t === "channel") {
          const c = channels.get(m.id);
          if (c && typeof c.onmessage === "function") c.onmessage(m.message);
        }
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, "__tovra", { value: Object.freeze({ invoke, listen, channel, nativeMenu: true, automation: options.automation === true }) });
  Object.defineProperty(window, "__tovraDeliver", { value: deliver });
}))JS";

std::string bridge_script(bool automation) {
  return std::string(kBridgeScript) + (automation ? "({ automation: true });" : "({ automation: false });");
}

}  // namespace tovra
