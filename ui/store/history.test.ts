// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { getNode, replacedIds } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { parseProjectText } from "./documentFile";
import { useDocumentStore } from "./documentStore";
import * as store from "./documentStore";
import { setStoreServices } from "./services";
import { bed, result, active, project, openWith, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

describe("undo, redo and the dirty flag", () => {
  it("an edit that the operation refuses records nothing", () => {
    openWith(smallTree());
    store.setAnalysis(useDocumentStore.getState().activeId, result(0.5), null);
    const before = active();
    store.link("X1", "X2"); // a leaf takes no children
    store.rename("X1", "X1"); // same label
    store.deleteNode("T"); // the top event stays
    expect(active()).toBe(before);
  });

  it("a commit clears the result and the redo list; undo and redo walk the steps", () => {
    openWith(smallTree());
    store.setAnalysis(useDocumentStore.getState().activeId, result(0.5), null);
    const p0 = project();
    store.rename("X1", "a");
    const p1 = project();
    expect(active().analysis.result).toBeNull();
    expect(active()).toMatchObject({ dirty: true, future: [] });
    expect(active().past).toHaveLength(1);
    store.undo();
    expect(project()).toEqual(p0);
    expect(active()).toMatchObject({ past: [], future: [expect.anything()] });
    store.redo();
    expect(project()).toEqual(p1);
    store.undo();
    store.rename("X2", "b");
    expect(active().future).toEqual([]);
    store.redo();
    expect(getNode(project(), "X2")?.label).toBe("b");
  });

  it("a vote gate whose k exceeds its children is clamped, so even a refused edit records a step", () => {
    openWith(makeProject([gate("T", { type: "vote", k: 5 }, ["X1", "X2"]), leaf("X1"), leaf("X2")]));
    store.link("X1", "X2");
    expect(active().past).toHaveLength(1);
    expect(project().tree.nodes.T.gate).toEqual({ type: "vote", k: 2 });
  });

  it("undo after a save makes the tab dirty again; redo back to the saved project makes it clean", async () => {
    setStoreServices({ saveDialog: async () => "/d/s.tov" });
    store.newFromTemplate("fire");
    store.rename("X1", "一");
    await store.saveProject();
    expect(active().dirty).toBe(false);
    store.undo();
    expect(active().dirty).toBe(true);
    store.redo();
    expect(active().dirty).toBe(false);
    store.rename("X1", "二");
    expect(active().dirty).toBe(true);
    store.undo();
    expect(active().dirty).toBe(false);
  });

  it("undoing every edit of an opened document makes it clean; a new tab is clean until edited", () => {
    openWith(smallTree(), "/d/x.tov");
    store.rename("X1", "a");
    store.setProb("X1", 0.2);
    store.undo();
    expect(active().dirty).toBe(true);
    store.undo();
    expect(active().dirty).toBe(false);
  });

  it("undo and redo keep the report fields and the document name typed since", async () => {
    setStoreServices({ saveDialog: async () => "/d/新名字.tov" });
    const tab = openWith(smallTree());
    store.rename("X1", "a");
    store.setReportInfo(tab, { subject: "主题", author: "张三" });
    await store.saveProject();
    store.undo();
    expect(getNode(project(), "X1")?.label).toBe("X1");
    expect(project().report).toEqual({ subject: "主题", author: "张三" });
    expect(project().meta.name).toBe("新名字");
    store.redo();
    expect(project().report).toEqual({ subject: "主题", author: "张三" });
    expect(active().dirty).toBe(false);
  });

  it("report fields keep only texts; an empty report is unset and a saved document reads back the same", async () => {
    setStoreServices({ saveDialog: async () => "/d/r.tov" });
    const tab = openWith(smallTree());
    store.setReportInfo(tab, { subject: "主题", author: undefined, date: 3 as unknown as string });
    expect(project().report).toEqual({ subject: "主题" });
    store.setReportInfo(tab, {});
    expect("report" in project()).toBe(false);
    await store.saveProject();
    expect(parseProjectText(bed.files.get("/d/r.tov") as string)).toEqual(project());
  });

  it("undo drops the selection of places that no longer exist", () => {
    openWith(smallTree());
    const id = store.addChild("M1", "basic");
    expect(id).toBe("X4");
    expect(bed.lastKinds).toEqual(["basic"]);
    store.selectMany([["T", "X3"], ["T", "M1", "X4"]]);
    store.undo();
    expect(active()).toMatchObject({ selectedPath: null, selectedPaths: [["T", "X3"]] });
  });

  it("a commit that deletes the selected node clears the primary selection and drops dead paths", () => {
    openWith(smallTree());
    store.selectMany([["T", "X3"], ["T", "M1", "X1"]]);
    store.deleteNode("X1");
    expect(active()).toMatchObject({ selectedPath: null, selectedPaths: [["T", "X3"]] });
  });

  it("toggleSelect adds and removes by the ids of the path", () => {
    openWith(smallTree());
    store.toggleSelect(["T", "X3"]);
    store.toggleSelect(["T", "M1"]);
    store.toggleSelect(["T", "X3"]);
    expect(active()).toMatchObject({ selectedPaths: [["T", "M1"]], selectedPath: ["T", "M1"], past: [] });
  });
});

describe("vote thresholds on commit", () => {
  it("brings k into range on the first edit of an opened file and on every later edit that drops a child", () => {
    openWith(makeProject([gate("T", { type: "vote", k: 5 }, ["A", "B", "C"]), leaf("A"), leaf("B"), leaf("C")]));
    // A label edit of another node: the opened map was never checked, so its threshold is.
    store.rename("A", "泵");
    expect(getNode(project(), "T")?.gate).toEqual({ type: "vote", k: 3 });
    store.rename("B", "阀");
    store.unlinkAt(["T", "C"]);
    expect(getNode(project(), "T")?.gate).toEqual({ type: "vote", k: 2 });
    store.undo();
    store.unlinkAt(["T", "B"]);
    expect(getNode(project(), "T")?.gate).toEqual({ type: "vote", k: 2 });
    store.unlinkAt(["T", "A"]);
    expect(getNode(project(), "T")?.gate).toEqual({ type: "vote", k: 1 });
  });
});

/**
 * The slots (object keys, array elements) of what the tab's history holds beyond the current and
 * the saved project: what the history costs, counted in references rather than bytes.
 */
function historySlots(): number {
  const d = active();
  const seen = new Set<object>();
  const walk = (v: unknown, count: boolean): number => {
    if (typeof v !== "object" || v === null || seen.has(v)) return 0;
    seen.add(v);
    const values = Object.values(v);
    return (count ? values.length : 0) + values.reduce<number>((sum, x) => sum + walk(x, count), 0);
  };
  walk(d.project, false);
  walk(d.savedProject, false);
  return walk(d.past, true) + walk(d.future, true);
}

/** A tree of n leaves under gates of 50 children. */
function wideTree(n: number) {
  const gates = [];
  const leaves = [];
  for (let g = 0; g * 50 < n; g++) {
    const ids = [];
    for (let i = g * 50; i < Math.min(n, (g + 1) * 50); i++) {
      ids.push(`X${i + 1}`);
      leaves.push(leaf(`X${i + 1}`, "basic", { prob: 0.01 }));
    }
    gates.push(gate(`M${g + 1}`, "or", ids));
  }
  return makeProject([gate("T", "and", gates.map((g) => g.id)), ...gates, ...leaves]);
}

describe("the undo history's steps", () => {
  it("hold what each edit changed, not a copy of the tree: undoing and redoing them too", () => {
    const perStep = (n: number) => {
      openWith(wideTree(n));
      for (let i = 0; i < 20; i++) store.rename("X7", "泵" + i);
      for (let i = 0; i < 5; i++) store.setProb(`X${i + 1}`, 0.5);
      store.addChild("M2", "basic");
      store.deleteNode("X60");
      store.reorderChild("M1", "X2", "up");
      store.renameNodeId("X3", "X9000");
      const steps = active().past.length;
      expect(steps).toBe(29);
      const made = historySlots() / steps;
      for (let i = 0; i < 15; i++) store.undo();
      const undone = historySlots() / steps;
      return [made, undone];
    };
    const small = perStep(100);
    const large = perStep(3000);
    // A step costs a few dozen references whatever the size of the tree.
    for (const slots of [...small, ...large]) expect(slots).toBeLessThan(60);
    expect(large[0]).toBeLessThan(small[0] + 5);
  });

  it("bring back every project exactly (key order too), with the dirty flag clean only at the saved one", async () => {
    setStoreServices({ saveDialog: async () => "/d/h.tov" });
    store.newFromTemplate("fire");
    // The document's name follows the save, not the history.
    const text = () => JSON.stringify({ ...project(), meta: null });
    const seen = [text()];
    const edits: (() => void)[] = [
      () => store.rename("X1", "甲"),
      () => store.addChild("T", "intermediate"),
      () => store.addSibling(["T", "M1", "X1"]),
      () => store.setProb("X2", 0.25),
      () => store.setGateType("T", { type: "vote", k: 2 }),
      () => store.renameNodeId("X2", "X77"),
      () => store.deleteKeepChildren("M2"),
      () => store.renumber(),
      () => store.deleteNode("X1"),
      () => store.addCondition("T"),
    ];
    let savedAt = -1;
    for (const [i, edit] of edits.entries()) {
      edit();
      if (text() !== seen[seen.length - 1]) seen.push(text());
      if (i === 4) {
        await store.saveProject();
        savedAt = seen.length - 1;
        seen[savedAt] = text();
      }
    }
    expect(active().past).toHaveLength(edits.length);
    expect(seen).toHaveLength(edits.length + 1);
    for (let i = seen.length - 2; i >= 0; i--) {
      store.undo();
      expect(text()).toBe(seen[i]);
      expect(active().dirty).toBe(i !== savedAt);
    }
    for (let i = 1; i < seen.length; i++) {
      store.redo();
      expect(text()).toBe(seen[i]);
      expect(active().dirty).toBe(i !== savedAt);
    }
  });

  it("lead to the projects they led to after a size previewed without a step", () => {
    openWith(smallTree());
    store.rename("X1", "a");
    const edited = JSON.stringify(project());
    store.undo();
    const before = JSON.stringify(project());
    store.previewNodeSize("M1", "width", 200);
    const previewed = JSON.stringify(project());
    store.redo();
    expect(JSON.stringify(project())).toBe(edited);
    store.previewNodeSize("T", "width", 180);
    const previewedAgain = JSON.stringify(project());
    store.undo();
    expect(JSON.stringify(project())).toBe(previewed);
    expect(previewed).not.toBe(before);
    store.redo();
    expect(JSON.stringify(project())).toBe(previewedAgain);
  });

  it("tell the views which records an undo or redo replaced, and keep the selection and cleared analysis values", () => {
    openWith(smallTree());
    store.selectMany([["T", "X3"], ["T", "M1", "X1"]]);
    const { selectedPaths, analysis } = active();
    store.rename("X1", "a");
    const renamed = project().tree.nodes;
    store.undo();
    expect(replacedIds(renamed, project().tree.nodes)).toEqual(["X1"]);
    const undone = project().tree.nodes;
    store.redo();
    expect(replacedIds(undone, project().tree.nodes)).toEqual(["X1"]);
    expect(active().selectedPaths).toBe(selectedPaths);
    expect(active().analysis).toBe(analysis);
  });
});
