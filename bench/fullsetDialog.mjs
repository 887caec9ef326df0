// The full cut-set dialog of 100000 sets in the real window, for the benchmarks: a tree whose top
// AND gate joins an OR of 250 and an OR of 400 basic events (100000 minimal cut sets, the engine's
// limit), opened and computed in the real `tovra --automation` under Xvfb through WebKitWebDriver
// (the harness of tests/e2e), the analysis view shown; and the timing of search keystrokes in
// newly opened dialogs.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop } from "../tests/e2e/harness.mjs";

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

export function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, p50: at(0.5), p95: at(0.95), max: s[s.length - 1], mean: s.reduce((a, b) => a + b, 0) / s.length };
}

/**
 * Starts the program (`binary`, by default the build's), computes the tree of 100000 cut sets,
 * shows the analysis view and hands the session and the number of cut sets to `use`.
 */
export async function withFullSets(binary, use) {
  const desktop = new Desktop(binary ? { binary } : {});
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
    return await use(s, cuts);
  } finally {
    await desktop.stop();
  }
}

// Page-side helpers: frames, the dialog's opening and closing, and a search keystroke timed from
// the input event to the first frame painted after it.
export const DIALOG_PAGE = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const painted = async () => { await frame(); return frame(); };
  const openDialog = async () => {
    document.querySelector('[data-section=cutsets] [data-testid=set-table-all]').click();
    const t = await painted();
    if (!document.querySelector('[data-testid=fullset-dialog] [data-testid=setrow]')) throw new Error('no rows painted');
    return t;
  };
  const closeDialog = async () => {
    document.querySelector('[data-testid=fullset-dialog] button[aria-label="关闭"]').click();
    await painted();
  };
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const keystroke = async (text) => {
    const input = document.querySelector('[data-testid=fullset-dialog] input[aria-label="搜索"]');
    const t0 = performance.now();
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return (await painted()) - t0;
  };
`;

/**
 * Search keystrokes in the dialog, `runs` times: the dialog is opened anew and, as soon as it is
 * painted, "x", "x1", "x12", "x1", "" are typed; answers the first keystrokes' and the later
 * keystrokes' times (input event to painted frame, ms).
 */
export function fullSetKeystrokes(binary, runs) {
  return withFullSets(binary, async (s) => {
    const { first, later } = await s.call(
      `${DIALOG_PAGE}
      const first = [], later = [];
      for (let i = 0; i < args[0]; i++) {
        await openDialog();
        first.push(await keystroke('x'));
        for (const text of ['x1', 'x12', 'x1', '']) later.push(await keystroke(text));
        await closeDialog();
      }
      return { first, later };`,
      [runs],
    );
    return { first: stats(first), later: stats(later) };
  });
}
