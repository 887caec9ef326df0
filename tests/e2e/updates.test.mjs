// Updates in the real window, against a local HTTPS release server with its own CA (trusted only
// because the program runs under --automation): the commands (the check, the download with the
// progress events the page hears, the texts of refusals), then the page as a user meets it: the
// check at start shows the banner, the dialog downloads the installer with a progress bar (beside
// a file of the user's of the same name, which stays) and opens it, a skipped version keeps the banner hidden after a restart, and a manual check from the
// menu still offers it. Pictures are kept under tests/artifacts/.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop, ROOT } from "./harness.mjs";

const MIB = 1024 * 1024;
// Keys that open the window's menu bar and pick "检查更新…" in its first menu.
const MENU_KEYS_TO_CHECK_UPDATE = ["F10", "Down", "Down", "Return"];
const KIB = 1024;

// The server's byte pattern, for the installer file it serves.
const pattern = (n) => {
  const b = Buffer.allocUnsafe(n);
  for (let i = 0; i < n; i++) b[i] = (i * 7 + 3) & 0xff;
  return b;
};

async function startServer(root, caDir) {
  const child = spawn(process.execPath, [join(ROOT, "tests/servers/https-server.mjs"), "--cert", join(caDir, "server.pem"),
    "--key", join(caDir, "server-key.pem"), "--root", root, "--routes", join(ROOT, "tests/servers/gated-download.mjs")],
  { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((res, rej) => {
    let buf = "";
    child.stdout.on("data", (d) => {
      buf += d;
      if (buf.includes("\n")) res(buf.split("\n")[0]);
    });
    child.on("exit", () => rej(new Error("the test server ended")));
  });
  return { child, ports: JSON.parse(line) };
}

describe("updates in the real window", { timeout: 300000 }, () => {
  let dir;
  let server;
  let desktop;
  let s;
  let base;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "tovra-e2e-updates-"));
    const caDir = join(dir, "ca");
    execFileSync(join(ROOT, "tests/servers/make-test-ca"), [caDir]);
    const root = join(dir, "www");
    mkdirSync(join(root, "release/binary"), { recursive: true });
    writeFileSync(join(root, "tovra_1.10.0_amd64.deb"), pattern(3 * MIB));
    server = await startServer(root, caDir);
    base = `https://127.0.0.1:${server.ports.https}`;
    writeFileSync(join(root, "release/binary/latest.json"), JSON.stringify({
      version: "1.0.0",
      notes: "新版本说明",
      platforms: { linux: { version: "1.10.0", url: `${base}/gated/tovra_1.10.0_amd64.deb` }, macos: { version: "9.0.0" } },
    }));

    desktop = new Desktop();
    desktop.env.TOVRA_TEST_CA = join(caDir, "ca.pem");
    desktop.env.TOVRA_RELEASE_BASE_URL = `${base}/files/release`;
    // No Downloads folder: the first download makes it.
    await desktop.start();
    s = await desktop.session();
    await s.waitForPage();
  });
  after(async () => {
    await desktop?.stop();
    server?.child.stdin.end();
    rmSync(dir, { recursive: true, force: true });
  });

  it("tells of the newer version for this platform", async () => {
    assert.deepEqual(await s.invoke("check_update", {}), {
      value: { current: "1.9.0", latest: "1.10.0", has_update: true, notes: "新版本说明", url: `${base}/gated/tovra_1.10.0_amd64.deb` },
    });
  });

  it("downloads the installer with progress and hands it to the system", async () => {
    const url = `${base}/files/tovra_1.10.0_amd64.deb`;
    const { result, events } = await s.call(`
      const events = [];
      const unlisten = await window.__tovra.listen("update://download-progress", (p) => events.push(p));
      let result;
      try { result = { value: await window.__tovra.invoke("download_update", { url: args[0] }) }; }
      catch (e) { result = { rejected: e }; }
      unlisten();
      return { result, events };`, [url]);
    const path = join(desktop.home, "Downloads/tovra_1.10.0_amd64.deb");
    assert.deepEqual(result, { value: path });
    assert.equal(statSync(join(desktop.home, "Downloads")).mode & 0o777, 0o700);
    const expected = [];
    for (let at = 256 * KIB; at <= 3 * MIB; at += 256 * KIB) expected.push({ downloaded: at, total: 3 * MIB });
    expected.push({ downloaded: 3 * MIB, total: 3 * MIB });
    assert.deepEqual(events, expected);
    assert.ok(readFileSync(path).equals(pattern(3 * MIB)));

    assert.deepEqual(await s.invoke("open_installer", { path }), { value: null });
    // The system's tool is started and not waited for.
    await s.waitFor(() => desktop.opened().some((a) => a.length === 1 && a[0] === path), 10000, "xdg-open with the installer");
  });

  it("refuses what it must refuse, with the texts the page shows", async () => {
    assert.deepEqual(await s.invoke("download_update", { url: `http://127.0.0.1:${server.ports.http}/files/x.deb` }), { rejected: "不支持的下载链接" });
    assert.deepEqual(await s.invoke("download_update", { url: `${base}/status/404/x.deb` }), { rejected: "下载失败：HTTP 404 Not Found" });
    assert.deepEqual(await s.invoke("download_update", { url: `${base}/files/notes.txt` }), { rejected: "不支持的安装包类型" });
    const missing = await s.invoke("download_update", {});
    assert.match(missing.rejected, /download_update/);
    assert.match(missing.rejected, /url/);
  });

  const text = (css) => s.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]);
  const dialogShown = () => s.execute("return !!document.querySelector('[role=dialog][aria-label=\"软件更新\"]');");
  const installer = () => join(desktop.home, "Downloads/tovra_1.10.0_amd64.deb");

  // A restart: the program is started afresh with the same HOME; a tab is opened, under whose tab
  // bar the banner lives, and the automatic check is waited for.
  async function restart() {
    await s.close();
    s = await desktop.session();
    await s.waitForTestHooks();
    await s.openBlankTab();
    await s.waitFor(() => s.execute("const u = window.__tovraTest.updates(); return u.info !== null && !u.checking;"), 30000, "the check at start");
  }

  it("at start tells of the version in a banner; the dialog downloads it with a progress bar and opens it", async () => {
    // A file of the user's already has the installer's name: it stays, and the new one is numbered.
    writeFileSync(installer(), "the user's file");
    await restart();
    await s.waitFor(async () => (await text("[data-testid=update-banner]"))?.includes("发现新版本 v1.10.0"), 10000, "the banner");
    await desktop.screenshot("update-banner");

    await s.click("[data-testid=update-banner-open]");
    await s.waitFor(dialogShown, 5000, "the update dialog");
    const body = await text("[role=dialog]");
    assert.match(body, /Tovra v1\.10\.0 可供下载，您当前版本 v1\.9\.0。/);
    assert.equal(await text("[data-testid=update-notes]"), "新版本说明");

    // The server sends half the installer and waits: the bar stands at 50 %.
    await s.click("[data-testid=update-download]");
    await s.waitFor(async () => (await text("[data-testid=update-status]")) === "正在下载… 50%", 30000, "the progress at 50 %");
    assert.equal(await s.execute("return document.querySelector('[data-testid=update-progress]').style.width;"), "50%");
    assert.equal(await s.execute("return document.querySelector('[data-testid=update-busy]').disabled;"), true);
    await desktop.screenshot("update-downloading");

    await fetch(`http://127.0.0.1:${server.ports.http}/open-gate`);
    await s.waitFor(async () => (await text("[data-testid=update-status]"))?.startsWith("✓ 已下载到系统「下载」文件夹"), 30000, "the finished download");
    const numbered = join(desktop.home, "Downloads/tovra_1.10.0_amd64 (1).deb");
    assert.ok(readFileSync(numbered).equals(pattern(3 * MIB)));
    assert.equal(readFileSync(installer(), "utf8"), "the user's file");
    await desktop.screenshot("update-downloaded");

    await s.click("[data-testid=update-open-installer]");
    await s.waitFor(() => desktop.opened().some((a) => a.length === 1 && a[0] === numbered), 10000, "xdg-open with the numbered installer");
    await s.click("[data-testid=update-close]");
    await s.waitFor(async () => !(await dialogShown()), 5000, "the dialog closed");
  });

  it("a skipped version keeps the banner hidden after a restart; the menu's check still offers it", { skip: !process.env.TOVRA_XKEY }, async () => {
    await restart();
    await s.waitFor(() => text("[data-testid=update-banner]"), 10000, "the banner");
    await s.click("[data-testid=update-banner-open]");
    await s.waitFor(dialogShown, 5000, "the update dialog");
    await s.click("[data-testid=update-skip]");
    await s.waitFor(async () => !(await dialogShown()) && (await text("[data-testid=update-banner]")) === null, 5000, "dialog and banner gone");
    assert.equal(readFileSync(join(desktop.home, ".config/Tovra/update.json"), "utf8"), '{\n  "skipped": "1.10.0"\n}');

    await restart();
    assert.deepEqual(await s.execute("return window.__tovraTest.updates().skipped;"), "1.10.0");
    assert.equal(await text("[data-testid=update-banner]"), null, "no banner for the skipped version");
    await desktop.screenshot("update-skipped");

    // "检查更新…" of the native menu (the first menu, after "关于 Tovra"), through X as a user picks it.
    for (const k of MENU_KEYS_TO_CHECK_UPDATE) await s.xkey(k);
    await s.waitFor(() => s.execute("return window.__tovraTest.menuAction();").then((a) => a === "check-update"), 10000, "the menu's check-update");
    await s.waitFor(dialogShown, 15000, "the dialog of the manual check");
    assert.equal(await text("[data-testid=update-banner]"), null);
  });
});
