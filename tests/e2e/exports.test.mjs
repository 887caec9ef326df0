// End-to-end: every export kind through the export dialog in the real window, into a fresh
// folder: the merged tree picture as SVG and as PNG, the workbook, the Word report and the Galileo
// text. The save dialog's answers are the test's paths (the page's test hooks stand in for the
// native dialog); each file is checked to exist and to be what its name says. The report's and
// workbook's contents are read back by LibreOffice in the front-end's own tests.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { after, before, describe, it } from "node:test";
import { Desktop, keepArtifact, pngSize } from "./harness.mjs";

// The entries of a zip archive by name, read through its central directory.
function unzip(bytes) {
  const b = Buffer.from(bytes);
  let end = b.length - 22;
  while (end >= 0 && b.readUInt32LE(end) !== 0x06054b50) end--;
  if (end < 0) throw new Error("not a zip archive");
  const count = b.readUInt16LE(end + 10);
  let at = b.readUInt32LE(end + 16);
  const out = new Map();
  for (let i = 0; i < count; i++) {
    if (b.readUInt32LE(at) !== 0x02014b50) throw new Error("broken central directory");
    const method = b.readUInt16LE(at + 10);
    const size = b.readUInt32LE(at + 20);
    const nameLength = b.readUInt16LE(at + 28);
    const extra = b.readUInt16LE(at + 30);
    const comment = b.readUInt16LE(at + 32);
    const local = b.readUInt32LE(at + 42);
    const name = b.toString("utf8", at + 46, at + 46 + nameLength);
    const start = local + 30 + b.readUInt16LE(local + 26) + b.readUInt16LE(local + 28);
    const raw = b.subarray(start, start + size);
    out.set(name, method === 8 ? inflateRawSync(raw) : raw);
    at += 46 + nameLength + extra + comment;
  }
  return out;
}

describe("exports through the export dialog", { timeout: 300000 }, () => {
  let desktop;
  let s;
  let dir;
  const until = (check, what, ms = 15000) => s.waitFor(check, ms, what);
  const dialogOpen = () => s.execute("return !!document.querySelector('[role=dialog][aria-label=\"导出\"]');");

  // A real click on the first element under `scope` whose text is `text`.
  async function clickText(scope, text) {
    const found = await s.execute(
      "document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e')); const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); if (!el) return false; el.setAttribute('data-e2e', 'target'); return true;",
      [scope, text],
    );
    assert.ok(found, `no "${text}" under ${scope}`);
    await s.click("[data-e2e=target]");
  }

  async function openDialog() {
    await s.click('[data-testid=main-toolbar] button[aria-label="导出（图 / 表）"]');
    await until(dialogOpen, "the export dialog");
  }

  // Runs one export from the open dialog and waits for its file; answers the file's bytes.
  async function exportTo(name, button = "导出", closes = true) {
    const path = join(dir, name);
    await s.execute("window.__tovraTest.answerDialogs({ save: [arguments[0]] });", [path]);
    await clickText('[role=dialog][aria-label="导出"] button', button);
    await until(() => {
      try {
        return statSync(path).size > 0;
      } catch {
        return false;
      }
    }, name, 60000);
    if (closes) await until(async () => !(await dialogOpen()), "the dialog to close after " + name);
    const calls = await s.execute("return window.__tovraTest.dialogCalls();");
    assert.equal(calls.length, 1, `one save dialog for ${name}`);
    assert.equal(calls[0].kind, "save");
    assert.equal(calls[0].options.defaultPath.split(".").pop(), name.split(".").pop());
    const bytes = readFileSync(path);
    keepArtifact(`export-${name}`, bytes);
    return bytes;
  }

  before(async () => {
    desktop = await new Desktop().start();
    dir = mkdtempSync(join(desktop.home, "exports-"));
    s = await desktop.session();
    await s.openTemplate("fire");
    await s.execute("const t = window.__tovraTest; for (const n of Object.values(t.activeDoc().project.tree.nodes)) if (n.kind === 'basic') t.setProb(n.id, 0.02);");
  });
  after(async () => {
    await s?.execute("window.__tovraTest.restoreDialogs();").catch(() => {});
    await desktop?.stop();
  });

  it("writes the merged tree picture as SVG", async () => {
    await openDialog();
    await desktop.screenshot("export-dialog");
    await clickText('[role=dialog][aria-label="导出"] button', "SVG");
    const svg = (await exportTo("tree.svg")).toString("utf8");
    assert.match(svg, /^(<\?xml[^>]*>\s*)?<svg[\s>]/);
    assert.match(svg, /<\/svg>\s*$/);
    // The tree's own labels are in the picture.
    const labels = await s.execute("return Object.values(window.__tovraTest.activeDoc().project.tree.nodes).map((n) => n.label);");
    for (const label of labels.slice(0, 3)) assert.ok(svg.includes(label), `the picture names ${label}`);
  });

  it("writes the merged tree picture as PNG", async () => {
    await openDialog();
    const png = await exportTo("tree.png");
    const size = pngSize(png);
    assert.ok(size.width > 100 && size.height > 100, `picture of ${size.width} × ${size.height}`);
  });

  it("writes the workbook with its four sheets", async () => {
    await openDialog();
    await clickText('[role=dialog][aria-label="导出"] button[role=radio]', "数据表格割集/径集/重要度/事件对照 · xlsx");
    const bytes = await exportTo("data.xlsx");
    assert.equal(bytes.subarray(0, 4).toString("latin1"), "PK\x03\x04");
    const entries = unzip(bytes);
    const workbook = entries.get("xl/workbook.xml")?.toString("utf8") ?? "";
    const sheets = [...workbook.matchAll(/<sheet\b[^>]*\bname="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(sheets, ["最小割集", "最小径集", "重要度", "事件对照"]);
  });

  it("writes the Word report", async () => {
    await openDialog();
    await clickText('[role=dialog][aria-label="导出"] button[role=radio]', "专业报告完整分析章节 · Word .docx");
    const bytes = await exportTo("report.docx");
    assert.equal(bytes.subarray(0, 4).toString("latin1"), "PK\x03\x04");
    const entries = unzip(bytes);
    assert.match(entries.get("[Content_Types].xml")?.toString("utf8") ?? "", /wordprocessingml\.document\.main\+xml/);
    const body = entries.get("word/document.xml")?.toString("utf8") ?? "";
    for (const heading of ["一、事故树分析概述", "二、事故树图", "定性分析", "结论与对策措施建议"]) assert.ok(body.includes(heading), heading);
    // The tree picture is embedded.
    assert.ok([...entries.keys()].some((n) => n.startsWith("word/media/")), "pictures in word/media");
  });

  it("writes the Galileo text and says so in the dialog", async () => {
    await openDialog();
    const text = (await exportTo("tree.dft", "导出 Galileo .dft", false)).toString("utf8");
    assert.match(text, /^toplevel "[^"]+";/m);
    const nodes = await s.execute("return Object.keys(window.__tovraTest.activeDoc().project.tree.nodes);");
    for (const id of nodes) assert.ok(text.includes(`"${id}"`), `the file names ${id}`);
    await until(() => s.execute("return document.querySelector('[role=dialog][aria-label=\"导出\"] [role=status]')?.textContent === '已导出 Galileo .dft';"), "the status line");
    await s.click('[role=dialog][aria-label="导出"] button[aria-label="关闭"]');
    await until(async () => !(await dialogOpen()), "the dialog to close");
  });
});
