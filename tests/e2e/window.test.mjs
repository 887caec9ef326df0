// The real window driven through WebKitWebDriver: the bridge, the command table's errors,
// analyses, channel order, the page's policy and the navigation rules.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Desktop } from "./harness.mjs";

const TREE = {
  top: "G1",
  gates: [{ id: "G1", gate: { type: "or" }, inputs: ["E1", "E2"] }],
  events: [{ id: "E1", prob: 0.1 }, { id: "E2", prob: 0.2 }],
  task_time: 100,
};
const EMPTY_GATE_TREE = { top: "G1", gates: [{ id: "G1", gate: { type: "and" }, inputs: [] }], events: [] };

describe("the window and its bridge", { timeout: 240000 }, () => {
  let desktop;
  let s;

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForPage();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("shows our page at the configured size", async () => {
    assert.match(await s.url(), /^tovra:\/\/app\//);
    assert.equal(await s.request("GET", `${s.path}/title`), "Tovra — 事故树分析");
    assert.equal(await s.execute("return !!document.querySelector('[data-testid=home-page]');"), true);
    assert.equal(await s.execute("return window.__tovra.nativeMenu;"), true);
    const rect = await s.request("GET", `${s.path}/window/rect`);
    assert.equal(rect.width, 1100);
    assert.equal(rect.height, 720);
    await desktop.screenshot("window");
  });

  it("answers a command from the page and from the page's own code", async () => {
    assert.deepEqual(await s.invoke("take_pending_open_files", {}), { value: [] });
    await s.call("await window.__tovraTest.openPendingFiles();");
    assert.equal(await s.execute("return window.__tovraTest.documents().order.length;"), 0);
  });

  it("writes and reads a document through the file commands", async () => {
    const dir = join(desktop.home, "docs");
    mkdirSync(dir);
    const path = join(dir, "树.tov");
    const text = '{"schemaVersion":1,"label":"顶事件 \\"A\\""}';
    assert.deepEqual(await s.invoke("write_file", { path, contents: text }), { value: null });
    assert.equal(readFileSync(path, "utf8"), text);
    assert.deepEqual(await s.invoke("read_file", { path }), { value: text });
    assert.deepEqual(await s.invoke("write_file_base64", { path: join(dir, "z.bin"), b64: "AAAA" }), { value: null });
    assert.deepEqual([...readFileSync(join(dir, "z.bin"))], [0, 0, 0]);
    assert.deepEqual(await s.invoke("read_file", { path: `${dir}/x/../树.tov` }), { rejected: "非法路径（含 ..）" });
  });

  it("refuses unknown commands and bad arguments with texts naming them", async () => {
    assert.deepEqual(await s.invoke("Read_file", { path: "/x" }), { rejected: "command Read_file not found" });
    assert.deepEqual(await s.invoke("write_file", { path: join(desktop.home, "w.tov") }), {
      rejected: "invalid args `contents` for command `write_file`: missing required key contents",
    });
    assert.deepEqual(await s.invoke("analyze_curve", { tree: TREE, numPoints: -1 }), {
      rejected: "invalid args `numPoints` for command `analyze_curve`: invalid value: integer `-1`, expected u64",
    });
    // A request that is not {cmd, args} still gets an answer.
    const raw = await s.executeAsync("return await window.webkit.messageHandlers.tovra.postMessage(42);");
    assert.deepEqual(JSON.parse(raw.value), { ok: false, error: "invalid request: expected {cmd, args}" });
  });

  it("answers analyses with a result or the ValidationError array", async () => {
    const result = await s.invoke("analyze_tree", { tree: TREE });
    assert.deepEqual(result.value.min_cut_sets, [["E1"], ["E2"]]);
    const curve = await s.invoke("analyze_curve", { tree: TREE, numPoints: 60 });
    assert.equal(curve.value.length, 61);
    for (const cmd of ["analyze_tree", "analyze_process"]) {
      const errors = await s.invoke(cmd, { tree: EMPTY_GATE_TREE });
      assert.deepEqual(errors, { rejected: [{ kind: "empty_gate", id: "G1" }] });
    }
    // Several at once: every one answers.
    const many = await s.executeAsync(
      "return await Promise.allSettled([1,2,3,4,5,6].map(() => window.__tovra.invoke('analyze_tree', { tree: args[0] }))).then((r) => r.length);",
      [TREE],
    );
    assert.deepEqual(many, { value: 6 });
  });

  it("delivers a call's channel messages before its reply", async () => {
    const got = await s.executeAsync(`
      const seen = [];
      const on = window.__tovra.channel((m) => seen.push(m.n));
      const count = await window.__tovra.invoke("test_stream", { count: 300, on });
      const atReply = seen.length;
      return { count, atReply, inOrder: seen.every((n, i) => n === i) };`);
    assert.deepEqual(got, { value: { count: 300, atReply: 300, inOrder: true } });
  });

  it("runs asynchronous commands off the main thread: messages and events first, then the reply; a later command cancels", async () => {
    const got = await s.executeAsync(`
      const log = [];
      // The command has started once both its message and its event have come: the worker
      // sends the one and then emits the other, so the page may see the message first.
      let started;
      const isStarted = new Promise((r) => (started = r));
      const arrived = (entry) => { log.push(entry); if (log.length === 2) started(); };
      const unlisten = await window.__tovra.listen("test://waiting", (id) => arrived("event " + id));
      const on = window.__tovra.channel((m) => arrived("message " + m.started));
      const waiting = window.__tovra.invoke("test_wait", { id: "doc-7", on }).then((v) => log.push("reply " + v));
      await isStarted;
      // The main thread is free while the command waits: a file command answers at once.
      const free = await window.__tovra.invoke("take_pending_open_files", {});
      log.push("other " + JSON.stringify(free));
      log.push("cancel other " + await window.__tovra.invoke("test_cancel", { id: "doc-8" }));
      log.push("cancel " + await window.__tovra.invoke("test_cancel", { id: "doc-7" }));
      await waiting;
      (await unlisten)();
      return log;`);
    assert.deepEqual(got, {
      value: ["message doc-7", "event doc-7", "other []", "cancel other false", "cancel true", "reply cancelled"],
    });
  });

  it("runs no inline script under the page's policy", async () => {
    const got = await s.executeAsync(`
      window.__inlineRan = false;
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const el = document.createElement("script");
      el.textContent = "window.__inlineRan = true;";
      document.head.appendChild(el);
      const fetched = await fetch("https://example.com/x").then(() => true, () => false);
      const img = document.createElement("img");
      img.src = "https://example.com/x.png";
      document.body.appendChild(img);
      const dataImg = document.createElement("img");
      const dataLoaded = new Promise((r) => { dataImg.onload = () => r(true); dataImg.onerror = () => r(false); });
      dataImg.src = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
      await new Promise((r) => setTimeout(r, 300));
      const styled = document.createElement("div");
      styled.setAttribute("style", "width: 123px");
      document.body.appendChild(styled);
      return { ran: window.__inlineRan, fetched, dataImage: await dataLoaded,
               violations: [...new Set(violations.map((v) => v.split(" ")[0].replace(/-elem$/, "")))].sort(),
               inlineStyle: styled.getBoundingClientRect().width };`);
    assert.equal(got.value.ran, false);
    assert.equal(got.value.fetched, false);
    assert.equal(got.value.dataImage, true);
    assert.deepEqual(got.value.violations, ["connect-src", "img-src", "script-src"]);
    assert.equal(got.value.inlineStyle, 123);
  });

  it("keeps the window on our pages and sends links to the desktop", async () => {
    assert.deepEqual(await s.invoke("open_url", { url: "  https://example.com/a b?c=1&d=$(id)  " }), { value: null });
    assert.deepEqual(await s.invoke("open_url", { url: "file:///etc/passwd" }), { rejected: "不支持的链接类型" });
    const installer = join(desktop.home, "tovra-1.9.1.DEB");
    writeFileSync(installer, "package");
    assert.deepEqual(await s.invoke("open_installer", { path: installer }), { value: null });
    assert.deepEqual(await s.invoke("open_installer", { path: join(desktop.home, "gone.rpm") }), { rejected: "安装包不存在" });
    assert.deepEqual(await s.invoke("open_installer", { path: join(desktop.home, "setup.dmg") }), { rejected: "不支持的安装包类型" });
    await s.waitFor(() => desktop.opened().length >= 2, 10000, "xdg-open");
    // One argument each, never through a shell: "$(id)" stays text.
    assert.deepEqual(desktop.opened().sort(), [["https://example.com/a b?c=1&d=$(id)"], [installer]].sort());

    assert.equal(await s.execute("return window.open('https://example.com/popup');"), null);
    await s.execute("location.href = 'https://example.com/away';");
    await sleep(500);
    assert.match(await s.url(), /^tovra:\/\/app\//);
    // The bridge still answers after the refused navigation.
    assert.deepEqual(await s.invoke("take_pending_open_files", {}), { value: [] });
  });

  it("sends the menu's accelerators to the page as menu-action", { skip: !process.env.TOVRA_XKEY }, async () => {
    const shown = () => s.execute("return window.__tovraTest.menuAction();");
    const tabs = () => s.execute("return window.__tovraTest.documents().order.length;");
    // One press, one action: Ctrl+N opens exactly one new tab; Ctrl+E asks for the export dialog.
    const before = await tabs();
    for (const [key, payload] of [["e", "export"], ["n", "new"]]) {
      const r = await desktop.exec(process.env.TOVRA_XKEY, [`ctrl+${key}`, "500", "400"]);
      assert.equal(r.code, 0, r.stderr);
      await s.waitFor(async () => (await shown()) === payload, 10000, `menu-action ${payload}`);
    }
    await sleep(500);
    assert.equal(await tabs(), before + 1);
    assert.equal(await s.execute("return document.querySelectorAll('[data-testid=tab]').length;"), before + 1);
  });

  it("offers the version and the native dialogs, which answer when closed", async () => {
    assert.deepEqual(await s.invoke("shell:app_version", {}), { value: "1.9.0" });
    assert.deepEqual(await s.invoke("shell:dialog_open", { filters: 5 }), {
      rejected: "invalid args `filters` for command `shell:dialog_open`: invalid type, expected a sequence",
    });
    if (!process.env.TOVRA_XKEY) return;
    const dir = join(desktop.home, "save-here");
    mkdirSync(dir);
    // A save dialog accepted with its proposed name answers the full path.
    await s.execute(`window.__saved = null; window.__tovra.invoke("shell:dialog_save", {
        filters: [{ name: "Tovra", extensions: ["tov"] }], defaultPath: arguments[0] }).then((p) => { window.__saved = p; });`,
      [join(dir, "新事故树.tov")]);
    let saved = null;
    for (let i = 0; i < 20 && saved === null; i++) {
      await sleep(500);
      await desktop.exec(process.env.TOVRA_XKEY, ["Return", "550", "360"]);
      saved = await s.execute("return window.__saved;");
    }
    assert.equal(saved, join(dir, "新事故树.tov"));
    // A cancelled open dialog answers null.
    await s.execute(`window.__opened = "pending"; window.__tovra.invoke("shell:dialog_open", { multiple: true })
        .then((p) => { window.__opened = p; });`);
    let opened = "pending";
    for (let i = 0; i < 20 && opened === "pending"; i++) {
      await sleep(500);
      await desktop.exec(process.env.TOVRA_XKEY, ["Escape", "550", "360"]);
      opened = await s.execute("return window.__opened;");
    }
    assert.equal(opened, null);
  });

  it("answers only our own page", async () => {
    await s.navigate("about:blank");
    const got = await s.executeAsync("return await window.__tovra.invoke('take_pending_open_files', {});");
    assert.deepEqual(got, { rejected: "Error: the native bridge serves only the program's own page" });
    await s.navigate("tovra://app/");
    await s.waitForPage();
  });

  it("serves the page for any unknown path of our own scheme", async () => {
    const page = await s.executeAsync(
      "const r = await fetch('/assets/no-such-file.js'); return { status: r.status, page: (await r.text()).includes('<div id=\"root\">') };",
    );
    assert.deepEqual(page, { value: { status: 200, page: true } });
    await s.navigate("tovra://app/no-such-page");
    await s.waitForPage();
    assert.deepEqual(await s.invoke("take_pending_open_files", {}), { value: [] });
  });
});
