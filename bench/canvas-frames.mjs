// Frame times of the canvas with a tree of 1000 nodes in WebKitGTK, the engine of the program's
// web view: builds ui/bench/canvas-frames.html with Vite, opens it in WebKitGTK's MiniBrowser
// under Xvfb through WebKitWebDriver (the harness of tests/e2e), pans and wheel-zooms one step per
// display frame and prints the frame intervals and the time of each camera step in milliseconds;
// with CANVAS_BENCH_LAYOUT=free also node drags in the free layout.
// A benchmark, not a test: `node bench/canvas-frames.mjs` after `make build`.
import { createRequire } from "node:module";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const ROOT = resolve(import.meta.dirname, "..");
const MINIBROWSER = process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
if (!existsSync(MINIBROWSER)) {
  console.error(`MiniBrowser not found at ${MINIBROWSER} (set MINIBROWSER)`);
  process.exit(2);
}
process.env.TOVRA_BIN = MINIBROWSER;

const outDir = join(ROOT, "build/bench-canvas");
const require = createRequire(join(ROOT, "ui/package.json"));
const vite = await import(pathToFileURL(require.resolve("vite")).href);
await vite.build({
  root: join(ROOT, "ui/bench"),
  configFile: false,
  base: "./",
  logLevel: "warn",
  build: { outDir, emptyOutDir: true, rollupOptions: { input: join(ROOT, "ui/bench/canvas-frames.html") } },
});

// Module scripts need an http origin: serve the built page on the loopback interface.
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = normalize(join(outDir, decodeURIComponent(new URL(req.url, "http://x").pathname)));
  if (!path.startsWith(outDir + sep) || !existsSync(path)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" }).end(readFileSync(path));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));

const { Desktop } = await import("../tests/e2e/harness.mjs");
const desktop = new Desktop();
// CANVAS_BENCH_COMPOSITING=1 lets the web view composite as it does on a desktop with a GPU.
if (process.env.CANVAS_BENCH_COMPOSITING === "1") delete desktop.env.WEBKIT_DISABLE_COMPOSITING_MODE;
await desktop.start();
try {
  const s = await desktop.session();
  const steps = process.env.CANVAS_BENCH_STEPS ?? "120";
  const layout = process.env.CANVAS_BENCH_LAYOUT ? `&layout=${process.env.CANVAS_BENCH_LAYOUT}` : "";
  await s.navigate(`http://127.0.0.1:${server.address().port}/canvas-frames.html?steps=${steps}${layout}`);
  await s.waitFor(() => s.execute("return !!(window.__bench && document.querySelector('[data-testid=\"node-T\"]'));"), 30000, "the bench page");
  const strip = (process.env.CANVAS_BENCH_STRIP ?? "").split(",").filter(Boolean);
  // The run takes minutes on a busy machine, longer than one driver request may wait: it is
  // started in the page and its answer fetched once it is there.
  await s.execute(`window.__benchAnswer = null;
    window.__bench.run(arguments[0]).then((v) => { window.__benchAnswer = { value: v }; },
      (e) => { window.__benchAnswer = { rejected: e instanceof Error ? e.message + "\\n" + e.stack : String(e) }; });`, [strip]);
  // Asked every 2 s, so the questions take next to nothing from the frames measured.
  let answer = null;
  for (const end = Date.now() + 1800000; answer === null && Date.now() < end; ) {
    await new Promise((r) => setTimeout(r, 2000));
    answer = await s.execute("return window.__benchAnswer;");
  }
  if (answer === null) throw new Error("the benchmark's run did not end in 30 minutes");
  if (answer.rejected) throw new Error(`${answer.rejected}; page errors: ${JSON.stringify(await s.execute("return window.__benchErrors;"))}`);
  const { nodes, panFit, panAt, zoom, drags } = answer.value;
  const row = (name, st) =>
    `${name.padEnd(22)} frames ${String(st.frames).padStart(4)}  p50 ${st.p50.toFixed(1).padStart(6)}  p95 ${st.p95.toFixed(1).padStart(6)}  max ${st.max.toFixed(1).padStart(6)}  mean ${st.mean.toFixed(1).padStart(6)}`;
  console.log(`canvas of a random tree: ${nodes} drawn nodes, fitted at ${answer.value.k}`);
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
} finally {
  await desktop.stop();
  server.close();
}
