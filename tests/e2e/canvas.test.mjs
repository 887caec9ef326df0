// End-to-end: the canvas in the real program. A new project from the home page shows its tree;
// wheel zoom stays within 20 % and 250 %; a picture of the start page is kept under
// tests/artifacts/ (when the picture helper is built, as under CTest).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { Desktop } from "./harness.mjs";

let desktop;
let s;

before(async () => {
  desktop = await new Desktop().start();
  s = await desktop.session();
  await s.openBlankTab();
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"node-T\"]');"), 20000, "the canvas");
});

after(async () => {
  await desktop?.stop();
});

const zoomLevel = () => s.execute("return document.querySelector('[data-testid=\"zoom-level\"]').textContent;");

test("a new project shows its tree", async () => {
  const drawn = await s.execute(`
    const root = document.querySelector('[data-testid="canvas-root"]');
    const node = document.querySelector('[data-testid="node-T"]');
    const r = root.getBoundingClientRect();
    return {
      root: !!root,
      width: r.width,
      height: r.height,
      nodeId: node && node.getAttribute('data-node-id'),
      label: node && node.textContent,
      symbol: !!document.querySelector('[data-testid="gate-sym-T"]'),
    };`);
  assert.equal(drawn.root, true);
  assert.ok(drawn.width > 400 && drawn.height > 300, `canvas size ${drawn.width}×${drawn.height}`);
  assert.equal(drawn.nodeId, "T");
  assert.match(drawn.label, /顶事件/);
  assert.equal(drawn.symbol, true);
  // Fitted on its first size: a single box is shown at the largest fit zoom.
  assert.equal(await zoomLevel(), "130%");

  await desktop.screenshot("canvas-start");
});

test("wheel zoom stays within 20 % and 250 %", async () => {
  const wheel = (deltaY, times) =>
    s.execute(
      `const root = document.querySelector('[data-testid="canvas-root"]');
       const r = root.getBoundingClientRect();
       let consumed = 0;
       for (let i = 0; i < arguments[1]; i++) {
         const e = new WheelEvent('wheel', { deltaY: arguments[0], clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true });
         root.querySelector('svg').dispatchEvent(e);
         if (e.defaultPrevented) consumed++;
       }
       return consumed;`,
      [deltaY, times],
    );
  assert.equal(await wheel(-100, 60), 60); // every wheel event is consumed: the page does not scroll
  await s.waitFor(async () => (await zoomLevel()) === "250%", 5000, "250 %");
  await wheel(100, 120);
  await s.waitFor(async () => (await zoomLevel()) === "20%", 5000, "20 %");
  const scrolled = await s.execute("return [window.scrollX, window.scrollY];");
  assert.deepEqual(scrolled, [0, 0]);
});
