// End-to-end: the main toolbar in the real window on a template: compute shows the card with the
// top event's probability, the view switch goes to the analysis view and back, the layout
// mode and node size change from their buttons while undo and Ctrl+Z step over them, and Ctrl+S
// and Ctrl+O, which the native menu owns, save and open once per real key press. Pictures are
// kept under tests/artifacts/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Desktop, documentText } from "./harness.mjs";

describe("the main toolbar", { timeout: 300000 }, () => {
  let desktop;
  let s;

  const doc = () => s.execute("const d = window.__tovraTest.activeDoc(); return { layoutMode: d.project.layoutMode ?? 'standard', nodeSize: d.project.nodeSize ?? 'standard', prob: d.project.tree.nodes.X1.prob, past: d.past.length, viewMode: d.viewMode, top: d.analysis.result?.quantitative?.top_probability ?? null };");
  const pressed = (label) => s.execute("return document.querySelector(`[data-testid=main-toolbar] button[aria-label=\"${arguments[0]}\"]`)?.getAttribute('aria-pressed') ?? null;", [label]);
  const disabled = (label) => s.execute("return document.querySelector(`[data-testid=main-toolbar] button[aria-label=\"${arguments[0]}\"]`)?.disabled ?? null;", [label]);
  const until = (check, what) => s.waitFor(check, 15000, what);

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.openTemplate("fire");
  });

  after(async () => {
    await desktop?.stop();
  });

  it("computes from the toolbar and shows the card with the top event's probability", async () => {
    assert.equal(await disabled("撤销（Ctrl+Z）"), true);
    assert.equal(await disabled("重做（Ctrl+Shift+Z）"), true);
    // The template's basic events get probabilities, so that the result has a top probability.
    await s.execute("const t = window.__tovraTest; for (const n of Object.values(t.activeDoc().project.tree.nodes)) if (n.kind === 'basic') t.setProb(n.id, 0.01);");
    await until(async () => (await disabled("撤销（Ctrl+Z）")) === false, "undo enabled after the edits");
    await s.click('[data-testid=main-toolbar] button[aria-label="计算"]');
    await until(() => s.execute("return !!document.querySelector('[data-testid=compute-result-card]');"), "the compute card");
    const { top } = await doc();
    assert.equal(typeof top, "number");
    const card = await s.execute("const c = document.querySelector('[data-testid=compute-result-card]'); return { text: c.textContent, raw: c.querySelector('[data-raw]')?.getAttribute('data-raw') ?? null };");
    assert.match(card.text, /计算完成 · 顶事件概率/);
    assert.ok(card.raw !== null && Math.abs(Number(card.raw) - top) <= 1e-12 * Math.max(1, top), `card ${card.raw} vs result ${top}`);
    await desktop.screenshot("toolbar-compute");
  });

  it("switches to the analysis view from the card and back from the view switch", async () => {
    await s.click("[data-testid=compute-result-card] button:not([aria-label])");
    await until(async () => (await doc()).viewMode === "analysis", "the analysis view");
    assert.equal(await s.execute("return !!document.querySelector('[data-slot=analysis-view]');"), true);
    assert.equal(await s.execute("return !!document.querySelector('[data-testid=compute-result-card]');"), false);
    assert.equal(await pressed("节点大小：标准"), null, "the model groups leave the toolbar");
    assert.equal(await s.execute("return document.querySelector('[data-viewswitch=analysis]').getAttribute('aria-pressed');"), "true");
    await desktop.screenshot("toolbar-analysis");
    await s.click("[data-viewswitch=model]");
    await until(async () => (await doc()).viewMode === "model", "the model view");
    assert.equal(await s.execute("return !!document.querySelector('[data-slot=analysis-view]');"), false);
    assert.equal(await pressed("节点大小：标准"), "true");
  });

  it("changes layout mode and node size, and undo steps over the edits around them", async () => {
    const steps = (await doc()).past;
    await s.click('[data-testid=main-toolbar] button[aria-label="紧凑布局：收紧横向间距"]');
    await s.click('[data-testid=main-toolbar] button[aria-label="节点大小：宽"]');
    await until(async () => {
      const d = await doc();
      return d.layoutMode === "compact" && d.nodeSize === "wide";
    }, "the compact layout and wide nodes");
    assert.equal(await pressed("紧凑布局：收紧横向间距"), "true");
    assert.equal(await pressed("标准布局：常规间距"), "false");
    assert.equal(await pressed("节点大小：宽"), "true");
    // Layout and size are display settings of the document: no undo step of their own.
    assert.equal((await doc()).past, steps);

    const before = (await doc()).prob;
    await s.execute("window.__tovraTest.setProb('X1', 0.25);");
    await until(async () => (await doc()).prob === 0.25, "the edit");
    await until(async () => (await disabled("撤销（Ctrl+Z）")) === false, "undo enabled");
    await s.click('[data-testid=main-toolbar] button[aria-label="节点大小：更宽"]');
    await until(async () => (await doc()).nodeSize === "xwide", "the wider nodes");

    await s.click('[data-testid=main-toolbar] button[aria-label="撤销（Ctrl+Z）"]');
    await until(async () => (await doc()).prob === before, "undo from the toolbar");
    // The snapshot from before the edit holds the size chosen before it.
    assert.deepEqual(await doc().then((d) => [d.layoutMode, d.nodeSize]), ["compact", "wide"]);
    assert.equal(await disabled("重做（Ctrl+Shift+Z）"), false);
    await s.click('[data-testid=main-toolbar] button[aria-label="重做（Ctrl+Shift+Z）"]');
    await until(async () => (await doc()).prob === 0.25, "redo from the toolbar");

    // Ctrl+Z from the keyboard undoes once per press.
    await s.xkey("ctrl+z");
    await until(async () => (await doc()).prob === before, "undo from the keyboard");
    assert.equal((await doc()).past, steps);
    await s.xkey("ctrl+shift+z");
    await until(async () => (await doc()).prob === 0.25, "redo from the keyboard");
    assert.equal((await doc()).past, steps + 1);
    await desktop.screenshot("toolbar-layout");
  });

  it("saves and opens once per press of Ctrl+S and Ctrl+O", async () => {
    const dir = mkdtempSync(join(desktop.home, "keys-"));
    const path = join(dir, "fire.tov");
    const calls = () => s.execute("return window.__tovraTest.dialogCalls().map((c) => c.kind);");
    const saved = () => (existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : null);
    try {
      // A new document: the press asks for a place once and writes the file.
      await s.execute("window.__tovraTest.answerDialogs({ save: [arguments[0]] });", [path]);
      await s.xkey("ctrl+s");
      await until(async () => saved() !== null && (await s.execute("return window.__tovraTest.activeDoc().dirty;")) === false, "the saved file");
      // A second handler of the same press would ask again (and be answered "cancelled").
      await sleep(1000);
      assert.deepEqual(await calls(), ["save"]);

      // A saved document saves under its path without a dialog.
      await s.execute("window.__tovraTest.setProb('X1', 0.5);");
      await s.xkey("ctrl+s");
      await until(() => saved()?.tree?.nodes?.X1?.prob === 0.5, "the edit on disk");
      await sleep(500);
      assert.deepEqual(await calls(), ["save"]);

      const other = join(dir, "other.tov");
      writeFileSync(other, documentText("另一个"));
      const tabs = await s.execute("return window.__tovraTest.documents().order.length;");
      await s.execute("window.__tovraTest.answerDialogs({ open: [arguments[0]] });", [other]);
      await s.xkey("ctrl+o");
      await until(() => s.execute("return window.__tovraTest.activeDoc()?.filePath === arguments[0];", [other]), "the opened document");
      await sleep(1000);
      assert.deepEqual(await calls(), ["open"]);
      assert.equal(await s.execute("return window.__tovraTest.documents().order.length;"), tabs + 1);
    } finally {
      await s.execute("window.__tovraTest.restoreDialogs();");
    }
  });
});
