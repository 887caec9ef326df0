// Frame-time benchmark page of the canvas: a random tree (1000 nodes, or as asked) drawn by the
// real canvas view, panned and wheel-zoomed one step per display frame. `window.__bench.run()`
// answers the frame intervals and the time each camera step takes to reach the page. Built and
// driven by bench/canvas-frames.mjs; never part of the program.
import "../styles.css";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { canvasProps } from "../editor/canvasTestProps";
import { CanvasView } from "../editor/CanvasView";
import { randomProject } from "../picture/testFixtures";
import { gesture, nextFrame } from "./frameStats";

// `?layout=free` draws the tree in the free layout, where nodes are dragged; `?nodes=N` sets the
// random tree's size (1000 by default).
const layout = new URLSearchParams(location.search).get("layout");
const size = Number(new URLSearchParams(location.search).get("nodes") ?? 1000);
// Errors of the page, read by the driver when a run fails.
const errors: string[] = [];
window.addEventListener("error", (e) => errors.push(String(e.message)));
(window as unknown as { __benchErrors: string[] }).__benchErrors = errors;
const project = layout === "free" ? { ...randomProject(size, 7), layoutMode: "free" as const } : randomProject(size, 7);

createRoot(document.getElementById("root")!).render(<CanvasView {...canvasProps(project, { docId: "bench" })} />);

const STEPS = Number(new URLSearchParams(location.search).get("steps") ?? 120);

async function run(strip: string[] = []) {
  const root = document.querySelector('[data-testid="canvas-root"]') as HTMLElement;
  // Experiments: take parts out of the drawing to see what the frames cost.
  if (strip.includes("filter")) root.querySelectorAll("[filter]").forEach((e) => e.removeAttribute("filter"));
  if (strip.includes("fo")) root.querySelectorAll("foreignObject").forEach((e) => e.remove());
  if (strip.includes("text")) root.querySelectorAll("svg text").forEach((e) => e.remove());
  if (strip.includes("nodes")) root.querySelectorAll('[data-testid^="node-"]').forEach((e) => e.remove());
  if (strip.includes("symbols")) root.querySelectorAll('[data-testid^="gate-sym-"]').forEach((e) => e.remove());
  if (strip.includes("crisp")) {
    const st = document.createElement("style");
    st.textContent = ".tovra-canvas svg * { shape-rendering: optimizeSpeed; text-rendering: optimizeSpeed; }";
    document.head.appendChild(st);
  }
  if (strip.includes("grid")) root.querySelector('rect[fill="url(#dotgrid)"]')?.remove();
  const svg = root.querySelector("svg")!;
  const r = root.getBoundingClientRect();
  const cx = r.left + r.width / 2;
  const cy = r.top + r.height / 2;
  for (let i = 0; i < 10; i++) await nextFrame();
  const nodes = root.querySelectorAll('[data-testid^="node-"]').length;
  const fitted = (root.querySelector('[data-testid="zoom-level"]') as HTMLElement).textContent;

  const zoomLevel = () => parseInt((root.querySelector('[data-testid="zoom-level"]') as HTMLElement).textContent ?? "0", 10);
  const wheelAt = (deltaY: number) =>
    svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY, clientX: cx, clientY: cy }));
  const pan = async () => {
    svg.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: cx, clientY: cy }));
    const res = await gesture(STEPS, (i) => {
      const a = (i / STEPS) * Math.PI * 2;
      window.dispatchEvent(new PointerEvent("pointermove", { clientX: cx + 200 * Math.sin(a), clientY: cy + 120 * Math.sin(2 * a) }));
    });
    window.dispatchEvent(new PointerEvent("pointerup", {}));
    return res;
  };
  const panFit = await pan();
  const panAt: Record<string, Awaited<ReturnType<typeof pan>>> = {};
  for (const pct of [30, 50, 100]) {
    while (zoomLevel() < pct) {
      flushSync(() => wheelAt(-100));
    }
    for (let i = 0; i < 5; i++) await nextFrame();
    panAt[zoomLevel() + "%"] = await pan();
  }
  (root.querySelector('[data-testid="zoom-fit"]') as HTMLElement).click();
  for (let i = 0; i < 5; i++) await nextFrame();

  const zoom = await gesture(120, (i) => {
    const deltaY = i < 60 ? -100 : 100;
    svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY, clientX: cx, clientY: cy }));
  });

  // In the free layout: drag a node of the second row (with its subtree), then the top event (the
  // whole tree), one pointer move per frame; each step's time includes drawing the preview (the
  // first move splits the drawing into the places that stay and the moved ones).
  const drags: Record<string, Awaited<ReturnType<typeof gesture>>> = {};
  if (project.layoutMode === "free") {
    // The wheel sweep leaves the view zoomed in, where the top event lies outside the drawing
    // window and is not drawn: the drags start from the fitted view, with every node drawn.
    (root.querySelector('[data-testid="zoom-fit"]') as HTMLElement).click();
    for (let i = 0; i < 5; i++) await nextFrame();
    const dragOf = async (el: Element | null | undefined, what: string) => {
      if (!el) throw new Error(`no drawn ${what} to drag`);
      const b = el.getBoundingClientRect();
      const x = b.left + b.width / 2;
      const y = b.top + b.height / 2;
      el.firstElementChild!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: x, clientY: y }));
      const res = await gesture(STEPS, (i) => {
        const a = (i / STEPS) * Math.PI * 2;
        window.dispatchEvent(new PointerEvent("pointermove", { clientX: x + 150 * Math.sin(a), clientY: y + 60 * Math.sin(2 * a) }));
      });
      window.dispatchEvent(new PointerEvent("pointerup", { clientX: x, clientY: y }));
      for (let i = 0; i < 5; i++) await nextFrame();
      return res;
    };
    const second = [...root.querySelectorAll('[data-testid^="node-T/"]')].find((e) => e.getAttribute("data-testid")!.split("/").length === 2);
    drags["second-row node"] = await dragOf(second, "node of the second row");
    drags["top event (all)"] = await dragOf(root.querySelector('[data-testid="node-T"]'), "top event");
  }
  return { nodes, panFit, panAt, zoom, drags, k: fitted };
}

(window as unknown as { __bench: { run: typeof run } }).__bench = { run };
