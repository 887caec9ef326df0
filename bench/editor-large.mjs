// The editor with large trees in the real window: starts the real `tovra --automation` under Xvfb
// through WebKitWebDriver (the harness of tests/e2e) with generated trees of 1000, 3000 and 10000
// nodes (every kind of gate and leaf) and the reference trees jbd9601 and edf9202 (tests/reference),
// one fresh program per tree, and times with the page's own clock:
// - open → first drawn frame (the canvas's top event painted), five opens;
// - select a node on the canvas (press and release on it) → its name in the properties panel;
// - a keystroke in the panel's 名称 field → the canvas shows the new label, with the camera fitted,
//   at 100 % on the node, and at 100 % far from it (the node off screen); and undo and redo of
//   those keystrokes. Each is timed until the label is shown and the page's work for it is done
//   (after at least two task turns, so the frame that draws it lies inside), and that time is told
//   apart into the page's rendering steps (style, layout and the software paint of the window:
//   each frame from its animation-frame callback to the first task after it, the bench's own timer
//   set in a callback that comes before the page's) and the rest, its
//   script (the input event with the store update and React's render and commit, and any task
//   before or after the frame, with whatever waiting for the processor there is on a loaded
//   machine). The goal of 16 ms speaks of the script; both are shown, and the input event's own
//   task (for undo and redo: the call's) on its own;
// - structural edits at 100 % on a gate: a child added (Enter on the selected gate), that addition
//   undone and redone, and the new child deleted (Delete), each until the canvas shows the change;
// - pan (a drag) and wheel zoom, one step a display frame, fitted and at 100 %: each step's script
//   (the time of the step's event handlers, which run at once), the time from the step until the
//   page is idle again (two task turns; a frame's style, layout and painting in between are counted
//   in it, and so are React's renders the step queued), and the frame intervals, including the
//   frames after the gesture ends until the canvas is drawn with the camera again (its root's
//   `data-drawing`), also shown on their own;
// - the results panel's tab 事件清单 clicked → the event table's rows drawn, once, and the web
//   process's memory before and after;
// - the web process's resident memory after the open, and after 200 edits and 200 undos;
// and, with a tree of 100000 minimal cut sets, each first search keystroke in a newly opened full
// cut-set dialog and the keystrokes after it (./fullsetDialog.mjs).
// Prints one table: per tree and measure the goal, the median and the worst of each program.
// EDITOR_BENCH_BINS="before=/path/to/tovra,after=build/bin/tovra" compares programs side by side
// in one run (default: this build's program); EDITOR_BENCH_TREES="10000,edf9202" picks trees;
// EDITOR_BENCH_PARTS="open,structure" picks measures (open, select, keys, structure, gestures,
// events, memory, dialog; the default is all of them).
// A benchmark, not a test: `node bench/editor-large.mjs` after `make build` (run by `make bench`).
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Desktop, ROOT } from "../tests/e2e/harness.mjs";
import { generatedDocument, referenceDocument } from "../tests/e2e/treeDocuments.mjs";
import { fullSetKeystrokes } from "./fullsetDialog.mjs";
import { residentUnder } from "./processMemory.mjs";

const RUNS = 5;
const PARTS = new Set((process.env.EDITOR_BENCH_PARTS ?? "open,select,keys,structure,gestures,events,memory,dialog").split(","));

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
  // The page's rendering steps from now on, each frame from its animation-frame callback to the
  // first task after it. Asked for before the action, so that its callback comes first in the
  // frame and its timer is the first task queued there (the web view runs timers before posted
  // messages, and timers in the order they were set): a task the page queues in the frame's
  // callbacks runs after that timer and counts as script, not as frame.
  function watchFrames() {
    const w = { frame: 0, at: null, live: true };
    w.taskRuns = () => {
      if (w.at !== null) w.frame += performance.now() - w.at;
      w.at = null;
    };
    const watch = () => {
      if (!w.live) return;
      w.at = performance.now();
      setTimeout(() => { w.taskRuns(); if (w.live) requestAnimationFrame(watch); }, 0);
    };
    requestAnimationFrame(watch);
    return w;
  }
  // settle() with the time of the frames that \`frames\` (watchFrames()) saw told apart.
  // \`task\`: the time of the action's own task (to the end of the call that started it).
  async function settleSplit(t0, task, frames, done) {
    try {
      for (let i = 0; ; i++) {
        await turn();
        frames.taskRuns();
        if (i >= 1 && done()) {
          const total = performance.now() - t0;
          return { total, script: total - frames.frame, frame: frames.frame, task };
        }
        if (performance.now() - t0 > 20000) throw new Error('no answer in 20 s');
      }
    } finally {
      frames.live = false;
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

/** The statistics of timings told apart by settleSplit: the whole time, its script, its frames and the action's own task. */
const split = (runs) => ({ ...Object.fromEntries(["total", "script", "frame", "task"].map((k) => [k, stats(runs.map((r) => r[k]))])) });

// The resident memory (MB) of the web process under the driver: the largest WebKitWebProcess
// among the driver's descendants.
function webProcessMb(desktop) {
  const driver = desktop.children.find((c) => c.spawnargs[0] === "WebKitWebDriver")?.pid;
  let mb = 0;
  for (const { name, mib } of residentUnder(driver)) if (name.startsWith("WebKitWebProces")) mb = Math.max(mb, mib);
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
    const opens = PARTS.has("open") ? RUNS : 1;
    for (let i = 0; i < opens; i++) {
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
    if (PARTS.has("open")) out.open = stats(open);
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
    const selects = PARTS.has("select") ? 2 * RUNS : 2;
    for (let i = 0; i < selects; i++) selectTimes.push(await select(targets[i % 2]));
    if (PARTS.has("select")) out.select = stats(selectTimes);
    const target = targets[(selects - 1) % 2];

    // Keystrokes at three camera positions; the label is made short first (not timed).
    const type = (text) =>
      call(`const [path, text] = args;
        const id = path.at(-1);
        const input = nameField();
        const before = place(path)?.textContent;
        const frames = watchFrames();
        const t0 = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return settleSplit(t0, performance.now() - t0, frames, () => labelOf(id) === text && shown(path, before));`, [target, text]);
    const history = (what) =>
      call(`const [path, what] = args;
        const id = path.at(-1);
        const label = labelOf(id);
        const before = place(path)?.textContent;
        const frames = watchFrames();
        const t0 = performance.now();
        t[what]();
        return settleSplit(t0, performance.now() - t0, frames, () => labelOf(id) !== label && shown(path, before));`, [target, what]);
    const camera = (path, how) =>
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
        return zoom();`, [path, how]);
    // A double click on a place centres the camera on it.
    const centre = (path) =>
      call(`const [path] = args;
        place(path).dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
        for (let i = 0; i < 40; i++) await frame();`, [path]);
    const fitted = () => call("document.querySelector('[data-testid=zoom-fit]').click(); for (let i = 0; i < 30; i++) await frame();");
    const keys = {};
    const undo = [];
    const redo = [];
    if (PARTS.has("keys")) await type("名");
    for (const where of PARTS.has("keys") ? ["fitted", "at the node", "away"] : []) {
      if (where !== "fitted") await camera(target, where === "away" ? "away" : "near");
      const times = [];
      let label = "名";
      for (let i = 0; i < RUNS; i++) times.push(await type((label += "abcdefgh"[i])));
      keys[where] = split(times);
      for (let i = 0; i < RUNS; i++) undo.push(await history("undo"));
      for (let i = 0; i < RUNS; i++) redo.push(await history("redo"));
      await fitted();
    }
    if (PARTS.has("keys")) {
      out.keys = keys;
      out.undo = split(undo);
      out.redo = split(redo);
    }

    // Structural edits at 100 % on a gate drawn near the middle of the fitted view, one whose new
    // child is drawn (past the places a tree draws in full, intermediate events are marks).
    if (PARTS.has("structure")) {
      // Gates drawn in view and not under a panel (the zoom keeps a place where it is), nearest
      // the middle first.
      const gatesInView = () => call(`const r = root().getBoundingClientRect();
        const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
        const nodes = t.activeDoc().project.tree.nodes;
        const found = [];
        for (const e of root().querySelectorAll('[data-testid^="node-"]')) {
          const path = e.getAttribute('data-testid').slice(5).split('/');
          if (path.length < 2 || nodes[path.at(-1)]?.kind !== 'intermediate') continue;
          const b = e.getBoundingClientRect();
          const x = b.left + b.width / 2, y = b.top + b.height / 2;
          if (!root().contains(document.elementFromPoint(x, y))) continue;
          found.push({ path, x, d: Math.hypot(x - cx, y - cy) });
        }
        return found.sort((a, b) => a.d - b.d);`);
      // At 100 % on the leftmost gate of the fitted view: the tree's first places in drawing order,
      // drawn in full even where a large tree draws its later intermediate events as marks.
      const fittedGates = await gatesInView();
      if (fittedGates.length === 0) throw new Error(`${tree.name}: no gate drawn at the fitted view`);
      const anchor = fittedGates.reduce((a, b) => (b.x < a.x ? b : a)).path;
      await camera(anchor, "near");
      await centre(anchor);
      const gates = (await gatesInView()).map((g) => g.path);
      // The gate's children now and the place of its last child; the key goes where a user's would.
      const EDIT = `const kids = () => t.activeDoc().project.tree.nodes[path.at(-1)].children;
        const lastPlace = () => place([...path, kids().at(-1)]);
        const key = (name) => { document.activeElement?.blur?.(); document.body.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true })); };`;
      const edit = (gate, what) =>
        call(`const [path, what] = args;
          ${EDIT}
          const n = kids().length;
          const t0 = performance.now();
          if (what === 'add') key('Enter');
          else if (what === 'delete') key('Delete');
          else t[what]();
          const grows = what === 'add' || what === 'redo';
          return settle(t0, () => kids().length === n + (grows ? 1 : -1) && (grows ? !!lastPlace() : true));`, [gate, what]);
      const atGate = async (gate) => {
        // Centred on the gate, back at 100 % on the anchor first when it is not drawn (an addition
        // may have moved the camera to the new child).
        if (!(await call(`return !!place(args[0]);`, [gate]))) {
          await fitted();
          await camera(anchor, "near");
          await centre(anchor);
        }
        await centre(gate);
        await select(gate);
      };
      // A basic event added once through the gate's menu: Enter then adds basic events, which are
      // drawn wherever their gate is.
      if (gates.length > 0) {
        await atGate(gates[0]);
        await call(`const [path] = args;
          const b = place(path).getBoundingClientRect();
          place(path).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: b.left + b.width / 2, clientY: b.top + b.height / 2 }));
          for (let i = 0; i < 10 && !document.querySelector('[data-testid=menu-row-basic]'); i++) await frame();
          document.querySelector('[data-testid=menu-row-basic]').click();
          for (let i = 0; i < 10; i++) await frame();
          t.undo();
          for (let i = 0; i < 10; i++) await frame();`, [gates[0]]);
      }
      let gate = null;
      for (const g of gates.slice(0, 5)) {
        await atGate(g);
        const drawn = await call(`const [path] = args;
          ${EDIT}
          key('Enter');
          for (let i = 0; i < 120 && !lastPlace(); i++) await frame();
          const ok = !!lastPlace();
          t.undo();
          for (let i = 0; i < 10; i++) await frame();
          return ok;`, [g]);
        if (drawn) {
          gate = g;
          break;
        }
      }
      if (!gate) process.stderr.write(`editor bench: ${tree.name}: no gate in view whose new child is drawn\n`);
      const added = [];
      const undone = [];
      const redone = [];
      const deleted = [];
      for (let i = 0; gate && i < RUNS; i++) {
        await atGate(gate);
        added.push(await edit(gate, "add"));
        undone.push(await edit(gate, "undo"));
        redone.push(await edit(gate, "redo"));
        // The new child selected, as after its addition.
        await select([...gate, await call(`const [path] = args; return t.activeDoc().project.tree.nodes[path.at(-1)].children.at(-1);`, [gate])]);
        deleted.push(await edit(gate, "delete"));
      }
      if (gate) out.structure = { "add a child": stats(added), "undo the addition": stats(undone), "redo the addition": stats(redone), "delete the child": stats(deleted) };
      await fitted();
    }

    // Pan and wheel zoom, fitted and at 100 % about the middle.
    if (PARTS.has("gestures")) out.gestures = await call(`const STEPS = 120;
      const r = root().getBoundingClientRect();
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      // The steps, then the end of the gesture (\`end\`) and the frames until the canvas is drawn
      // with the camera again and two more: the redraw at the end is a frame of the gesture too.
      async function gesture(step, end = () => {}) {
        const script = [], work = [], intervals = [], ending = [];
        let last = await frame();
        for (let i = 0; i < STEPS; i++) {
          // Each step starts in a task of its own after the frame, as an input event does, so the
          // time until the page's work is done holds no painting of the frame before it.
          await turn();
          const t0 = performance.now();
          step(i);
          script.push(performance.now() - t0);
          work.push(await settle(t0, () => true));
          const now = await frame();
          intervals.push(now - last);
          last = now;
        }
        await turn();
        end();
        for (let after = 0, i = 0; after < 3 && i < 600; i++) {
          const now = await frame();
          ending.push(now - last);
          last = now;
          if (root().dataset.drawing !== 'live') after++;
        }
        return { script: stats(script), step: stats(work), frame: stats([...intervals, ...ending]), end: stats(ending) };
      }
      const pan = () => {
        svg().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, isPrimary: true, clientX: cx, clientY: cy }));
        const up = () => window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx, clientY: cy }));
        return gesture((i) => {
          const a = (i / STEPS) * Math.PI * 2;
          window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerId: 1, isPrimary: true, clientX: cx + 200 * Math.sin(a), clientY: cy + 120 * Math.sin(2 * a) }));
        }, up).catch((e) => { up(); throw e; });
      };
      const wheel = (deltaY) => svg().dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: cx, clientY: cy, bubbles: true, cancelable: true }));
      const out = {};
      out['pan fitted'] = await pan();
      out['zoom sweep'] = await gesture((i) => wheel(i < STEPS / 2 ? -100 : 100));
      document.querySelector('[data-testid=zoom-fit]').click();
      for (let i = 0; i < 30; i++) await frame();
      for (let i = 0; i < 60 && zoom() < 100; i++) { wheel(-100); await frame(); }
      for (let i = 0; i < 600 && root().dataset.drawing === 'live'; i++) await frame();
      for (let i = 0; i < 10; i++) await frame();
      out['pan at 100 %'] = await pan();
      return out;`);

    // The results panel's event table: the tab clicked → its rows drawn, and the memory after.
    if (PARTS.has("events")) {
      await pause(2000);
      out.memoryBeforeEvents = webProcessMb(desktop);
      out.events = await call(`const t0 = performance.now();
        document.querySelector('[data-testid=results-tab-events]').click();
        for (;;) {
          await frame();
          if (document.querySelector('[data-testid^="evrow-"]')) break;
          if (performance.now() - t0 > 120000) throw new Error('no event table in 120 s');
        }
        await new Promise((r) => setTimeout(r, 0));
        return stats([performance.now() - t0]);`);
      await pause(3000);
      out.memoryEvents = webProcessMb(desktop);
      await call("document.querySelector('[data-testid=results-tab-overview]').click(); await frame();");
      await pause(2000);
    }

    // Memory over 200 edits and 200 undos.
    if (!PARTS.has("memory")) return out;
    await fitted();
    await select(target);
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

/** The table's rows of one tree and program: the measures taken (EDITOR_BENCH_PARTS). */
function rows(tree, r) {
  const out = [];
  if (PARTS.has("open")) out.push(["open → drawn (ms)", tree.openGoal ? `≤ ${tree.openGoal}` : "", r.open]);
  if (PARTS.has("select")) out.push(["select → panel (ms)", "≤ 50", r.select]);
  if (PARTS.has("keys")) {
    for (const [where, st] of Object.entries(r.keys)) {
      out.push([`keystroke, ${where}: script (ms)`, tree.strict ? "≤ 16" : "", st.script]);
      out.push([`keystroke, ${where}: its input task (ms)`, "", st.task]);
      out.push([`keystroke, ${where}: frames (ms)`, "", st.frame], [`keystroke, ${where}: until drawn (ms)`, "", st.total]);
    }
    for (const what of ["undo", "redo"]) {
      out.push([`${what}: until drawn (ms)`, "≤ 50", r[what].total], [`${what}: script (ms)`, "", r[what].script], [`${what}: frames (ms)`, "", r[what].frame]);
    }
  }
  if (PARTS.has("structure")) {
    for (const [what, st] of Object.entries(r.structure ?? {})) out.push([`${what} (ms)`, what.startsWith("undo") || what.startsWith("redo") ? "≤ 50" : "", st]);
  }
  if (PARTS.has("gestures")) {
    for (const [what, g] of Object.entries(r.gestures)) {
      out.push([`${what}: script/step (ms)`, "≤ 4", g.script], [`${what}: step → idle (ms)`, "", g.step], [`${what}: frame (ms)`, "max ≤ 50", g.frame]);
      if (g.end) out.push([`${what}: frames at its end (ms)`, "max ≤ 50", g.end]);
    }
  }
  const mb = (v) => ({ p50: v, max: v });
  out.push(["memory after open (MB)", tree.strict ? "≤ 350" : "", mb(r.memoryOpen)]);
  if (PARTS.has("events")) {
    out.push(["event tab → rows drawn (ms)", "≤ 100", r.events]);
    out.push(["memory before event tab (MB)", "", mb(r.memoryBeforeEvents)]);
    out.push(["memory with event tab (MB)", "", mb(r.memoryEvents)]);
  }
  if (PARTS.has("memory")) {
    out.push(["memory before edits (MB)", "", mb(r.memoryBefore)]);
    out.push(["memory after 200+200 (MB)", "", mb(r.memoryEdits)]);
    out.push(["growth over edits (%)", "≤ 10", mb(r.memoryGrowth)]);
  }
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
const dialog = [];
for (const { label, binary } of PARTS.has("dialog") ? bins : []) {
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
if (PARTS.has("dialog")) {
  console.log(line(["100000 sets", "first search keystroke (ms)", "≤ 100", ...dialog.map((d) => cell(d.first))]));
  console.log(line(["100000 sets", "later search keystrokes (ms)", "≤ 100", ...dialog.map((d) => cell(d.later))]));
}
