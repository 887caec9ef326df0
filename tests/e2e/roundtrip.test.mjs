// A document's round trip in the real program: made from a template, edited, saved through the
// store's save path (write_file) into a fresh folder, reopened (read_file and the reader) in a new
// tab, and compared. The front-end functions are reached through the page's test hooks
// (automation runs only); the save dialog's answer is the test's path.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop, keepArtifact, pngSize } from "./harness.mjs";

// The canvas's camera transform, the canvas's screen box and the screen box of every drawn node.
const FRAMING = `
  const root = document.querySelector('[data-testid="canvas-root"]');
  const cam = document.querySelector('[data-testid="canvas-camera"]');
  if (!root || !cam) return null;
  const nodes = [...cam.querySelectorAll('[data-testid^="node-"]')];
  const r = root.getBoundingClientRect();
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const n of nodes) {
    const b = n.getBoundingClientRect();
    box.left = Math.min(box.left, b.left);
    box.top = Math.min(box.top, b.top);
    box.right = Math.max(box.right, b.right);
    box.bottom = Math.max(box.bottom, b.bottom);
  }
  return {
    transform: cam.getAttribute("transform"),
    nodes: nodes.length,
    root: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
    box,
  };`;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

describe("document round trip", { timeout: 120000 }, () => {
  let desktop;
  let s;
  let dir;

  before(async () => {
    desktop = await new Desktop().start();
    dir = mkdtempSync(join(desktop.home, "documents-"));
    s = await desktop.session();
    await s.waitForTestHooks();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("saves an edited template to a file that reopens identical", async () => {
    const path = join(dir, "中毒 窒息.tov");
    const label = "积聚<改>&\"";
    const saved = await s.call(`
      const t = window.__tovraTest;
      const tab = t.newFromTemplate("poison");
      t.rename("X1", args[1]);
      t.setProb("X2", 0.0125);
      const edited = t.activeDoc();
      const ok = await t.saveActiveAs(args[0]);
      const d = t.documents().docs[tab];
      return {
        tab,
        ok,
        toast: t.toast(),
        editedDirty: edited.dirty,
        steps: d.past.length,
        filePath: d.filePath,
        dirty: d.dirty,
        project: JSON.stringify(d.project),
        savedProject: JSON.stringify(d.savedProject),
      };`, [path, label]);
    assert.equal(saved.ok, true, `save failed: ${saved.toast}`);
    assert.equal(saved.toast, null);
    assert.equal(saved.editedDirty, true);
    assert.equal(saved.steps, 2, "two edits, two undo steps");
    assert.equal(saved.filePath, path);
    assert.equal(saved.dirty, false, "clean once saved");
    assert.equal(saved.project, saved.savedProject);
    const project = JSON.parse(saved.project);
    assert.equal(project.meta.name, "中毒 窒息", "the document takes the file's name");
    assert.equal(project.tree.nodes.X1.label, label);
    assert.equal(project.tree.nodes.X2.prob, 0.0125);

    // The file: only the document in the folder (written in place of a temporary file), UTF-8 JSON
    // with two-space indent, the project's keys in order, then the two pictures.
    assert.deepEqual(readdirSync(dir), ["中毒 窒息.tov"]);
    const text = readFileSync(path, "utf8");
    const file = JSON.parse(text);
    assert.equal(text, JSON.stringify(file, null, 2));
    const { thumbnailSvg, thumbnail, ...rest } = file;
    assert.deepEqual(Object.keys(file).slice(-2), ["thumbnailSvg", "thumbnail"]);
    assert.equal(JSON.stringify(rest), saved.project, "the file holds the saved project");
    const svg = Buffer.from(thumbnailSvg, "base64").toString("utf8");
    assert.match(svg, /^<svg[\s>]/);
    assert.ok(svg.includes("积聚&lt;改&gt;&amp;&quot;"), "the edited label is in the picture, escaped");
    const png = Buffer.from(thumbnail, "base64");
    const size = pngSize(png);
    assert.equal(Math.max(size.width, size.height), 512);
    keepArtifact("roundtrip-thumbnail.png", png);

    // Reopened in a new tab after the first is closed: the same project, clean, remembered.
    const reopened = await s.call(`
      const t = window.__tovraTest;
      t.closeTab(args[1]);
      await t.openPath(args[0]);
      const state = t.documents();
      const d = t.activeDoc();
      return {
        toast: t.toast(),
        activeId: state.activeId,
        tabs: state.order.length,
        filePath: d?.filePath,
        dirty: d?.dirty,
        steps: d?.past.length,
        project: JSON.stringify(d?.project),
        recent: state.recentFiles.map((r) => r.path),
        camera: document.querySelector('[data-testid="canvas-camera"]')?.getAttribute("transform"),
      };`, [path, saved.tab]);
    assert.equal(reopened.toast, null);
    assert.notEqual(reopened.activeId, saved.tab);
    assert.equal(reopened.filePath, path);
    assert.equal(reopened.dirty, false);
    assert.equal(reopened.steps, 0);
    assert.equal(reopened.project, saved.project, "the reopened project is identical");
    assert.equal(reopened.recent[0], path);
    // The new tab's canvas frames the whole tree once its camera has settled.
    const view = await s.waitFor(async () => {
      const a = await s.execute(FRAMING);
      await sleep(150);
      const b = await s.execute(FRAMING);
      return a && b && a.transform === b.transform && b.nodes > 0 ? b : null;
    }, 15000, "a settled camera");
    const inside = view.box.left >= view.root.left - 0.5 && view.box.top >= view.root.top - 0.5
      && view.box.right <= view.root.right + 0.5 && view.box.bottom <= view.root.bottom + 0.5;
    assert.ok(inside, `the tree lies inside the view: ${JSON.stringify(view)}`);
    // Fitted before the new canvas is first painted: no frame of the unfitted tree.
    assert.equal(reopened.camera, view.transform, "the camera is fitted as the tab opens");
    await desktop.screenshot("roundtrip-reopened");

    // Opening the same file again shows its tab instead of a second copy.
    const again = await s.call(`
      const t = window.__tovraTest;
      t.newFromTemplate("fire");
      await t.openPath(args[0]);
      const state = t.documents();
      return { activeId: state.activeId, tabs: state.order.length };`, [path]);
    assert.deepEqual(again, { activeId: reopened.activeId, tabs: reopened.tabs + 1 });
  });

  it("keeps the previous file and the tab dirty when the save fails", async () => {
    const path = join(dir, "missing-folder", "x.tov");
    const out = await s.call(`
      const t = window.__tovraTest;
      const tab = t.newFromTemplate("shock");
      t.setProb("X1", 0.5);
      const ok = await t.saveActiveAs(args[0]);
      const d = t.documents().docs[tab];
      return { ok, toast: t.toast(), dirty: d.dirty, filePath: d.filePath };`, [path]);
    assert.equal(out.ok, false);
    assert.match(out.toast, /^保存失败：/);
    assert.equal(out.dirty, true);
    assert.equal(out.filePath, null);
    assert.equal(existsSync(join(dir, "missing-folder")), false);
  });
});
