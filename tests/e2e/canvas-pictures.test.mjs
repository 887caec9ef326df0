// End-to-end: the canvas draws the same pictures, pixel for pixel, as the kept ones in
// tests/e2e/canvas-pictures/. Each built-in template and a few reference trees (tests/reference,
// converted to documents: static gates with a vote, every dynamic gate, a tree of 6000 drawn
// places) are opened in the real window; the camera is moved by wheel steps and drags as a user
// moves it, to zooms where every text of the drawing is at least 6 pixels high (the smallest is
// 9 px at 100 %), and the canvas's part of the X screen is compared with the kept picture.
// A differing picture is kept under tests/artifacts/ with a copy marking the differing pixels in
// red. TOVRA_UPDATE_PICTURES=1 writes the kept pictures anew (after a wanted change of the drawing).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop, keepArtifact } from "./harness.mjs";
import { crop, decodePng, difference, encodePng } from "./png.mjs";
import { referenceDocument } from "./treeDocuments.mjs";

const KEPT = join(import.meta.dirname, "canvas-pictures");
const UPDATE = process.env.TOVRA_UPDATE_PICTURES === "1";

// A view: `out` wheel steps out about the canvas's middle (down to the 20 % floor from any fit),
// then an optional drag by `pan` pixels, then `in` wheel steps in about the point at `at`: fractions
// of the width and height of the drawn part of the tree (its nodes' boxes within the canvas). The zoom is then 20 % × 1.1^in, at most 250 %:
// 14 steps 76 %, 17 steps 101 %, 21 steps 148 %, 27 steps 250 %.
const TEMPLATE_VIEWS = [
  { name: "76", in: 14, at: [0.5, 0.25] },
  { name: "148", in: 21, at: [0.5, 0.5] },
];
const TREES = [
  // Votes, shared events, 145 nodes.
  { file: "static/aralia_baobab1.json", views: [{ name: "76", in: 14, at: [0.5, 0.2] }, { name: "101-left", in: 17, at: [0.2, 0.6] }] },
  // 893 nodes drawn at 6036 places: the middle and, a drag away, deep in the tree.
  {
    file: "static/aralia_edf9202.json",
    views: [
      { name: "76", in: 14, at: [0.5, 0.5] },
      { name: "101-dragged", in: 17, pan: [-300, -250], at: [0.5, 0.5] },
      { name: "250", in: 27, at: [0.4, 0.4] },
    ],
  },
  // Spare and vote gates.
  { file: "galileo/dft_hecs.json", views: [{ name: "101", in: 17, at: [0.5, 0.4] }] },
  // Priority-and and sequence gates.
  { file: "galileo/dft_seq5.json", views: [{ name: "101", in: 17, at: [0.5, 0.4] }] },
  // Functional dependency with its trigger, spare gates.
  { file: "galileo/dft_fdep4.json", views: [{ name: "148", in: 21, at: [0.5, 0.4] }] },
];

describe("the canvas's pictures", { timeout: 600000, skip: !process.env.TOVRA_XSHOT && "the X picture helper is not built" }, () => {
  let desktop;
  let s;
  // Where the page's top left corner lies on the X screen.
  let origin;
  const failures = [];

  const screen = async () => {
    const file = join(desktop.home, "screen.png");
    const r = await desktop.exec(process.env.TOVRA_XSHOT, [file], { timeoutMs: 20000 });
    if (r.code !== 0) throw new Error(`the X picture helper failed: ${r.stderr}`);
    return decodePng(readFileSync(file));
  };

  // The canvas's drawing as painted: the X screen's part under the canvas, taken once two
  // pictures in a row agree (the paint has reached the screen).
  const canvasPicture = async () => {
    const rect = await s.execute(`const r = document.querySelector('[data-testid=canvas-root]').getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
    const at = { ...rect, x: rect.x + origin.x, y: rect.y + origin.y };
    let last = null;
    for (let i = 0; i < 20; i++) {
      await s.call("for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));");
      const now = crop(await screen(), at);
      if (last && !difference(last, now)) return now;
      last = now;
    }
    throw new Error("the canvas's picture did not settle");
  };

  // Moves the camera as a user does: wheel steps and a drag on the drawing.
  const moveCamera = (view) =>
    s.call(
      `const [view] = args;
      const root = document.querySelector('[data-testid=canvas-root]');
      const svg = root.querySelector('svg');
      const r = root.getBoundingClientRect();
      const wheel = (deltaY, x, y, times) => {
        for (let i = 0; i < times; i++) svg.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: x, clientY: y, bubbles: true, cancelable: true }));
      };
      const frames = async (n) => { for (let i = 0; i < n; i++) await new Promise((res) => requestAnimationFrame(res)); };
      // Wheel steps and a drag are shown as a transform of the drawing until the camera rests:
      // waits until the canvas says its drawing is made with the camera again.
      const drawn = async () => {
        const start = performance.now();
        while (root.dataset.drawing !== 'exact') {
          if (performance.now() - start > 10000) throw new Error('the canvas was not drawn with its camera');
          await frames(1);
        }
        await frames(2);
      };
      const cx = r.left + r.width / 2;
      const cy = r.top + r.height / 2;
      wheel(100, cx, cy, 40);
      await drawn();
      if (view.pan) {
        svg.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, clientX: cx, clientY: cy }));
        for (let i = 1; i <= 10; i++) {
          window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerId: 1, clientX: cx + (view.pan[0] * i) / 10, clientY: cy + (view.pan[1] * i) / 10 }));
          await frames(1);
        }
        window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1, clientX: cx + view.pan[0], clientY: cy + view.pan[1] }));
        await drawn();
      }
      // The drawn part of the tree at 20 %: its nodes' boxes within the canvas.
      let box = null;
      for (const e of root.querySelectorAll('[data-testid^="node-"]')) {
        const b = e.getBoundingClientRect();
        const x0 = Math.max(b.left, r.left), y0 = Math.max(b.top, r.top);
        const x1 = Math.min(b.right, r.right), y1 = Math.min(b.bottom, r.bottom);
        if (x1 <= x0 || y1 <= y0) continue;
        box = box ? { x0: Math.min(box.x0, x0), y0: Math.min(box.y0, y0), x1: Math.max(box.x1, x1), y1: Math.max(box.y1, y1) } : { x0, y0, x1, y1 };
      }
      if (!box) throw new Error('no node drawn at 20 %');
      wheel(-100, box.x0 + (box.x1 - box.x0) * view.at[0], box.y0 + (box.y1 - box.y0) * view.at[1], view.in);
      await drawn();
      return root.querySelector('[data-testid=zoom-level]').textContent;`,
      [view],
    );

  const compare = async (name, view) => {
    const zoom = await moveCamera(view);
    const picture = await canvasPicture();
    const file = join(KEPT, `${name}.png`);
    if (UPDATE) {
      writeFileSync(file, encodePng(picture));
      return;
    }
    if (!existsSync(file)) {
      failures.push(`${name}: no kept picture (write them with TOVRA_UPDATE_PICTURES=1)`);
      return;
    }
    const diff = difference(decodePng(readFileSync(file)), picture);
    if (diff) {
      keepArtifact(`canvas-${name}.png`, encodePng(picture));
      keepArtifact(`canvas-${name}-diff.png`, encodePng(diff.image));
      failures.push(`${name} at ${zoom}: ${diff.size ? `size ${picture.width}×${picture.height}` : `${diff.pixels} pixels differ`}`);
    }
  };

  // Opens a tab and waits for its canvas as the document opened it: the new tab active, its top
  // event drawn and the zoom staying put.
  const openTab = async (open) => {
    const before = await s.execute("return window.__tovraTest.documents().activeId;");
    await open();
    await s.waitFor(
      () =>
        s.call(`const t = window.__tovraTest;
          if (t.documents().activeId === args[0]) return false;
          const top = t.activeDoc().project.tree.topEventId;
          const root = document.querySelector('[data-testid=canvas-root]');
          if (!root || !root.querySelector('[data-testid="node-' + top + '"]')) return false;
          const zoom = () => root.querySelector('[data-testid=zoom-level]')?.textContent;
          const before = zoom();
          for (let i = 0; i < 10; i++) await new Promise((r) => requestAnimationFrame(r));
          return before !== undefined && before === zoom();`, [before]),
      60000,
      "the new tab's canvas",
    );
  };

  before(async () => {
    if (UPDATE) {
      rmSync(KEPT, { recursive: true, force: true });
      mkdirSync(KEPT, { recursive: true });
    }
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
    await s.request("POST", `${s.path}/timeouts`, { script: 120000 });
    // The X pointer rests outside the window, so no node is drawn hovered; the key is a lone Shift.
    if (process.env.TOVRA_XKEY) await desktop.exec(process.env.TOVRA_XKEY, ["Shift_L", "1279", "799"]);
    // The page's origin on the screen: the first pixel of a page-filling colour.
    const MARK = [253, 1, 254];
    await s.call(`const d = document.createElement('div');
      d.id = 'screen-mark';
      d.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:rgb(${MARK})';
      document.body.appendChild(d);
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));`);
    await s.waitFor(async () => {
      const { width, data } = await screen();
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] === MARK[0] && data[i + 1] === MARK[1] && data[i + 2] === MARK[2]) {
          origin = { x: (i / 4) % width, y: Math.floor(i / 4 / width) };
          return true;
        }
      }
      return false;
    }, 20000, "the page on the screen");
    // Only the drawing is compared: the zoom buttons over it are hidden.
    await s.execute(`document.getElementById('screen-mark').remove();
      const st = document.createElement('style');
      st.textContent = '[data-testid=canvas-root] > :not(svg) { visibility: hidden !important; }';
      document.head.appendChild(st);`);
  });

  after(async () => {
    await desktop?.stop();
  });

  it("draws every template as before", async () => {
    const templates = await s.execute("return window.__tovraTest.templateList().map((t) => t.id);");
    assert.ok(templates.length >= 4, `templates: ${templates}`);
    for (const id of templates) {
      await openTab(() => s.execute("window.__tovraTest.newFromTemplate(arguments[0]);", [id]));
      for (const view of TEMPLATE_VIEWS) await compare(`template-${id}-${view.name}`, view);
    }
    assert.deepEqual(failures.splice(0), []);
  });

  it("draws the reference trees as before", async () => {
    for (const { file, views } of TREES) {
      const name = file.replace(/^.*\//, "").replace(/\.json$/, "");
      await openTab(() => s.openDocumentFile(`${name}.tov`, referenceDocument(file)));
      for (const view of views) await compare(`${name}-${view.name}`, view);
    }
    assert.deepEqual(failures.splice(0), []);
  });
});
