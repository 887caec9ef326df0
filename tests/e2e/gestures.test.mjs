// End-to-end: building and rearranging a tree on the canvas of the real window with the pointer
// (WebDriver actions) and keys sent through X (so GTK sees them first, as with a real keyboard):
// Enter, Tab, the node menu, Delete and undo, a marquee, linking by wire and a free-layout drag
// that lands on the grid. Secondary clicks go through X (xdotool). Pictures are kept under
// tests/artifacts/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { Desktop } from "./harness.mjs";

// Keys and secondary clicks go through X: without the helpers the scenario cannot run.
const SKIP = !process.env.TOVRA_XKEY ? "no X key helper" : spawnSync("sh", ["-c", "command -v xdotool"]).status !== 0 ? "no xdotool" : false;

let desktop;
let s;

before(async () => {
  desktop = await new Desktop().start();
  s = await desktop.session();
  await s.waitForTestHooks();
  await s.openBlankTab();
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"node-T\"]');"), 20000, "the canvas");
});

after(async () => {
  await desktop?.stop();
});

const doc = () => s.execute("const d = window.__tovraTest.activeDoc(); return { ids: Object.keys(d.project.tree.nodes).sort(), selected: d.selectedPaths.map((p) => p.join('/')), children: d.project.tree.nodes.T.children, layout: d.project.layout };");
const centre = (css) => s.execute(`const b = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`, [css]);
const node = (path) => `[data-testid="node-${path}"]`;
// After a key or a click the view may glide to a new node (250 ms): wait until it rests.
const settle = () => new Promise((res) => setTimeout(res, 450));
const frames = () => s.executeAsync("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");

/** Pointer actions in viewport pixels: [["move", x, y] | ["down", button] | ["up", button] | ["pause", ms]]. */
async function pointer(steps, keys = []) {
  const actions = steps.map((st) =>
    st[0] === "move"
      ? { type: "pointerMove", x: st[1], y: st[2], duration: st[3] ?? 0, origin: "viewport" }
      : st[0] === "pause"
        ? { type: "pause", duration: st[1] }
        : { type: st[0] === "down" ? "pointerDown" : "pointerUp", button: st[1] ?? 0 },
  );
  const sources = [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }];
  if (keys.length) {
    const down = keys.map((k) => ({ type: "keyDown", value: k }));
    const up = keys.map((k) => ({ type: "keyUp", value: k }));
    const pad = Array.from({ length: Math.max(0, actions.length - 2) }, () => ({ type: "pause", duration: 0 }));
    sources.push({ type: "key", id: "keys", actions: [...down, ...pad, ...up] });
  }
  await s.request("POST", `${s.path}/actions`, { actions: sources });
  await s.request("DELETE", `${s.path}/actions`);
}

async function key(name) {
  const r = await desktop.exec(process.env.TOVRA_XKEY, [name, "640", "560"]);
  assert.equal(r.code, 0, r.stderr);
  await settle();
}

const rootRect = () => s.execute("const b = document.querySelector('[data-testid=\"canvas-root\"]').getBoundingClientRect(); return { left: Math.round(b.left), top: Math.round(b.top), right: Math.round(b.right), bottom: Math.round(b.bottom) };");

const click = async (css) => {
  const c = await centre(css);
  await pointer([["move", c.x, c.y], ["down", 0], ["up", 0]]);
  await settle();
};

// A secondary click through X, as a mouse gives it: the driver's own secondary click leaves the
// page's pointer thinking the button is still held. The page's offset in the window is measured
// once from where a pointer move lands.
let pageOffset = null;
async function xRightClick(css) {
  const xdo = (args) => desktop.exec("xdotool", args);
  const wid = (await xdo(["search", "--onlyvisible", "--class", "tovra"])).stdout.trim().split("\n")[0];
  if (pageOffset === null) {
    await s.execute("window.__moved = null; window.addEventListener('pointermove', (e) => (window.__moved = [e.clientX, e.clientY]), { once: true });");
    await xdo(["mousemove", "--window", wid, "300", "300"]);
    await s.waitFor(() => s.execute("return window.__moved !== null;"), 5000, "a pointer move");
    const [mx, my] = await s.execute("return window.__moved;");
    pageOffset = { x: 300 - mx, y: 300 - my };
  }
  const c = await centre(css);
  await xdo(["mousemove", "--window", wid, String(c.x + pageOffset.x), String(c.y + pageOffset.y)]);
  await xdo(["click", "3"]);
  await settle();
}

test("builds a tree with clicks, Enter, Tab, the node menu, Delete and undo", { skip: SKIP }, async () => {
  await click(node("T"));
  assert.deepEqual((await doc()).selected, ["T"]);
  await key("Return");
  let d = await doc();
  assert.equal(d.children.length, 1, "Enter adds a child of the top event");
  const first = d.children[0];
  assert.deepEqual(d.selected, [`T/${first}`]);
  await key("Tab");
  d = await doc();
  assert.equal(d.children.length, 2, "Tab adds a sibling");

  // The node menu of the top event adds a basic event, which is selected.
  await xRightClick(node("T"));
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"node-menu\"]');"), 5000, "the node menu");
  await click('[data-testid="menu-row-basic"]');
  d = await doc();
  assert.equal(d.children.length, 3);
  const basic = d.children[2];
  assert.deepEqual(d.selected, [`T/${basic}`]);
  await desktop.screenshot("gestures-built");

  await key("Delete");
  d = await doc();
  assert.equal(d.children.length, 2, "Delete removes the selected event");
  await s.execute("window.__tovraTest.undo();");
  d = await doc();
  assert.equal(d.children.length, 3, "undo brings it back");
});

test("a Ctrl-drag selects the nodes in the marquee", { skip: SKIP }, async () => {
  await key("f"); // fit: the whole tree in view
  const d = await doc();
  const [a, b] = d.children;
  const pa = await centre(node(`T/${a}`));
  const pb = await centre(node(`T/${b}`));
  const r = await rootRect();
  await pointer(
    [
      ["move", Math.max(r.left + 4, Math.min(pa.x, pb.x) - 70), pa.y - 40],
      ["down", 0],
      ["move", Math.max(pa.x, pb.x) + 70, pa.y + 40, 200],
      ["up", 0],
    ],
    ["\uE009"],
  );
  await frames();
  assert.deepEqual((await doc()).selected.sort(), [`T/${a}`, `T/${b}`].sort(), JSON.stringify({ pa, pb, r, d }));
});

test("a wire from a gate's port references a node under it", { skip: SKIP }, async () => {
  const d = await doc();
  const [g1, g2, basic] = d.children;
  await key("f");
  // Hover the first gate so its connect port shows, then drag the wire onto the basic event.
  const pg = await centre(node(`T/${g1}`));
  await pointer([["move", pg.x, pg.y]]);
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"connect-port\"]');"), 5000, "the connect port");
  const port = await centre('[data-testid="connect-port"]');
  const target = await centre(node(`T/${basic}`));
  await pointer([["move", port.x, port.y, 100], ["down", 0], ["move", target.x, target.y, 300], ["up", 0]]);
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"wire-action-menu\"]');"), 5000, "the wire menu");
  await click('[data-testid="wire-action-link"]');
  const after = await s.execute("return window.__tovraTest.activeDoc().project.tree.nodes[arguments[0]].children;", [g1]);
  assert.ok(after.includes(basic), `the gate's children ${after}`);
  void g2;
});

test("in the free layout a dragged node snaps and lands on the grid", { skip: SKIP }, async () => {
  const d = await doc();
  const [, g2] = d.children;
  // The cursor over a node's shape: the pointer in the other layouts, "grab" in the free one.
  const cursor = () => s.execute("return getComputedStyle(document.querySelector(arguments[0]).firstElementChild).cursor;", [node(`T/${g2}`)]);
  assert.equal(await cursor(), "pointer");
  await s.execute("window.__tovraTest.setLayoutMode('free');");
  await frames();
  assert.equal(await cursor(), "grab");
  const from = await centre(node(`T/${g2}`));
  await pointer([["move", from.x, from.y], ["down", 0], ["move", from.x + 37, from.y + 23, 300], ["up", 0]]);
  await frames();
  const pos = (await doc()).layout[`T/${g2}`];
  assert.ok(pos, "the dragged place is stored");
  assert.equal(pos.x % 20, 0, `x ${pos.x} on the grid`);
  assert.equal(pos.y % 20, 0, `y ${pos.y} on the grid`);
  await desktop.screenshot("gestures-free-drag");
});

test("the node menu and its gate submenu stay inside the canvas beside its right edge", { skip: SKIP }, async () => {
  // Pan the top event to 40 px from the canvas's right edge, then open its menu and the gate submenu.
  const r = await rootRect();
  const t = await centre(node("T"));
  const from = { x: r.left + 30, y: r.bottom - 30 };
  await pointer([["move", from.x, from.y], ["down", 0], ["move", from.x + (r.right - 40 - t.x), from.y + (r.top + 140 - t.y), 200], ["up", 0]]);
  await settle();
  await xRightClick(node("T"));
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"node-menu\"]');"), 5000, "the node menu");
  const row = await centre('[data-testid="menu-add-gate"]');
  await pointer([["move", row.x, row.y]]);
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"gate-submenu\"]');"), 5000, "the gate submenu");
  await frames();
  const boxes = await s.execute(
    "return ['node-menu', 'gate-submenu'].map((id) => { const b = document.querySelector(`[data-testid=\"${id}\"]`).getBoundingClientRect(); return { id, left: b.left, top: b.top, right: b.right, bottom: b.bottom }; });",
  );
  const canvas = await rootRect();
  for (const b of boxes) {
    assert.ok(b.left >= canvas.left && b.right <= canvas.right && b.top >= canvas.top && b.bottom <= canvas.bottom, `${b.id} ${JSON.stringify(b)} lies inside the canvas ${JSON.stringify(canvas)}`);
  }
  await desktop.screenshot("gestures-menu-at-right-edge");
  await key("Escape");
});
