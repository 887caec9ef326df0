// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { getNode } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import * as store from "./documentStore";
import { bed, result, active, project, openWith, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

describe("id changes", () => {
  it("renumber of consecutive ids answers count 0 and records nothing", () => {
    openWith(makeProject([gate("T", "or", ["X1", "M1"]), gate("M1", "and", ["X2", "X3"]), leaf("X1"), leaf("X2"), leaf("X3")]));
    expect(store.renumber()).toEqual({ count: 0, map: {} });
    expect(active().past).toEqual([]);
    expect(bed.noted).toEqual([]);
  });

  it("renumber tells the conversation and moves the selection with the ids", () => {
    const tab = openWith(makeProject([gate("T", "or", ["X7", "X3"]), leaf("X7"), leaf("X3")]));
    store.selectPath(["T", "X7"]);
    const { count, map } = store.renumber();
    expect(count).toBe(2);
    expect({ ...map }).toEqual({ X7: "X1", X3: "X2" });
    expect(bed.noted).toEqual([[tab, [["X7", "X1"], ["X3", "X2"]]]]);
    expect(active().selectedPath).toEqual(["T", "X1"]);
    expect(active().past).toHaveLength(1);
  });

  it("renameNodeId and swapNodeId remap the selection; a refused rename tells nobody", () => {
    const tab = openWith(smallTree());
    store.selectPath(["T", "M1", "X1"]);
    store.renameNodeId("X1", "X3"); // taken
    expect(bed.noted).toEqual([]);
    store.renameNodeId("X1", "X9");
    store.swapNodeId("X9", "X2");
    expect(bed.noted).toEqual([[tab, [["X1", "X9"]]], [tab, [["X9", "X2"], ["X2", "X9"]]]]);
    expect(active().selectedPath).toEqual(["T", "M1", "X2"]);
  });

  it("setLeafKind turns X… into D… and tells the conversation", () => {
    const tab = openWith(smallTree());
    store.setLeafKind("X3", "undeveloped");
    expect(getNode(project(), "D1")?.kind).toBe("undeveloped");
    expect(bed.noted).toEqual([[tab, [["X3", "D1"]]]]);
  });
});

describe("structure edits with their own rules", () => {
  it("toggleBreak numbers breaks 1, 2 and reuses a freed number; a leaf takes none", () => {
    openWith(makeProject([gate("T", "or", ["M1", "M2", "M3"]), gate("M1", "or", ["X1"]), gate("M2", "or", ["X2"]), gate("M3", "or", ["X3"]), leaf("X1"), leaf("X2"), leaf("X3")]));
    store.toggleBreak("X1");
    expect(active().past).toEqual([]);
    store.toggleBreak("M1");
    store.toggleBreak("M2");
    expect(project().breaks?.M1.n).toBe(1);
    expect(project().breaks?.M2.n).toBe(2);
    // Blocks are arranged side by side right of the main tree.
    expect(project().breaks?.M2.x).toBeGreaterThan(project().breaks?.M1.x as number);
    store.toggleBreak("M1");
    store.toggleBreak("M3");
    expect(project().breaks?.M3.n).toBe(1);
    expect(Object.keys(project().breaks ?? {})).toEqual(["M2", "M3"]);
  });

  it("deleting a broken-out node drops its break", () => {
    openWith(makeProject([gate("T", "or", ["M1", "X2"]), gate("M1", "or", ["X1"]), leaf("X1"), leaf("X2")]));
    store.toggleBreak("M1");
    store.deleteNode("M1");
    expect(project().breaks).toEqual({});
  });

  it("createFloatingFDEP places the second gate 180 below the first; deleting a floating gate removes its entry", () => {
    openWith(smallTree());
    store.createFloatingFDEP("X1");
    store.createFloatingFDEP("X2");
    const roots = project().floatingRoots as Record<string, { x: number; y: number }>;
    expect(Object.keys(roots)).toEqual(["F1", "F2"]);
    expect(roots.F2.y - roots.F1.y).toBe(180);
    expect(project().tree.nodes.F1).toEqual({ kind: "intermediate", id: "F1", label: "功能相关门", gate: { type: "fdep" }, children: ["X1"] });
    store.deleteNode("F1");
    expect(Object.keys(project().floatingRoots ?? {})).toEqual(["F2"]);
    expect(getNode(project(), "X1")).toBeDefined();
  });

  it("addTriggerEvent replaces the old trigger with a new X event", () => {
    openWith(smallTree());
    store.createFloatingFDEP("X1");
    store.addTriggerEvent("F1");
    expect(project().tree.nodes.F1).toMatchObject({ children: ["X1", "X4"], trigger: "X4" });
    store.addTriggerGate("F1");
    // The old trigger hung nowhere else and is pruned.
    expect(getNode(project(), "X4")).toBeUndefined();
    expect(project().tree.nodes.F1).toMatchObject({ children: ["X1", "M2"], trigger: "M2" });
    store.linkAsTrigger("F1", "X3");
    expect(project().tree.nodes.F1).toMatchObject({ children: ["X1", "X3"], trigger: "X3" });
  });

  it("in free layout new places are seeded beside the rightmost placed sibling or below a placed parent", () => {
    openWith(smallTree());
    store.setLayoutMode("free");
    const layout = project().layout;
    expect(Object.keys(layout).sort()).toEqual(["T", "T/M1", "T/M1/X1", "T/M1/X2", "T/X3"]);
    store.addChild("M1", "basic");
    const x2 = layout["T/M1/X2"];
    expect(project().layout["T/M1/X4"]).toEqual({ x: x2.x + 130, y: x2.y });
    expect(project().layout["T/M1"]).toEqual(layout["T/M1"]);
    const m2 = store.addChild("T", "intermediate") as string;
    store.addChild(m2, "basic");
    const placed = project().layout["T/" + m2];
    expect(project().layout["T/" + m2 + "/X5"]).toEqual({ x: placed.x, y: placed.y + 120 });
    // A deleted place leaves the layout.
    store.deleteNode("X4");
    expect(Object.hasOwn(project().layout, "T/M1/X4")).toBe(false);
  });

  it("previewNodeSize changes the project without an undo step; setNodeWidth keeps the result", () => {
    const tab = openWith(smallTree());
    store.setAnalysis(tab, result(0.1), null);
    store.previewNodeSize("M1", "width", 150);
    expect(active()).toMatchObject({ dirty: true, past: [] });
    store.previewNodeSize("M1", "width", null);
    store.setNodeWidth("M1", 150);
    expect(active().past).toHaveLength(1);
    expect(active().analysis.result).not.toBeNull();
  });
});

describe("value edits within the ranges the reader takes back", () => {
  const leaves = () =>
    makeProject([
      gate("T", "or", ["X1", "X2", "X3"]),
      leaf("X1", "basic", { prob: 0.2 }),
      leaf("X2", "basic", { probMode: "rate", rate: 0.01 }),
      leaf("X3", "basic", { prob: 0.2 }),
    ]);

  it.each([
    ["setProb 1.5", () => store.setProb("X1", 1.5)],
    ["setProb -0.1", () => store.setProb("X1", -0.1)],
    ["setProb NaN", () => store.setProb("X1", Number.NaN)],
    ["setRate -1", () => store.setRate("X2", -1)],
    ["setRate Infinity", () => store.setRate("X2", Number.POSITIVE_INFINITY)],
    ["setDormancy 1.2", () => store.setDormancy("X1", 1.2)],
    ["setProbMany 5 over fixed and rate leaves", () => store.setProbMany(["X1", "X2"], 5)],
    ["setProb to the value it has", () => store.setProb("X1", 0.2)],
    ["setRate to the value it has", () => store.setRate("X2", 0.01)],
    ["setProbMany to the common value", () => store.setProbMany(["X1", "X3"], 0.2)],
    ["setProb none on a rate leaf without probability", () => store.setProb("X2", null)],
  ])("%s records nothing", (_name, act) => {
    openWith(leaves());
    const before = project();
    act();
    expect(project()).toBe(before);
    expect(active().past).toEqual([]);
  });

  it("stores values in range, a rate above 1 included, and none clears, each one step", () => {
    openWith(leaves());
    store.setRate("X2", 25);
    store.setProb("X1", null);
    store.setProbMany(["X2", "X3"], 3);
    expect(getNode(project(), "X2")?.rate).toBe(25);
    expect(Object.hasOwn(getNode(project(), "X1") ?? {}, "prob")).toBe(false);
    expect(getNode(project(), "X3")?.prob).toBe(0.2); // 3 is no probability: the whole batch refused
    store.setProbMany(["X2", "X3"], null);
    expect(getNode(project(), "X2")?.rate).toBeUndefined();
    expect(getNode(project(), "X3")?.prob).toBeUndefined();
    store.setDormancy("X3", 0.5);
    expect(getNode(project(), "X3")?.dormancy).toBe(0.5);
    expect(active().past).toHaveLength(4);
  });

  it("makes a gate INHIBIT with a condition in one step, keeping an existing condition", () => {
    openWith(makeProject([gate("T", "or", ["M1", "M2"]), gate("M1", "and", ["X1"]), gate("M2", "or", ["X2", "C1"], { condition: "C1" }), leaf("X1"), leaf("X2"), leaf("C1", "conditional")]));
    store.setInhibitGate("M1");
    expect(getNode(project(), "M1")).toMatchObject({ gate: { type: "inhibit" }, children: ["X1", "C2"], condition: "C2" });
    expect(active().past).toHaveLength(1);
    store.setInhibitGate("M2");
    expect(getNode(project(), "M2")).toMatchObject({ gate: { type: "inhibit" }, children: ["X2", "C1"], condition: "C1" });
    expect(active().past).toHaveLength(2);
  });
});

describe("id edits the reader would refuse", () => {
  it.each(["X/1", "X 1", "X::1", "", "X", "X0", "T"])("renameNodeId to %j changes nothing", (id) => {
    openWith(smallTree());
    const before = project();
    store.renameNodeId("X1", id);
    expect(project()).toBe(before);
    expect(bed.noted).toEqual([]);
  });

  it("a swap with an id no node has, or with itself, changes nothing", () => {
    openWith(smallTree());
    const before = project();
    store.swapNodeId("X1", "X9");
    store.swapNodeId("X1", "X1");
    expect(project()).toBe(before);
    store.swapNodeId("X1", "X3");
    expect(Object.keys(project().tree.nodes).sort()).toEqual(["M1", "T", "X1", "X2", "X3"]);
    expect(getNode(project(), "M1")?.children).toEqual(["X3", "X2"]);
  });
});
