// First paint of the full cut-set table with 100000 cut sets in the real window: starts the real
// `tovra --automation` under Xvfb through WebKitWebDriver (the harness of tests/e2e), opens a tree
// whose top AND gate joins an OR of 250 and an OR of 400 basic events (100000 minimal cut sets, the
// engine's limit), computes it, opens the analysis view and then, several times, clicks "查看全部"
// and times the click to the first frame painted after it; then a search typed into the open
// table and scroll steps of one screen per frame. Prints milliseconds.
// A benchmark, not a test: `node bench/fullset-paint.mjs` after `make build` (run by `make bench`).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop } from "../tests/e2e/harness.mjs";

const RUNS = Number(process.env.FULLSET_BENCH_RUNS ?? 10);

function benchDocument() {
  const left = Array.from({ length: 250 }, (_, i) => `X${i + 1}`);
  const right = Array.from({ length: 400 }, (_, i) => `X${i + 251}`);
  const nodes = {
    T: { id: "T", kind: "top", label: "顶事件", gate: { type: "and" }, children: ["M1", "M2"] },
    M1: { id: "M1", kind: "intermediate", label: "甲", gate: { type: "or" }, children: left },
    M2: { id: "M2", kind: "intermediate", label: "乙", gate: { type: "or" }, children: right },
  };
  [...left, ...right].forEach((id, i) => (nodes[id] = { id, kind: "basic", label: id, prob: 1e-4 * (1 + (i % 97)) }));
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name: "十万割集", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" },
    tree: { topEventId: "T", nodes },
    layout: {},
  });
}

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, p50: at(0.5), p95: at(0.95), max: s[s.length - 1], mean: s.reduce((a, b) => a + b, 0) / s.length };
}
const row = (name, st) =>
  `${name.padEnd(34)} n ${String(st.n).padStart(3)}  p50 ${st.p50.toFixed(1).padStart(6)}  p95 ${st.p95.toFixed(1).padStart(6)}  max ${st.max.toFixed(1).padStart(6)}  mean ${st.mean.toFixed(1).padStart(6)}`;

const desktop = new Desktop();
await desktop.start();
try {
  const s = await desktop.session();
  await s.waitForTestHooks();
  const path = join(desktop.home, "bench.tov");
  writeFileSync(path, benchDocument());
  await s.execute("window.__tovraTest.openPath(arguments[0]);", [path]);
  await s.waitFor(() => s.execute("return window.__tovraTest.activeDoc()?.filePath === arguments[0];", [path]), 30000, "the document");
  await s.click('[data-testid=main-toolbar] button[aria-label="计算"]');
  await s.waitFor(() => s.execute("const a = window.__tovraTest.activeDoc().analysis; return !a.computing && a.result !== null;"), 120000, "the analysis");
  const cuts = await s.execute("return window.__tovraTest.activeDoc().analysis.result.min_cut_sets.length;");
  await s.click("[data-viewswitch=analysis]");
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-section=cutsets] [data-testid=set-table-all]');"), 60000, "the analysis view");
  await s.request("POST", `${s.path}/timeouts`, { script: 600000 });

  const answer = await s.call(
    `const runs = args[0];
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const painted = async () => { await frame(); return frame(); };
    const open = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      document.querySelector('[data-section=cutsets] [data-testid=set-table-all]').click();
      const t1 = await painted();
      if (!document.querySelector('[data-testid=fullset-dialog] [data-testid=setrow]')) throw new Error('no rows painted');
      open.push(t1 - t0);
      document.querySelector('[data-testid=fullset-dialog] button[aria-label="关闭"]').click();
      await painted();
    }
    document.querySelector('[data-section=cutsets] [data-testid=set-table-all]').click();
    await painted();
    const input = document.querySelector('[data-testid=fullset-dialog] input[aria-label="搜索"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const search = [];
    for (const text of ['x', 'x1', 'x12', 'x1', 'x', '', 'x3', 'x33', 'x3', '']) {
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      search.push((await painted()) - t0);
    }
    const scroller = document.querySelector('[data-testid=setrows-scroll]');
    const scroll = [];
    let last = await frame();
    for (let i = 1; i <= 120; i++) {
      scroller.scrollTop = i * 460;
      scroller.dispatchEvent(new Event('scroll'));
      const now = await frame();
      scroll.push(now - last);
      last = now;
    }
    const rows = document.querySelectorAll('[data-testid=setrow]').length;
    return { open, search, scroll, rows, footer: document.querySelector('[data-testid=fullset-footer]').textContent };`,
    [RUNS],
  );
  console.log(`full cut-set table in the real window: ${cuts} cut sets (${answer.footer}), ${answer.rows} rows drawn`);
  console.log(row("click to first paint (ms)", stats(answer.open)));
  console.log(row("search keystroke to paint (ms)", stats(answer.search)));
  console.log(row("scroll one screen: frame (ms)", stats(answer.scroll)));
} finally {
  await desktop.stop();
}
