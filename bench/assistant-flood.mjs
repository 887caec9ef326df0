// The assistant panel in the real program while a provider floods it: the mock model service
// streams 8 MiB, 32 MiB and an endless answer in 16-character pieces, as fast as the program reads.
// For each, prints how long the turn took, how late the page answered a script call (WebDriver,
// every 250 ms), the page's longest freeze (the longest stall of its event loop, seen by a 10 ms
// timer; apart from it also the longest once the answer shows as plain text, after the sending)
// and the peak resident memory of `tovra` and of its web process next to their idle figures;
// FLOOD_RUNS (default 1) repeats the whole set, and the last line is the longest freeze of every
// run against the goal of 100 ms. An endless answer that has not ended after
// FLOOD_ENDLESS_SECONDS (default 60) is stopped with the panel's stop button. A benchmark, not a
// test: `node bench/assistant-flood.mjs` after `make build` (TOVRA_BIN picks another program to
// compare).
import { setTimeout as sleep } from "node:timers/promises";
import { startModelMock } from "../tests/servers/model-mock.mjs";
import { Desktop } from "../tests/e2e/harness.mjs";
import { residentUnder } from "./processMemory.mjs";

const endlessSeconds = Number(process.env.FLOOD_ENDLESS_SECONDS ?? 60);
const models = (process.env.FLOOD_MODELS ?? "flood-8,flood-32,flood-endless").split(",");
const runs = Number(process.env.FLOOD_RUNS ?? 1);
const freezes = [];
const textFreezes = [];

// Resident memory (MiB) of every process under `root`, by command name.
function tree(root) {
  const out = {};
  for (const { name, mib } of residentUnder(root)) out[name] = (out[name] ?? 0) + mib;
  return out;
}
const pick = (m) => ({ tovra: m.tovra ?? 0, web: m.WebKitWebProces ?? m.WebKitWebProcess ?? 0 });

const desktop = await new Desktop().start();
const mock = await startModelMock();
// An interrupted run still stops the program, the X server and the bus it started.
for (const signal of ["SIGINT", "SIGTERM"]) process.once(signal, () => void desktop.stop().finally(() => process.exit(130)));
try {
  await desktop.startKeyring();
  const s = await desktop.session();
  await s.waitForPage();
  const driverPid = desktop.children.find((c) => c.spawnargs?.[0] === "WebKitWebDriver").pid;
  await s.execute("localStorage.setItem('tovra.aiConfig', JSON.stringify(arguments[0])); return true;", [
    { provider: "custom", model: models[0], baseUrl: `http://127.0.0.1:${mock.port}/v1`, proxy: "" }]);
  await s.invoke("ai_set_key", { provider: "custom", key: "sk-bench" });
  await s.reload();
  await s.execute("document.querySelector('[data-testid=template-fire]').click(); return true;");
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=ai-input]');"), 20000, "the panel");
  await sleep(2000);
  const idle = pick(tree(driverPid));
  // The same stall measure with nothing streaming: what a loaded machine costs the page anyway.
  await s.execute(`window.__lag = 0; let last = performance.now();
    window.__lagTimer = setInterval(() => { const now = performance.now(); window.__lag = Math.max(window.__lag, now - last - 10); last = now; }, 10);
    return true;`);
  await sleep(3000);
  const idleLag = await s.execute("clearInterval(window.__lagTimer); return window.__lag;");
  console.log(`idle: tovra ${idle.tovra.toFixed(0)} MiB, web process ${idle.web.toFixed(0)} MiB, longest event-loop stall over 3 s ${idleLag.toFixed(0)} ms`);

  for (let run = 1; run <= runs; run++) for (const model of models) {
    await s.execute(`const c = JSON.parse(localStorage.getItem('tovra.aiConfig')); c.model = arguments[0];
      localStorage.setItem('tovra.aiConfig', JSON.stringify(c)); return true;`, [model]);
    await s.reload();
    await s.execute("document.querySelector('[data-testid=template-fire]').click(); return true;");
    await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=ai-input]');"), 20000, "the panel");
    // The longest stall, and apart from it the longest once the answer's text shows (the stalls
    // of sending a message, which any message costs, are then behind).
    // Each tick also notes the stream's state (the answer's pieces, a Markdown last paragraph,
    // the failure line under it, the list's scroll position, the send button back), so the longest stall is
    // placed between the states seen just before and just after it.
    await s.execute(`window.__lag = 0; window.__textLag = 0; window.__lagAt = null; let last = performance.now();
      const state = () => {
        const a = document.querySelector('[data-testid=ai-plain-answer]');
        const msgs = document.querySelectorAll('[data-testid=ai-msg-assistant]');
        const m = msgs[msgs.length - 1];
        return { pieces: a ? a.childElementCount : 0, lastPiece: a?.lastElementChild?.textContent.length ?? 0,
          tail: !!a?.querySelector(':scope > .ai-md'), done: !!document.querySelector('[data-testid=ai-send]'),
          scrollTop: Math.round(document.querySelector('[data-testid=ai-messages]')?.scrollTop ?? 0) };
      };
      let prev = state();
      window.__lagStart = null;
      window.__lagTimer = setInterval(() => {
        const now = performance.now();
        const cur = state();
        if (window.__lagStart === null && cur.pieces > 0) window.__lagStart = now;
        const gap = now - last - 10;
        if (gap > window.__lag) window.__lagAt = { gap, at: now - window.__lagSent, plainSince: window.__lagStart === null ? null : now - window.__lagStart, before: prev, after: cur };
        window.__lag = Math.max(window.__lag, gap);
        if (window.__shown) window.__textLag = Math.max(window.__textLag, gap);
        else window.__shown = !!document.querySelector('[data-testid=ai-plain-answer]');
        last = now;
        prev = cur;
      }, 10);
      return true;`);
    const before = pick(tree(driverPid));
    await s.type("[data-testid=ai-input]", "写一段很长的回答");
    await s.execute("window.__lagSent = performance.now(); return true;");
    await s.type("[data-testid=ai-input]", "\uE007");
    const start = performance.now();
    const latencies = [];
    let peak = { ...before };
    let stopped = false;
    for (;;) {
      const t0 = performance.now();
      let done = false;
      try {
        done = await s.execute("return !!document.querySelector('[data-testid=ai-send]');");
      } catch {}  // a page that did not answer within the client's minute
      latencies.push(performance.now() - t0);
      const m = pick(tree(driverPid));
      peak = { tovra: Math.max(peak.tovra, m.tovra), web: Math.max(peak.web, m.web) };
      if (done && performance.now() - start > 500) break;
      if (!stopped && (performance.now() - start) / 1000 > (model.endsWith("endless") ? endlessSeconds : 600)) {
        stopped = true;
        await s.execute("document.querySelector('[data-testid=ai-stop]')?.click(); return true;");
      }
      await sleep(250);
    }
    const seconds = (performance.now() - start) / 1000;
    const [lag, textLag, lagAt] = await s.execute("clearInterval(window.__lagTimer); return [window.__lag, window.__textLag, window.__lagAt];");
    const shown = await s.execute("const a = [...document.querySelectorAll('[data-testid=ai-msg-assistant]')].at(-1); return a ? a.textContent.length : 0;");
    const tail = await s.execute("const a = [...document.querySelectorAll('[data-testid=ai-msg-assistant]')].at(-1); return a ? a.textContent.slice(-80) : '';");
    latencies.sort((a, b) => a - b);
    freezes.push(lag);
    textFreezes.push(textLag);
    console.log(`${runs > 1 ? `run ${run} ` : ""}${model}: ${seconds.toFixed(1)} s${stopped ? " (stopped)" : ""}, ${shown} characters shown; ` +
      `script call p50 ${latencies[Math.floor(latencies.length / 2)].toFixed(0)} ms, max ${latencies.at(-1).toFixed(0)} ms; ` +
      `longest freeze ${lag.toFixed(0)} ms (${textLag.toFixed(0)} ms once the text shows); peak tovra ${peak.tovra.toFixed(0)} MiB (+${(peak.tovra - idle.tovra).toFixed(0)}), ` +
      `web process ${peak.web.toFixed(0)} MiB (+${(peak.web - idle.web).toFixed(0)})`);
    console.log(`  ends with: ${JSON.stringify(tail)}`);
    if (lagAt) console.log(`  longest freeze ${lagAt.gap.toFixed(0)} ms, ended ${(lagAt.at / 1000).toFixed(2)} s after sending` +
      `${lagAt.plainSince === null ? "" : ` (${(lagAt.plainSince / 1000).toFixed(2)} s after the plain text showed)`}: ` +
      `before ${JSON.stringify(lagAt.before)}, after ${JSON.stringify(lagAt.after)}`);
  }
  const worst = Math.max(...freezes);
  console.log(`longest freeze of ${freezes.length} floods: ${worst.toFixed(0)} ms (goal < 100 ms: ${worst < 100 ? "met" : "missed"}); ` +
    `each: ${freezes.map((f) => f.toFixed(0)).join(", ")} ms; once the text shows: ${textFreezes.map((f) => f.toFixed(0)).join(", ")} ms`);
} finally {
  await desktop.stop();
  await mock.close();
}
