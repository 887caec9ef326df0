// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { getNode } from "../document";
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

  it("a commit clears the result and the redo list; undo and redo walk the snapshots", () => {
    openWith(smallTree());
    store.setAnalysis(useDocumentStore.getState().activeId, result(0.5), null);
    const p0 = project();
    store.rename("X1", "a");
    const p1 = project();
    expect(active().analysis.result).toBeNull();
    expect(active()).toMatchObject({ dirty: true, past: [p0], future: [] });
    store.undo();
    expect(project()).toBe(p0);
    expect(active().future).toEqual([p1]);
    store.redo();
    expect(project()).toBe(p1);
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
