// The update commands in the real window, against a local HTTPS release server with its own CA
// (trusted only because the program runs under --automation): the check finds a newer
// version, the installer downloads with the progress events the page hears, the installer is
// handed to the system, and a skipped version survives a restart.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop, ROOT } from "./harness.mjs";

const MIB = 1024 * 1024;
const KIB = 1024;

// The server's byte pattern, for the installer file it serves.
const pattern = (n) => {
  const b = Buffer.allocUnsafe(n);
  for (let i = 0; i < n; i++) b[i] = (i * 7 + 3) & 0xff;
  return b;
};

async function startServer(root, caDir) {
  const child = spawn(process.execPath, [join(ROOT, "tests/servers/https-server.mjs"), "--cert", join(caDir, "server.pem"),
    "--key", join(caDir, "server-key.pem"), "--root", root], { stdio: ["pipe", "pipe", "inherit"] });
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
      platforms: { linux: { version: "1.10.0", url: `${base}/files/tovra_1.10.0_amd64.deb` }, macos: { version: "9.0.0" } },
    }));

    desktop = new Desktop();
    desktop.env.TOVRA_TEST_CA = join(caDir, "ca.pem");
    desktop.env.TOVRA_RELEASE_BASE_URL = `${base}/files/release`;
    mkdirSync(join(desktop.home, "Downloads"));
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
      value: { current: "1.9.0", latest: "1.10.0", has_update: true, notes: "新版本说明", url: `${base}/files/tovra_1.10.0_amd64.deb` },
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
    assert.deepEqual(await s.invoke("download_update", { url: `${base}/status/404` }), { rejected: "下载失败：HTTP 404 Not Found" });
    const missing = await s.invoke("download_update", {});
    assert.match(missing.rejected, /download_update/);
    assert.match(missing.rejected, /url/);
  });

  it("remembers a skipped version across a restart", async () => {
    assert.deepEqual(await s.invoke("update_get_skipped", {}), { value: null });
    assert.deepEqual(await s.invoke("update_set_skipped", { version: "1.10.0" }), { value: null });
    assert.deepEqual(await s.invoke("update_get_skipped", {}), { value: "1.10.0" });
    assert.equal(readFileSync(join(desktop.home, ".config/Tovra/update.json"), "utf8"), '{\n  "skipped": "1.10.0"\n}');

    await s.close();
    s = await desktop.session();
    await s.waitForPage();
    assert.deepEqual(await s.invoke("update_get_skipped", {}), { value: "1.10.0" });
  });
});
