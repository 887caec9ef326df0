// End-to-end: the canvas in the real program. At start the window shows the tree of a new project;
// wheel zoom stays within 20 % and 250 %; a screenshot of the start page is kept under
// tests/artifacts/. Run with `node --test tests/e2e/canvas.test.mjs` after `make build`.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, ROOT } from "./harness.mjs";

const ARTIFACTS = join(ROOT, "tests/artifacts");

let desktop;
let s;

before(async () => {
  desktop = await new Desktop().start();
  s = await desktop.session();
  await s.waitForPage();
  await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"node-T\"]');"), 20000, "the canvas");
});

after(async () => {
  await desktop?.stop();
});

// Under Xvfb without compositing the web view answers a screenshot only with its next painted
// frame, and a still page paints none: keep a one-pixel, nearly invisible element repainting
// while the screenshot is taken.
async function screenshot() {
  await s.execute(`
    const e = document.createElement('div');
    e.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
    document.body.appendChild(e);
    let n = 0;
    const t = setInterval(() => {
      e.style.opacity = n++ % 2 ? '0.01' : '0.02';
      if (n > 200) { clearInterval(t); e.remove(); }
    }, 16);
    return true;`);
  return s.request("GET", `${s.path}/screenshot`);
}

const zoomLevel = () => s.execute("return document.querySelector('[data-testid=\"zoom-level\"]').textContent;");

test("the start page shows the tree of a new project", async () => {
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
  assert.ok(drawn.width > 500 && drawn.height > 300, `canvas size ${drawn.width}×${drawn.height}`);
  assert.equal(drawn.nodeId, "T");
  assert.match(drawn.label, /顶事件/);
  assert.equal(drawn.symbol, true);
  // Fitted on its first size: a single box is shown at the largest fit zoom.
  assert.equal(await zoomLevel(), "130%");

  const png = await screenshot();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(join(ARTIFACTS, "canvas-start.png"), Buffer.from(png, "base64"));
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
