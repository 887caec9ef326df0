// The application frame in the real window, as a user works: the home page at start, a template
// opened from it, an edit, tabs switched with the keys (pressed through X, so GTK sees them), a
// dirty tab closed (cancel, don't save, save), a recent file reopened from the home page, the tabs
// restored after a restart, documents from the command line and from a second launch, and the
// window's close button, which asks first when a tab has unsaved changes.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Desktop, documentText } from "./harness.mjs";

const haveX = !!process.env.TOVRA_XKEY && !!process.env.TOVRA_XCLOSE && !!process.env.TOVRA_XWINDOW;

describe("the application frame", { timeout: 300000, skip: !haveX }, () => {
  let desktop;
  let s;

  const tabs = () =>
    s.execute(`const d = window.__tovraTest.documents();
      return d.order.map((id) => ({ id, active: id === d.activeId, dirty: d.docs[id].dirty, path: d.docs[id].filePath,
        title: document.querySelector('[data-tab-id="' + id + '"] [data-testid=tab-title]')?.textContent }));`);
  const activeIndex = async () => (await tabs()).findIndex((t) => t.active);
  const has = (testid) => s.execute(`return !!document.querySelector('[data-testid="${testid}"]');`);
  const click = (selector) =>
    s.execute(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;`, [selector]);
  // Clicks a button of the dialog a moment after the script has answered (the click may close the
  // window, and the answer must reach the driver first, also on a loaded machine).
  const clickButton = (text) =>
    s.execute(`const b = [...document.querySelectorAll('[role=dialog] button')].find((x) => x.textContent === arguments[0]);
      if (!b) return false; setTimeout(() => b.click(), 300); return true;`, [text]);
  const dialogTitle = () => s.execute("const d = document.querySelector('[role=dialog]'); return d ? d.getAttribute('aria-label') : null;");
  // Whether the program's window has left the screen.
  const windowGone = async () => (await desktop.exec(process.env.TOVRA_XWINDOW, ["Tovra"])).code === 1;

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("starts on the home page with the templates and no recent file", async () => {
    assert.equal(await has("home-page"), true);
    assert.equal(await has("main-layout"), false);
    const text = await s.execute("return document.querySelector('[data-testid=home-page]').textContent;");
    for (const t of ["开始", "新建空白项目", "AI 生成事故树", "打开项目…", "最近", "还没有最近项目 · 新建、打开或从模板开始", "从模板开始", "火灾爆炸"])
      assert.ok(text.includes(t), t);
    await desktop.screenshot("frame-home");
  });

  it("opens a template from the home page into the main layout", async () => {
    assert.equal(await click("[data-testid=template-fire]"), true);
    await s.waitFor(() => has("node-T"), 20000, "the template's tree");
    const t = await tabs();
    assert.equal(t.length, 1);
    assert.equal(t[0].title, "火灾爆炸");
    const status = await s.execute("return document.querySelector('[data-testid=status-bar]').textContent;");
    assert.match(status, /AI 未配置/);
    assert.match(status, /普通模式/);
    assert.match(status, /节点\d+· 门\d+·事件\d+/);
    assert.match(status, /显示：完整/);
    assert.equal(await has("properties-panel"), true);
    assert.equal(await has("main-toolbar"), true);
    assert.equal(await has("ai-panel"), true);
    for (const slot of ["results-panel"])
      assert.equal(await s.execute(`return !!document.querySelector('[data-slot="${slot}"]');`), true, slot);
    // The check at start finds no release server here: no banner, nothing said.
    assert.equal(await has("update-banner"), false);
    assert.equal(await has("update-toast"), false);
    await sleep(800);  // the canvas's entrance has settled
    await desktop.screenshot("frame-template");
  });

  it("marks an edited tab unsaved", async () => {
    await s.execute("window.__tovraTest.setProb('X1', 0.25);");
    await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=tab] [aria-label=未保存]');"), 5000, "the unsaved dot");
    assert.equal((await tabs())[0].dirty, true);
  });

  it("switches tabs with the keys", async () => {
    await s.xkey("ctrl+t");
    await s.waitFor(async () => (await tabs()).length === 2, 5000, "a second tab");
    await s.xkey("ctrl+t");
    await s.waitFor(async () => (await tabs()).length === 3, 5000, "a third tab");
    assert.equal(await activeIndex(), 2);
    const steps = [["ctrl+1", 0], ["ctrl+Tab", 1], ["ctrl+Tab", 2], ["ctrl+Tab", 0], ["ctrl+shift+Tab", 2], ["ctrl+2", 1]];
    for (const [key, want] of steps) {
      await s.xkey(key);
      await s.waitFor(async () => (await activeIndex()) === want, 5000, `${key} → tab ${want + 1}`);
    }
    // No fifth tab: Ctrl+5 changes nothing.
    await s.xkey("ctrl+5");
    await sleep(300);
    assert.equal(await activeIndex(), 1);
    // A clean tab closes without a question.
    await s.xkey("ctrl+w");
    await s.waitFor(async () => (await tabs()).length === 2, 5000, "the clean tab closed");
    assert.equal(await dialogTitle(), null);
  });

  it("asks before closing a dirty tab: cancel keeps it, don't save drops it", async () => {
    await s.xkey("ctrl+1");
    await s.waitFor(async () => (await activeIndex()) === 0, 5000, "the dirty tab");
    await s.xkey("ctrl+w");
    await s.waitFor(async () => (await dialogTitle()) === "「火灾爆炸」尚未保存", 5000, "the question");
    const text = await s.execute("return document.querySelector('[role=dialog]').textContent;");
    assert.match(text, /关闭前是否保存改动？/);
    await desktop.screenshot("frame-unsaved");
    assert.equal(await clickButton("取消"), true);
    await s.waitFor(async () => (await dialogTitle()) === null, 5000, "the question gone");
    assert.equal((await tabs()).length, 2);
    assert.equal((await tabs())[0].dirty, true);

    await s.xkey("ctrl+w");
    await s.waitFor(async () => (await dialogTitle()) !== null, 5000, "the question again");
    assert.equal(await clickButton("不保存"), true);
    await s.waitFor(async () => (await tabs()).length === 1, 5000, "the tab dropped");
  });

  let savedPath;
  it("saves a dirty tab when asked to close it, then reopens it from the recent files", async () => {
    savedPath = join(desktop.home, "泵站.tov");
    const ok = await s.call("window.__tovraTest.newFromTemplate('shock'); return await window.__tovraTest.saveActiveAs(args[0]);", [savedPath]);
    assert.equal(ok, true);
    await s.execute("window.__tovraTest.rename('T', '改过的顶事件');");
    await s.waitFor(async () => (await tabs()).some((t) => t.path === savedPath && t.dirty), 5000, "the saved tab dirty");
    await s.xkey("ctrl+w");
    await s.waitFor(async () => (await dialogTitle()) === "「泵站」尚未保存", 5000, "the question");
    assert.equal(await clickButton("保存"), true);
    await s.waitFor(async () => !(await tabs()).some((t) => t.path === savedPath), 5000, "the tab saved and closed");
    assert.match(readFileSync(savedPath, "utf8"), /改过的顶事件/);

    // Close the last tab (clean): the home page lists the file among the recent ones.
    await s.xkey("ctrl+w");
    await s.waitFor(() => has("home-page"), 5000, "the home page");
    const cards = await s.execute("return [...document.querySelectorAll('[data-testid=recent-card]')].map((c) => c.textContent);");
    assert.equal(cards.length, 1);
    assert.match(cards[0], /^泵站/);
    assert.equal(await click("[data-testid=recent-card]"), true);
    await s.waitFor(async () => (await tabs()).length === 1, 5000, "the recent file opened");
    const t = await tabs();
    assert.equal(t[0].path, savedPath);
    assert.equal(t[0].title, "泵站");
    assert.equal(t[0].dirty, false);
  });

  it("restores the tabs after a restart", async () => {
    const second = join(desktop.home, "second.tov");
    writeFileSync(second, documentText("第二个"));
    await s.call("await window.__tovraTest.openPath(args[0]);", [second]);
    await s.waitFor(async () => (await tabs()).length === 2, 5000, "two tabs");
    await s.xkey("ctrl+1");
    await s.waitFor(async () => (await activeIndex()) === 0, 5000, "the first tab active");
    await sleep(600);  // the restore entry is written 400 ms after the last change
    // Quit with nothing unsaved: no question, the window closes.
    await s.xkey("ctrl+q");
    await s.waitFor(windowGone, 10000, "the window closed");
    await s.close();

    s = await desktop.session();
    await s.waitForTestHooks();
    await s.waitFor(async () => (await tabs()).length === 2, 10000, "the restored tabs");
    const t = await tabs();
    assert.deepEqual(t.map((x) => x.path), [savedPath, second]);
    assert.equal(await activeIndex(), 0);
    assert.ok(t.every((x) => !x.dirty));
  });

  it("asks before the window's close button closes a window with a dirty tab", async () => {
    await s.execute("window.__tovraTest.setProb('X1', 0.5);");
    await s.waitFor(async () => (await tabs()).some((t) => t.dirty), 5000, "a dirty tab");
    const r = await desktop.exec(process.env.TOVRA_XCLOSE, []);
    assert.equal(r.code, 0, r.stderr);
    await s.waitFor(async () => /尚未保存$/.test((await dialogTitle()) ?? ""), 5000, "the question");
    await sleep(4000);  // longer than the program waits for a page that does not answer
    assert.equal(await windowGone(), false, "the window stays while the question is open");
    assert.equal(await clickButton("取消"), true);
    await sleep(500);
    assert.equal(await windowGone(), false);
    assert.equal((await tabs()).length, 2);

    await desktop.exec(process.env.TOVRA_XCLOSE, []);
    await s.waitFor(async () => (await dialogTitle()) !== null, 5000, "the question again");
    assert.equal(await clickButton("不保存"), true);
    await s.waitFor(windowGone, 10000, "the window closed");
    await s.close();
  });

  it("opens a document given on the command line and one sent to the running program", async () => {
    const a = join(desktop.home, "命令行.tov");
    const b = join(desktop.home, "second launch.tovra");
    writeFileSync(a, documentText("命令行"));
    writeFileSync(b, documentText("再次启动"));
    s = await desktop.session([a]);
    await s.waitForTestHooks();
    await s.waitFor(async () => (await tabs()).some((t) => t.path === a && t.active), 10000, "the command-line document");
    const second = await desktop.run([b]);
    assert.equal(second.code, 0, second.stderr);
    await s.waitFor(async () => (await tabs()).some((t) => t.path === b && t.active), 10000, "the second launch's document");
    const titles = (await tabs()).map((t) => t.title);
    assert.ok(titles.includes("命令行") && titles.includes("second launch"), JSON.stringify(titles));
  });

  it("closes a window whose page does not answer after a few seconds", async () => {
    await s.navigate("about:blank");
    const r = await desktop.exec(process.env.TOVRA_XCLOSE, []);
    assert.equal(r.code, 0, r.stderr);
    await sleep(1000);
    assert.equal(await windowGone(), false, "not at once");
    await s.waitFor(windowGone, 10000, "the window closed");
    assert.equal(existsSync(join(desktop.home, "命令行.tov")), true);
  });
});
