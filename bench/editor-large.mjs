// The editor with large trees in the real window: starts the real `tovra --automation` under Xvfb
// through WebKitWebDriver (the harness of tests/e2e) with generated trees of 1000, 3000 and 10000
// nodes (every kind of gate and leaf) and the reference trees jbd9601 and edf9202 (tests/reference),
// one fresh program per tree, and times with the page's own clock:
// - open → first drawn frame (the canvas's top event painted), five opens;
// - select a node on the canvas (press and release on it) → its name in the properties panel;
// - a keystroke in the panel's 名称 field → the canvas shows the new label (script time: until the
//   page's work for it is done), with the camera fitted, at 100 % on the node, and at 100 % far from
//   it (the node off screen);
// - undo and redo of those keystrokes;
// - pan (a drag) and wheel zoom, one step a display frame: each step's script time and the frame
//   intervals, fitted and at 100 %;
// - the web process's resident memory after the open, and after 200 edits and 200 undos;
// and, with a tree of 100000 minimal cut sets, each first search keystroke in a newly opened full
// cut-set dialog and the keystrokes after it (./fullsetDialog.mjs).
// Prints one table: per tree and measure the goal, the median and the worst of each program.
// EDITOR_BENCH_BINS="before=/path/to/tovra,after=build/bin/tovra" compares programs side by side
// in one run (default: this build's program); EDITOR_BENCH_TREES="10000,edf9202" picks trees;
// EDITOR_BENCH_DIALOG=0 leaves the cut-set dialog out.
// A benchmark, not a test: `node bench/editor-large.mjs` after `make build` (run by `make bench`).
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Desktop, ROOT } from "../tests/e2e/harness.mjs";
import { generatedDocument, referenceDocument } from "../tests/e2e/treeDocuments.mjs";
import { fullSetKeystrokes } from "./fullsetDialog.mjs";

const RUNS = 5;

const TREES = [
  { name: "1000 nodes", text: () => generatedDocument(1000, 1), openGoal: 250 },
  { name: "3000 nodes", text: () => generatedDocument(3000, 2) },
  { name: "10000 nodes", text: () => generatedDocument(10000, 3), openGoal: 1000, strict: true },
  { name: "jbd9601", text: () => referenceDocument("static/aralia_jbd9601.json"), openGoal: 800 },
  { name: "edf9202", text: () => referenceDocument("static/aralia_edf9202.json"), openGoal: 800, strict: true },
];

// Page-side helpers, prepended to each script.
const PAGE = `
  const t = window.__tovraTest;
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // One turn of the page's task queue: runs after the tasks queued before it (React's renders).
  const turn = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
  // Milliseconds from t0 until done() holds, checked after each task turn (at least two turns).
  async function settle(t0, done) {
    for (let i = 0; ; i++) {
      await turn();
      if (i >= 1 && done()) return performance.now() - t0;
      if (performance.now() - t0 > 20000) throw new Error('no answer in 20 s');
    }
  }
  const root = () => document.querySelector('[data-testid=canvas-root]');
  const svg = () => root().querySelector('svg');
  const zoom = () => parseInt(root().querySelector('[data-testid=zoom-level]').textContent, 10);
  const place = (path) => root().querySelector('[data-testid="node-' + path.join('/') + '"]');
  const nameField = () => document.querySelector('[data-testid=properties-panel] [aria-label="名称"]');
  const labelOf = (id) => t.activeDoc().project.tree.nodes[id].label;
  // Whether the place shows a changed label: drawn off screen, or far out as a bare outline
  // without text, it is taken as shown once the page's work is done.
  const shown = (path, before) => !place(path) || !before || place(path).textContent !== before;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  function stats(values) {
    const s = [...values].sort((a, b) => a - b);
    return { n: s.length, p50: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
  }
`;

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  return { n: s.length, p50: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
}

// The resident memory (MB) of the web process under the driver: the largest WebKitWebProcess
// among the driver's descendants.
function webProcessMb(desktop) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(name), ppid);
    } catch {}
  }
  const driver = desktop.children.find((c) => c.spawnargs[0] === "WebKitWebDriver")?.pid;
  const under = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === driver) return true;
    return false;
  };
  let mb = 0;
  for (const pid of parents.keys()) {
    try {
      if (!under(pid) || !readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) mb = Math.max(mb, Number(rss[1]) / 1024);
    } catch {}
  }
  return mb;
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function measureTree(binary, tree) {
  const desktop = new Desktop({ binary });
  await desktop.start();
  try {
    const s = await desktop.session();
    await s.waitForTestHooks();
    await s.request("POST", `${s.path}/timeouts`, { script: 600000 });
    const text = tree.text();
    const top = JSON.parse(text).tree.topEventId;
    const path = join(desktop.home, "tree.tov");
    writeFileSync(path, text);
    const call = (body, args = []) => s.call(PAGE + body, args);
    const out = {};

    // Open → first drawn frame; the memory after the first open.
    const open = [];
    for (let i = 0; i < RUNS; i++) {
      if (i > 0) {
        await call("t.closeTab(t.documents().activeId); await frame();");
        await pause(1000);
      }
      open.push(
        await call(`const [path, top] = args;
          const t0 = performance.now();
          t.openPath(path);
          for (;;) {
            await frame();
            if (t.activeDoc()?.filePath === path && root()?.querySelector('[data-testid="node-' + top + '"]')) break;
            if (performance.now() - t0 > 120000) throw new Error('not drawn in 120 s');
          }
          // The frame's drawing is done once a task queued in its frame callback runs.
          await new Promise((r) => setTimeout(r, 0));
          return performance.now() - t0;`, [path, top]),
      );
      if (i === 0) {
        await pause(3000);
        out.memoryOpen = webProcessMb(desktop);
      }
    }
    out.open = stats(open);
    await pause(1000);

    // Two nodes drawn near the middle of the fitted view (not the top event), selected in turn.
    const targets = await call(`const r = root().getBoundingClientRect();
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      const found = [];
      for (const e of root().querySelectorAll('[data-testid^="node-"]')) {
        const path = e.getAttribute('data-testid').slice(5).split('/');
        const b = e.getBoundingClientRect();
        const x = b.left + b.width / 2, y = b.top + b.height / 2;
        if (path.length < 2 || x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        found.push({ path, d: Math.hypot(x - cx, y - cy) });
      }
      found.sort((a, b) => a.d - b.d);
      const out = [];
      for (const f of found) if (!out.some((p) => p.at(-1) === f.path.at(-1)) && out.length < 2) out.push(f.path);
      return out;`);
    if (targets.length < 2) throw new Error(`${tree.name}: fewer than two nodes drawn at the fitted view`);

    const select = (target) =>
      call(`const [path] = args;
        const b = place(path).getBoundingClientRect();
        const x = b.left + b.width / 2, y = b.top + b.height / 2;
        const at = document.elementFromPoint(x, y);
        const id = path.at(-1);
        const t0 = performance.now();
        at.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, pointerId: 1, isPrimary: true, clientX: x, clientY: y }));
        window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 0, pointerId: 1, isPrimary: true, clientX: x, clientY: y }));
        return settle(t0, () => nameField()?.value === labelOf(id));`, [target]);
    const selectTimes = [];
    for (let i = 0; i < 2 * RUNS; i++) selectTimes.push(await select(targets[i % 2]));
    out.select = stats(selectTimes);
    const target = targets[(2 * RUNS - 1) % 2];

    // Keystrokes at three camera positions; the label is made short first (not timed).
    const type = (text) =>
      call(`const [path, text] = args;
        const id = path.at(-1);
        const input = nameField();
        const before = place(path)?.textContent;
        const t0 = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return settle(t0, () => labelOf(id) === text && shown(path, before));`, [target, text]);
    const history = (what) =>
      call(`const [path, what] = args;
        const id = path.at(-1);
        const label = labelOf(id);
        const before = place(path)?.textContent;
        const t0 = performance.now();
        t[what]();
        return settle(t0, () => labelOf(id) !== label && shown(path, before));`, [target, what]);
    await type("名");
    const camera = (how) =>
      call(`const [path, how] = args;
        const r = root().getBoundingClientRect();
        const b = place(path).getBoundingClientRect();
        const x = b.left + b.width / 2, y = b.top + b.height / 2;
        for (let i = 0; i < 60 && zoom() < 100; i++) {
          svg().dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: x, clientY: y, bubbles: true, cancelable: true }));
          await frame();
        }
        if (how === 'away') {
          // A drag of three canvas widths: the node leaves the screen.
          const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
          svg().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, isPrimary: true, clientX: cx, clientY: cy }));
          for (let i = 1; i <= 30; i++) {
            window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx - (3 * r.width * i) / 30, clientY: cy }));
            await frame();
          }
          window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx - 3 * r.width, clientY: cy }));
        }
        for (let i = 0; i < 10; i++) await frame();
        return zoom();`, [target, how]);
    const keys = {};
    const undo = [];
    const redo = [];
    for (const where of ["fitted", "at the node", "away"]) {
      if (where !== "fitted") await camera(where === "away" ? "away" : "near");
      const times = [];
      let label = "名";
      for (let i = 0; i < RUNS; i++) times.push(await type((label += "abcdefgh"[i])));
      keys[where] = stats(times);
      for (let i = 0; i < RUNS; i++) undo.push(await history("undo"));
      for (let i = 0; i < RUNS; i++) redo.push(await history("redo"));
      await call("document.querySelector('[data-testid=zoom-fit]').click(); for (let i = 0; i < 30; i++) await frame();");
    }
    out.keys = keys;
    out.undo = stats(undo);
    out.redo = stats(redo);

    // Pan and wheel zoom, fitted and at 100 % about the middle.
    out.gestures = await call(`const STEPS = 120;
      const r = root().getBoundingClientRect();
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      async function gesture(step) {
        const work = [], intervals = [];
        let last = await frame();
        for (let i = 0; i < STEPS; i++) {
          // Each step starts in a task of its own after the frame, as an input event does, so the
          // time until the page's work is done holds no painting of the frame before it.
          await turn();
          const t0 = performance.now();
          step(i);
          work.push(await settle(t0, () => true));
          const now = await frame();
          intervals.push(now - last);
          last = now;
        }
        return { step: stats(work), frame: stats(intervals) };
      }
      const pan = () => {
        svg().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, isPrimary: true, clientX: cx, clientY: cy }));
        return gesture((i) => {
          const a = (i / STEPS) * Math.PI * 2;
          window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx + 200 * Math.sin(a), clientY: cy + 120 * Math.sin(2 * a) }));
        }).finally(() => window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx, clientY: cy })));
      };
      const wheel = (deltaY) => svg().dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: cx, clientY: cy, bubbles: true, cancelable: true }));
      const out = {};
      out['pan fitted'] = await pan();
      out['zoom sweep'] = await gesture((i) => wheel(i < STEPS / 2 ? -100 : 100));
      document.querySelector('[data-testid=zoom-fit]').click();
      for (let i = 0; i < 30; i++) await frame();
      for (let i = 0; i < 60 && zoom() < 100; i++) { wheel(-100); await frame(); }
      for (let i = 0; i < 10; i++) await frame();
      out['pan at 100 %'] = await pan();
      return out;`);

    // Memory over 200 edits and 200 undos.
    await call("document.querySelector('[data-testid=zoom-fit]').click(); for (let i = 0; i < 30; i++) await frame();");
    await pause(3000);
    const memoryBefore = webProcessMb(desktop);
    // Short labels (a long one may be cut short on the canvas, where a further letter shows no change).
    for (let i = 0; i < 200; i++) await type("名" + "abcdef".slice(0, 1 + (i % 6)));
    for (let i = 0; i < 200; i++) await history("undo");
    await pause(3000);
    out.memoryBefore = memoryBefore;
    out.memoryEdits = webProcessMb(desktop);
    out.memoryGrowth = (100 * (out.memoryEdits - memoryBefore)) / memoryBefore;
    return out;
  } finally {
    await desktop.stop();
  }
}

const fmt = (v) => (v === undefined ? "" : v >= 100 ? v.toFixed(0) : v.toFixed(1));
const cell = (st) => (st ? `${fmt(st.p50)} / ${fmt(st.max)}` : "");

function rows(tree, r) {
  const out = [
    ["open → drawn (ms)", tree.openGoal ? `≤ ${tree.openGoal}` : "", r.open],
    ["select → panel (ms)", "≤ 50", r.select],
  ];
  for (const [where, st] of Object.entries(r.keys)) out.push([`keystroke, ${where} (ms)`, tree.strict ? "≤ 16" : "", st]);
  out.push(["undo (ms)", "≤ 50", r.undo], ["redo (ms)", "≤ 50", r.redo]);
  for (const [what, g] of Object.entries(r.gestures)) {
    out.push([`${what}: script/step (ms)`, "≤ 4", g.step], [`${what}: frame (ms)`, "max ≤ 50", g.frame]);
  }
  const mb = (v) => ({ p50: v, max: v });
  out.push(["memory after open (MB)", tree.strict ? "≤ 350" : "", mb(r.memoryOpen)]);
  out.push(["memory before edits (MB)", "", mb(r.memoryBefore)]);
  out.push(["memory after 200+200 (MB)", "", mb(r.memoryEdits)]);
  out.push(["growth over edits (%)", "≤ 10", mb(r.memoryGrowth)]);
  return out;
}

const bins = (process.env.EDITOR_BENCH_BINS ?? `this build=${process.env.TOVRA_BIN ?? join(ROOT, "build/bin/tovra")}`)
  .split(",")
  .map((b) => {
    const at = b.indexOf("=");
    return { label: b.slice(0, at), binary: resolve(b.slice(at + 1)) };
  });
const picked = process.env.EDITOR_BENCH_TREES?.split(",");
const trees = picked ? TREES.filter((t) => picked.some((p) => t.name === p || t.name.startsWith(`${p} `))) : TREES;

const results = new Map();
for (const tree of trees) {
  for (const { label, binary } of bins) {
    process.stderr.write(`editor bench: ${tree.name} with ${label}\n`);
    results.set(`${tree.name}|${label}`, await measureTree(binary, tree));
  }
}
// EDITOR_BENCH_DIALOG=0 leaves the cut-set dialog out (a run about the canvas alone).
const withDialog = process.env.EDITOR_BENCH_DIALOG !== "0";
const dialog = [];
for (const { label, binary } of withDialog ? bins : []) {
  process.stderr.write(`editor bench: the full cut-set dialog with ${label}\n`);
  dialog.push(await fullSetKeystrokes(binary, RUNS));
}

const W = [13, 31, 10];
const head = ["tree", "measure (median / worst)", "goal", ...bins.map((b) => b.label)];
const line = (cells) => cells.map((c, i) => String(c).padEnd(W[i] ?? 18)).join(" ").trimEnd();
console.log("the editor with large trees in the real window (page's own timings, medians and worst of ≥ 5)");
console.log(line(head));
for (const tree of trees) {
  const per = bins.map((b) => rows(tree, results.get(`${tree.name}|${b.label}`)));
  per[0].forEach(([what, goal], i) => console.log(line([tree.name, what, goal, ...per.map((p) => cell(p[i][2]))])));
}
if (withDialog) {
  console.log(line(["100000 sets", "first search keystroke (ms)", "≤ 100", ...dialog.map((d) => cell(d.first))]));
  console.log(line(["100000 sets", "later search keystrokes (ms)", "≤ 100", ...dialog.map((d) => cell(d.later))]));
}
