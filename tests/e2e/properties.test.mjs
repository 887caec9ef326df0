// End-to-end: editing a template's nodes from the properties panel and from the event table in
// the real window, with undo and redo of each change, the canvas following every step, and refused
// values leaving the document as it was. Pictures are kept under tests/artifacts/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop } from "./harness.mjs";

const ENTER = "\uE007";
const TAB = "\uE004";
const END = "\uE010";
const BACKSPACE = "\uE003";

describe("the properties panel and the event table", { timeout: 300000 }, () => {
  let desktop;
  let s;

  const node = (id) => s.execute("return window.__tovraTest.activeDoc().project.tree.nodes[arguments[0]] ?? null;", [id]);
  const steps = () => s.execute("return window.__tovraTest.activeDoc().past.length;");
  const undo = () => s.execute("window.__tovraTest.undo();");
  const redo = () => s.execute("window.__tovraTest.redo();");
  const canvasText = (path) =>
    s.execute("const el = document.querySelector(`[data-testid=\"node-${arguments[0]}\"]`); return el ? el.textContent : null;", [path]);
  const panelText = () => s.execute("return document.querySelector('[data-testid=\"properties-panel\"]').textContent;");
  const projectJson = () => s.execute("return JSON.stringify(window.__tovraTest.activeDoc().project);");
  const until = (check, what) => s.waitFor(check, 10000, what);
  // The canvas selects a node when asked to show it: a click on the node's row in the table.
  const select = async (id) => {
    // A row half scrolled under the table's fixed header is brought wholly into view first.
    await s.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'end' });", [`[data-testid="evrow-${id}"]`]);
    await s.click(`[data-testid="evrow-${id}"] td:nth-child(3)`);
    await until(async () => {
      const path = await s.execute("return window.__tovraTest.activeDoc().selectedPath;");
      return path && path[path.length - 1] === id;
    }, `the selection of ${id}`);
  };
  const nameField = () => s.execute("return document.querySelector('[data-testid=\"properties-panel\"] [aria-label=\"名称\"]')?.value ?? null;");

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
    await s.execute("window.__tovraTest.newFromTemplate('fire');");
    await until(() => canvasText("T/M1/X1"), "the template's tree");
    // The event table is a tab of the results panel.
    await s.click("[data-testid=results-tab-events]");
    await until(() => s.execute("return !!document.querySelector('[data-testid=evrow-X1]');"), "the event table");
  });

  after(async () => {
    await desktop?.stop();
  });

  it("selects a node and renames it in the panel, one step per change", async () => {
    await select("X1");
    await until(async () => (await panelText()).includes("基本事件"), "the panel of X1");
    assert.equal(await s.execute("return document.querySelector('[aria-label=\"编号数字\"]').value;"), "1");
    const before = await steps();
    await s.click('[aria-label="名称"]');
    await s.type('[aria-label="名称"]', "AB");
    await until(async () => (await node("X1")).label === "容器/管道泄漏AB", "the new label");
    assert.equal(await steps(), before + 2);
    assert.match(await canvasText("T/M1/X1"), /AB/);
    await undo();
    await until(async () => (await node("X1")).label === "容器/管道泄漏A", "undo of the label");
    // The store answers before the page has drawn the restored record: wait for the field.
    const nameValue = () => s.execute("return document.querySelector('[aria-label=\"名称\"]').value;");
    await until(async () => (await nameValue()) === "容器/管道泄漏A", "the name field after undo");
    await until(async () => !/AB/.test(await canvasText("T/M1/X1")), "the canvas after undo");
    await redo();
    await until(async () => /AB/.test(await canvasText("T/M1/X1")), "the canvas after redo");
  });

  it("changes a gate's type through the gate picker", async () => {
    await select("M1");
    await until(async () => (await panelText()).includes("下级逻辑门"), "the panel of M1");
    const symbol = () => s.execute("return document.querySelector('[data-testid=\"gate-sym-T M1\"]').innerHTML;");
    const orSymbol = await symbol();
    await s.click('[data-testid="gate-picker"]');
    await s.click('[data-testid="gate-opt-and"]');
    await until(async () => (await node("M1")).gate.type === "and", "the AND gate");
    await until(async () => (await symbol()) !== orSymbol, "the canvas's AND symbol");
    await undo();
    await until(async () => (await node("M1")).gate.type === "or" && (await symbol()) === orSymbol, "undo of the gate");
    await redo();
    await until(async () => (await node("M1")).gate.type === "and", "redo of the gate");
  });

  it("enters a probability, refuses one above 1, and switches to a failure rate", async () => {
    await select("X2");
    await until(async () => (await panelText()).includes("失效数据"), "the panel of X2");
    const field = '[aria-label="失效数据值"]';
    await s.type(field, "0.25");
    await until(async () => (await node("X2")).prob === 0.25, "the probability");
    await until(async () => (await panelText()).includes("固定值"), "the effective probability");

    const kept = await projectJson();
    const before = await steps();
    await s.execute("const el = document.querySelector(arguments[0]); el.focus(); el.select();", [field]);
    await s.type(field, "2");
    await until(async () => (await panelText()).includes("概率须为 0~1 之间的数"), "the field's error");
    assert.equal(await s.execute("return document.querySelector(arguments[0]).getAttribute('aria-invalid');", [field]), "true");
    await s.type(field, TAB);
    await until(async () => (await s.execute("return document.querySelector(arguments[0]).value;", [field])) === "0.25", "the stored value shown again");
    assert.equal(await steps(), before);
    assert.equal(await projectJson(), kept);

    await s.click('[data-testid="prob-mode-rate"]');
    await until(async () => (await node("X2")).probMode === "rate", "rate mode");
    await until(async () => (await panelText()).includes("需先设任务时间 T"), "the rate note");
    await undo();
    await until(async () => (await node("X2")).probMode !== "rate" && (await node("X2")).prob === 0.25, "undo of the mode");
    await redo();
    await until(async () => (await node("X2")).probMode === "rate", "redo of the mode");
  });

  it("gives a node a new number, refuses 0 and follows on the canvas", async () => {
    const idField = '[data-testid="properties-panel"] [aria-label="编号数字"]';
    await s.type(idField, END + BACKSPACE + "0" + ENTER);
    await until(async () => (await panelText()).includes("编号数字须 ≥ 1"), "the id error");
    assert.notEqual(await node("X2"), null);
    await s.type(idField, END + BACKSPACE + "7" + ENTER);
    await until(async () => (await node("X7")) !== null && (await node("X2")) === null, "the new id");
    await until(async () => (await canvasText("T/M1/X7")) !== null, "the canvas's X7");
    await undo();
    await until(async () => (await canvasText("T/M1/X2")) !== null && (await canvasText("T/M1/X7")) === null, "undo of the id");
    await redo();
    await until(async () => (await canvasText("T/M1/X7")) !== null, "redo of the id");
  });

  it("edits names, values, modes and ids in the event table", async () => {
    const name = '[aria-label="名称 X3"]';
    await s.clear(name);
    await s.type(name, "Spark" + TAB);
    await until(async () => (await node("X3")).label === "Spark", "the table's label");
    await until(async () => /Spark/.test(await canvasText("T/M2/X3")), "the canvas's label");
    await undo();
    await until(async () => (await node("X3")).label === "明火作业" && !/Spark/.test(await canvasText("T/M2/X3")), "undo of the label");
    await redo();
    await until(async () => (await node("X3")).label === "Spark", "redo of the label");

    const value = '[aria-label="值 X3"]';
    const kept = await projectJson();
    await s.type(value, "abc" + ENTER);
    await until(async () => (await s.execute("return document.querySelector(arguments[0]).getAttribute('aria-invalid');", [value])) === "true", "the cell's error");
    assert.equal(await projectJson(), kept);
    await s.clear(value);
    await s.type(value, "0.1" + ENTER);
    await until(async () => (await node("X3")).prob === 0.1, "the table's value");
    await undo();
    await until(async () => (await node("X3")).prob === undefined, "undo of the value");
    await redo();
    await until(async () => (await node("X3")).prob === 0.1, "redo of the value");

    await s.click('[data-testid="evrow-X3"] [aria-pressed="false"]');
    await until(async () => (await node("X3")).probMode === "rate", "the table's rate mode");
    await undo();
    await until(async () => (await node("X3")).prob === 0.1, "undo of the table's mode");
    await redo();
    await until(async () => (await node("X3")).probMode === "rate", "redo of the table's mode");

    const id = '[data-testid="evrow-X4"] [aria-label="编号数字"]';
    await s.type(id, END + BACKSPACE + "1" + ENTER);
    await until(async () => s.execute("return !!document.querySelector('[role=dialog][aria-label=\"编号冲突\"]');"), "the conflict popover").catch(async (e) => {
      throw new Error(e.message + ": " + (await s.execute("return document.querySelector('[data-testid=\"evrow-X4\"]')?.outerHTML ?? Object.keys(window.__tovraTest.activeDoc().project.tree.nodes).join();")));
    });
    await s.click('[role=dialog][aria-label="编号冲突"] button:last-child');
    await until(async () => (await node("X1")).label === "电气/静电火花" && (await node("X4")).label.startsWith("容器/管道泄漏"), "the swap");
    await until(async () => (await canvasText("T/M2/X1")) !== null && (await canvasText("T/M1/X4")) !== null, "the canvas after the swap");
    await undo();
    await until(async () => (await node("X4")).label === "电气/静电火花", "undo of the swap");
    await redo();
    await until(async () => (await node("X1")).label === "电气/静电火花", "redo of the swap");
  });

  it("a click on a table row selects its node for the panel and the canvas", async () => {
    await select("M2");
    await until(async () => (await nameField()) === "点火源出现", "the panel of M2");
    await desktop.screenshot("properties-panel");
  });
});
