// Runs a benchmark page of ui/bench in WebKitGTK, the engine of the program's web view: builds the
// page with Vite, serves it on the loopback interface (module scripts need an http origin), opens
// it in WebKitGTK's MiniBrowser under Xvfb through WebKitWebDriver (the harness of tests/e2e),
// waits until the page is ready and hands the session to the caller. Used by the bench drivers.
import { createRequire } from "node:module";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { basename, extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const ROOT = resolve(import.meta.dirname, "..");

/**
 * page: the HTML file under ui/bench; query: the page's query string (without "?"); ready: a
 * script answering true once the page can be measured; compositing: let the web view composite
 * as on a desktop with a GPU. `use(session)` runs the measurements.
 */
export async function withBenchPage({ page, query = "", ready, compositing = false }, use) {
  const MINIBROWSER = process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  if (!existsSync(MINIBROWSER)) {
    console.error(`MiniBrowser not found at ${MINIBROWSER} (set MINIBROWSER)`);
    process.exit(2);
  }
  process.env.TOVRA_BIN = MINIBROWSER;

  const outDir = join(ROOT, "build", `bench-${basename(page, ".html")}`);
  const require = createRequire(join(ROOT, "ui/package.json"));
  const vite = await import(pathToFileURL(require.resolve("vite")).href);
  await vite.build({
    root: join(ROOT, "ui/bench"),
    configFile: false,
    base: "./",
    logLevel: "warn",
    build: { outDir, emptyOutDir: true, rollupOptions: { input: join(ROOT, "ui/bench", page) } },
  });

  const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".woff": "font/woff", ".ttf": "font/ttf" };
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
  if (compositing) delete desktop.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  await desktop.start();
  try {
    const s = await desktop.session();
    await s.navigate(`http://127.0.0.1:${server.address().port}/${page}${query ? `?${query}` : ""}`);
    await s.waitFor(() => s.execute(ready), 30000, "the bench page");
    return await use(s);
  } finally {
    await desktop.stop();
    server.close();
  }
}

/**
 * Runs `window.__bench.run(...args)` in the page and answers its value. The run takes minutes on a
 * busy machine, longer than one driver request may wait: it is started in the page and its answer
 * fetched once it is there, asked every 2 s so the questions take next to nothing from the frames
 * measured.
 */
export async function runInPage(s, args = []) {
  await s.execute(`window.__benchAnswer = null;
    window.__bench.run(...arguments).then((v) => { window.__benchAnswer = { value: v }; },
      (e) => { window.__benchAnswer = { rejected: e instanceof Error ? e.message + "\\n" + e.stack : String(e) }; });`, args);
  let answer = null;
  for (const end = Date.now() + 1800000; answer === null && Date.now() < end; ) {
    await new Promise((r) => setTimeout(r, 2000));
    answer = await s.execute("return window.__benchAnswer;");
  }
  if (answer === null) throw new Error("the benchmark's run did not end in 30 minutes");
  if (answer.rejected) throw new Error(`${answer.rejected}; page errors: ${JSON.stringify(await s.execute("return window.__benchErrors;"))}`);
  return answer.value;
}

/** One line of a table of timings in milliseconds. */
export function statsRow(name, st) {
  return `${name.padEnd(22)} frames ${String(st.frames).padStart(4)}  p50 ${st.p50.toFixed(1).padStart(6)}  p95 ${st.p95.toFixed(1).padStart(6)}  max ${st.max.toFixed(1).padStart(6)}  mean ${st.mean.toFixed(1).padStart(6)}`;
}
