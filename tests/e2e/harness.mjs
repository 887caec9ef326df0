// End-to-end harness: a private X server (Xvfb), a private session bus, WebKitWebDriver and
// a small W3C WebDriver client over fetch, driving the real `tovra --automation` with a fresh
// HOME and XDG folders. Every process started here is stopped again by stop().
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const ROOT = resolve(import.meta.dirname, "../..");
export const TOVRA = resolve(process.env.TOVRA_BIN ?? join(ROOT, "build/bin/tovra"));

// Every file under dir, for the checks that a secret is never written in clear.
export function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    const st = statSync(p, { throwIfNoEntry: false });
    if (st?.isDirectory()) out.push(...filesUnder(p));
    else if (st?.isFile()) out.push(p);
  }
  return out;
}

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on("error", rej);
  });
}

// Reads the first line a child writes to the given stream.
function firstLine(stream, timeoutMs, what) {
  return new Promise((res, rej) => {
    let buf = "";
    const timer = setTimeout(() => rej(new Error(`${what}: no output in ${timeoutMs} ms`)), timeoutMs);
    stream.on("data", (d) => {
      buf += d.toString();
      const nl = buf.indexOf("\n");
      if (nl >= 0) {
        clearTimeout(timer);
        res(buf.slice(0, nl).trim());
      }
    });
  });
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// The size in a PNG file's header; throws when the bytes are not a PNG image.
export function pngSize(bytes) {
  const b = Buffer.from(bytes);
  if (b.length < 24 || !b.subarray(0, 8).equals(PNG_SIGNATURE) || b.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error(`not a PNG image (${b.length} bytes, starting ${b.subarray(0, 8).toString("hex")})`);
  }
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

// The text of a small valid document whose project is called `name`.
export function documentText(name) {
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" },
    tree: {
      topEventId: "T",
      nodes: {
        T: { id: "T", kind: "top", label: `${name} 顶事件`, gate: { type: "or" }, children: ["X1"] },
        X1: { id: "X1", kind: "basic", label: "泵失效", prob: 0.01 },
      },
    },
    layout: {},
  });
}

// A document file of a project holding the nodes, the first one the top event.
export function documentOf(name, nodes, extra = {}) {
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" },
    tree: { topEventId: nodes[0].id, nodes: Object.fromEntries(nodes.map((n) => [n.id, n])) },
    layout: {},
    ...extra,
  });
}

// Keeps a file under tests/artifacts (gitignored) for a person to look at.
export function keepArtifact(name, bytes) {
  mkdirSync(join(ROOT, "tests/artifacts"), { recursive: true });
  writeFileSync(join(ROOT, "tests/artifacts", name), bytes);
}

export class Desktop {
  // `binary`: the program its sessions start (by default TOVRA_BIN or the build's).
  constructor({ binary = TOVRA } = {}) {
    this.binary = binary;
    this.children = [];
    this.home = mkdtempSync(join(tmpdir(), "tovra-e2e-"));
    for (const d of [".config", ".local/share", ".cache", "run"]) mkdirSync(join(this.home, d), { recursive: true, mode: 0o700 });
    this.env = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, ".config"),
      XDG_DATA_HOME: join(this.home, ".local/share"),
      XDG_CACHE_HOME: join(this.home, ".cache"),
      XDG_RUNTIME_DIR: join(this.home, "run"),
      // Containers and CI runners have no GPU and often no user namespaces.
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      WEBKIT_DISABLE_DMABUF_RENDERER: "1",
      LIBGL_ALWAYS_SOFTWARE: "1",
      NO_AT_BRIDGE: "1",
      // Test runners often lack the user namespaces of the web process sandbox; the pages here
      // are our own.
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1",
      // The page checks for updates at start: a closed local port, unless a test sets its own
      // release server, so no run reaches the real one.
      TOVRA_RELEASE_BASE_URL: "https://127.0.0.1:9/release",
    };

    // A stand-in for xdg-open that records each call's arguments, one JSON array per line.
    const bin = join(this.home, "bin");
    mkdirSync(bin);
    this.openedLog = join(this.home, "opened.jsonl");
    writeFileSync(
      join(bin, "xdg-open"),
      `#!/usr/bin/env node\nrequire("fs").appendFileSync(${JSON.stringify(this.openedLog)}, JSON.stringify(process.argv.slice(2)) + "\\n");\n`,
    );
    chmodSync(join(bin, "xdg-open"), 0o755);
    this.env.PATH = `${bin}:${this.env.PATH}`;
  }

  // The argument lists xdg-open was started with so far.
  opened() {
    if (!existsSync(this.openedLog)) return [];
    return readFileSync(this.openedLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  }

  track(child) {
    this.children.push(child);
    child.on("error", () => {});
    return child;
  }

  async start() {
    const x = this.track(spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "pipe", "ignore"],
    }));
    const display = await firstLine(x.stdout, 20000, "Xvfb");
    this.env.DISPLAY = `:${display}`;
    const bus = this.track(spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
      env: this.env,
    }));
    this.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.stdout, 20000, "dbus-daemon");
    this.port = await freePort();
    this.driverLog = [];
    const driver = this.track(spawn("WebKitWebDriver", [`--port=${this.port}`], {
      stdio: ["ignore", "pipe", "pipe"],
      env: this.env,
    }));
    driver.stdout.on("data", (d) => this.driverLog.push(d.toString()));
    driver.stderr.on("data", (d) => this.driverLog.push(d.toString()));
    for (let i = 0; i < 200; i++) {
      try {
        const r = await fetch(`http://127.0.0.1:${this.port}/status`);
        if (r.ok) return this;
      } catch {}
      await sleep(50);
    }
    throw new Error("WebKitWebDriver did not start");
  }

  // The clipboard's text as another program's paste gets it, read through the X clipboard helper.
  async clipboardText() {
    const r = await this.exec(process.env.TOVRA_XCLIP, [], { timeoutMs: 10000 });
    if (r.code !== 0) throw new Error(`the clipboard holds no text: ${r.stderr}`);
    return r.stdout;
  }

  // Saves the screen as tests/artifacts/NAME.png when the picture helper is built.
  async screenshot(name) {
    if (!process.env.TOVRA_XSHOT) return;
    mkdirSync(join(ROOT, "tests/artifacts"), { recursive: true });
    await this.exec(process.env.TOVRA_XSHOT, [join(ROOT, "tests/artifacts", `${name}.png`)], { timeoutMs: 10000 });
  }

  async session(args = []) {
    const s = new Session(this);
    await s.create(args);
    this.sessions = [...(this.sessions ?? []), s];
    return s;
  }

  // Runs tovra directly (not through the driver) with this desktop's environment.
  run(args, options) {
    return this.exec(this.binary, args, options);
  }

  // Runs a program with this desktop's environment and collects its output.
  exec(program, args, { env = {}, cwd, timeoutMs = 30000 } = {}) {
    return new Promise((res) => {
      const merged = { ...this.env, ...env };
      for (const k of Object.keys(merged)) if (merged[k] === undefined) delete merged[k];
      const child = this.track(spawn(program, args, { env: merged, cwd, stdio: ["ignore", "pipe", "pipe"] }));
      let stdout = "";
      let stderr = "";
      child.stdout.on("data", (d) => (stdout += d));
      child.stderr.on("data", (d) => (stderr += d));
      const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
      child.on("error", (error) => {
        clearTimeout(timer);
        res({ code: null, signal: null, stdout, stderr: String(error) });
      });
      child.on("exit", (code, signal) => {
        clearTimeout(timer);
        res({ code, signal, stdout, stderr });
      });
    });
  }

  // The Secret Service: GNOME Keyring on this desktop's own session bus, unlocked, in its fresh HOME.
  async startKeyring() {
    const keyring = this.track(
      spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], { env: this.env, stdio: ["pipe", "ignore", "ignore"] }),
    );
    keyring.stdin.end("test-password");
    for (let i = 0; i < 100; i++) {
      const r = await this.exec("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"]);
      if (r.stdout.includes("boolean true")) return;
      await sleep(50);
    }
    throw new Error("the Secret Service did not start");
  }

  async stop() {
    for (const s of this.sessions ?? []) await s.close().catch(() => {});
    for (const c of this.children.reverse()) {
      if (c.exitCode === null && c.signalCode === null) {
        c.kill("SIGTERM");
        await Promise.race([new Promise((r) => c.once("exit", r)), sleep(3000)]);
        if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
      }
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}

export class Session {
  constructor(desktop) {
    this.desktop = desktop;
    this.base = `http://127.0.0.1:${desktop.port}`;
  }

  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
    const json = await r.json();
    if (!r.ok) {
      const v = json.value ?? {};
      throw new Error(`${method} ${path}: ${v.error}: ${v.message}`);
    }
    return json.value;
  }

  async create(args) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: this.desktop.binary, args: ["--automation", ...args] },
        },
      },
    });
    this.id = value.sessionId;
    this.path = `/session/${this.id}`;
  }

  async close() {
    if (!this.id) return;
    const id = this.id;
    this.id = null;
    await this.request("DELETE", `/session/${id}`).catch(() => {});
  }

  url() {
    return this.request("GET", `${this.path}/url`);
  }

  navigate(url) {
    return this.request("POST", `${this.path}/url`, { url });
  }

  execute(script, args = []) {
    return this.request("POST", `${this.path}/execute/sync`, { script, args });
  }

  // `script` is an async function body; its resolved value comes back, a rejection comes back
  // as {rejected: value}.
  executeAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async (...args) => { ${body} })(...args).then((v) => done({ value: v }), (e) => done({ rejected: e instanceof Error ? "Error: " + e.message : e }));`;
    return this.request("POST", `${this.path}/execute/async`, { script, args });
  }

  // Like executeAsync, but answers the value and throws the page's rejection.
  async call(body, args = []) {
    const r = await this.executeAsync(body, args);
    if (r && Object.hasOwn(r, "rejected")) throw new Error(`the page rejected: ${JSON.stringify(r.rejected)}`);
    return r?.value;
  }

  // The first element the CSS selector finds (a WebDriver element reference); throws when none.
  async element(css) {
    const value = await this.request("POST", `${this.path}/element`, { using: "css selector", value: css });
    return Object.values(value)[0];
  }

  // A real click on the element's centre, scrolled into view first.
  async click(css) {
    const id = await this.element(css);
    await this.request("POST", `${this.path}/element/${id}/click`, {});
  }

  // Keys typed into the element ("\uE007" is Enter, "\uE004" Tab).
  async type(css, text) {
    const id = await this.element(css);
    await this.request("POST", `${this.path}/element/${id}/value`, { text });
  }

  async clear(css) {
    const id = await this.element(css);
    await this.request("POST", `${this.path}/element/${id}/clear`, {});
  }

  async invoke(cmd, args) {
    return this.executeAsync("return await window.__tovra.invoke(args[0], args[1]);", [cmd, args]);
  }

  async waitFor(check, timeoutMs = 15000, what = "condition") {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await check();
      if (last) return last;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  // The frame marks the root element once it has started.
  async waitForPage() {
    await this.waitFor(
      () => this.execute("return !!(window.__tovra && document.documentElement.getAttribute('data-tovra-ready') === '1');"),
      60000,
      "the page",
    );
  }

  // Loads the page anew and waits for the new page: the old one is marked first, so a check that
  // runs before the unload is never taken for the new page, and a script cut off by the unload
  // counts as "not yet".
  async reload() {
    await this.execute("window.__tovraOldPage = true; setTimeout(() => window.location.reload(), 0); return true;");
    await this.waitFor(async () => {
      try {
        return await this.execute("return !window.__tovraOldPage && !!(window.__tovra && document.documentElement.getAttribute('data-tovra-ready') === '1');");
      } catch (e) {
        if (/unload|no such frame|navigat/i.test(String(e.message))) return false;
        throw e;
      }
    }, 60000, "the page loaded anew");
  }

  // Computes the active document from the toolbar's button (计算 or 重新计算) and answers its
  // analysis record once the run has settled with a result or an error.
  async computeFromToolbar() {
    await this.click('[data-testid=main-toolbar] button[aria-label="计算"], [data-testid=main-toolbar] button[aria-label="重新计算"]');
    await this.waitFor(
      () => this.execute("const a = window.__tovraTest.activeDoc().analysis; return !a.computing && (a.result !== null || a.computeError !== null);"),
      30000,
      "the analysis",
    );
    return this.execute("return window.__tovraTest.activeDoc().analysis;");
  }

  // A new tab with one of the built-in templates, once its toolbar is shown.
  async openTemplate(id) {
    await this.waitForTestHooks();
    await this.execute("window.__tovraTest.newFromTemplate(arguments[0]);", [id]);
    await this.waitFor(() => this.execute("return !!document.querySelector('[data-testid=main-toolbar]');"), 15000, "the toolbar");
  }

  // A new project's canvas: the home page's "新建空白项目" when no tab is open.
  async openBlankTab() {
    await this.waitForPage();
    await this.execute("if (!document.querySelector('[data-testid=canvas-root]')) document.querySelector('[data-testid=home-new]').click();");
    await this.waitFor(() => this.execute("return !!document.querySelector('[data-testid=canvas-root]');"), 20000, "the canvas");
  }

  // Presses a key through X (GTK sees it as from the keyboard), pointer over the window's middle.
  async xkey(key) {
    if (!process.env.TOVRA_XKEY) throw new Error("the X key helper is not built");
    const r = await this.desktop.exec(process.env.TOVRA_XKEY, [key, "550", "400"]);
    if (r.code !== 0) throw new Error(`xkey ${key}: ${r.stderr}`);
  }

  // The page's test hooks, offered only in automation runs.
  async waitForTestHooks() {
    await this.waitForPage();
    await this.waitFor(() => this.execute("return typeof window.__tovraTest === 'object';"), 15000, "the test hooks");
  }

  // Writes the document text to a file in the desktop's home and opens it through the test hooks.
  async openDocumentFile(name, contents) {
    const path = join(this.desktop.home, name);
    writeFileSync(path, contents);
    await this.execute("window.__tovraTest.openPath(arguments[0]);", [path]);
    await this.waitFor(() => this.execute("return window.__tovraTest.activeDoc()?.filePath === arguments[0];", [path]), 30000, `the document ${name}`);
  }
}
