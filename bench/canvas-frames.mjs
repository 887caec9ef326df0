// Frame times of the canvas with a random tree (1000 nodes by default) in WebKitGTK, the engine of
// the program's web view: opens ui/bench/canvas-frames.html (./benchPage.mjs), pans and wheel-zooms
// one step per display frame and prints the frame intervals and the time of each camera step in
// milliseconds; with CANVAS_BENCH_LAYOUT=free also node drags in the free layout;
// CANVAS_BENCH_NODES=10000 draws a larger tree.
// A benchmark, not a test: `node bench/canvas-frames.mjs` after `make build`.
import { runInPage, statsRow as row, withBenchPage } from "./benchPage.mjs";

const steps = process.env.CANVAS_BENCH_STEPS ?? "120";
const layout = process.env.CANVAS_BENCH_LAYOUT ? `&layout=${process.env.CANVAS_BENCH_LAYOUT}` : "";
const nodes = process.env.CANVAS_BENCH_NODES ? `&nodes=${Number(process.env.CANVAS_BENCH_NODES)}` : "";
await withBenchPage(
  {
    page: "canvas-frames.html",
    query: `steps=${steps}${layout}${nodes}`,
    ready: "return !!(window.__bench && document.querySelector('[data-testid=\"node-T\"]'));",
    // CANVAS_BENCH_COMPOSITING=1 lets the web view composite as it does on a desktop with a GPU.
    compositing: process.env.CANVAS_BENCH_COMPOSITING === "1",
  },
  async (s) => {
    const strip = (process.env.CANVAS_BENCH_STRIP ?? "").split(",").filter(Boolean);
    const { nodes, panFit, panAt, zoom, drags, k } = await runInPage(s, [strip]);
    console.log(`canvas of a random tree: ${nodes} drawn nodes, fitted at ${k}`);
    console.log(row(`pan at fit: frame`, panFit.interval));
    console.log(row(`pan at fit: step`, panFit.step));
    for (const [at, st] of Object.entries(panAt)) {
      console.log(row(`pan at ${at}: frame`, st.interval));
      console.log(row(`pan at ${at}: step`, st.step));
    }
    console.log(row("wheel sweep: frame", zoom.interval));
    console.log(row("wheel sweep: step", zoom.step));
    for (const [what, st] of Object.entries(drags ?? {})) {
      console.log(row(`drag ${what}: frame`, st.interval));
      console.log(row(`drag ${what}: step`, st.step));
    }
  },
);
