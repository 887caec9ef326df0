// The assistant panel with a long conversation in WebKitGTK, the engine of the program's web view:
// opens ui/bench/assistant-panel.html (./benchPage.mjs): 200 messages whose answers carry
// Markdown, tables and TeX math, then the last answer grows by one streamed token per display
// frame. Prints the first render's time, each token's synchronous render time and the frame
// intervals in milliseconds, and how many messages changed per token; then the
// same with every answer rendered again, for comparison; then switching to another tab's
// conversation of the same length and back.
// A benchmark, not a test: `node bench/assistant-panel.mjs` after `make build`.
import { runInPage, statsRow as row, withBenchPage } from "./benchPage.mjs";

const messages = process.env.PANEL_BENCH_MESSAGES ?? "200";
const steps = process.env.PANEL_BENCH_STEPS ?? "120";
await withBenchPage(
  { page: "assistant-panel.html", query: `messages=${messages}&steps=${steps}`, ready: "return !!(window.__bench && document.querySelector('[data-testid=\"ai-panel\"]'));" },
  async (s) => {
    const { messages: shown, formulas, mountMs, append, full, tabs } = await runInPage(s);
    console.log(`assistant panel: ${shown} messages, ${formulas} typeset formulas, first render ${mountMs.toFixed(0)} ms`);
    for (const [name, r] of [["token (last only)", append], ["token (all re-rendered)", full]]) {
      console.log(row(`${name}: step`, r.step));
      console.log(row(`${name}: frame`, r.interval));
      console.log(`${name}: messages changed per token p50 ${r.changed.p50}, max ${r.changed.max}`);
    }
    console.log(`switch to another tab's conversation: first ${tabs.first.toFixed(0)} ms, back ${tabs.back.toFixed(0)} ms, again ${tabs.again.toFixed(0)} ms`);
  },
);
