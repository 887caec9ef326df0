// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { analysisKey, type AnalyzeResult } from "../analysis";
import { getNode, projectFromTemplate, type Project } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { setNativeBridge, type NativeBridge } from "../native";
import { parseProjectText } from "./documentFile";
import * as store from "./documentStore";
import { activeDoc, docOf, useActiveDoc, useDocumentStore } from "./documentStore";
import { setStoreServices } from "./services";

// ---------------------------------------------------------------------------------------------
// A bridge double: files in memory; analysis answers held until the test releases them.

interface Pending {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

const files = new Map<string, string>();
let pending: Pending[] = [];
let writeFailure: string | null = null;
let writeGate: Promise<void> | null = null;

const bridge: NativeBridge = {
  invoke: <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd === "read_file") {
      const path = String(args.path);
      return files.has(path) ? Promise.resolve(files.get(path) as T) : Promise.reject("No such file or directory (os error 2)");
    }
    if (cmd === "write_file") {
      return (async () => {
        if (writeGate) await writeGate;
        if (writeFailure !== null) throw writeFailure;
        files.set(String(args.path), String(args.contents));
        return null as T;
      })();
    }
    return new Promise<T>((resolve, reject) => pending.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject }));
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

const toasts: string[] = [];
const stopped: string[] = [];
const noted: [string, [string, string][]][] = [];
const lastKinds: string[] = [];
let pulses = 0;

function flush(): Promise<void> {
  return new Promise((r) => setTimeout(r, 0));
}

function result(top: number): AnalyzeResult {
  return {
    min_cut_sets: [["X1"]],
    min_path_sets: [["X1"]],
    structural_importance: [],
    quantitative: null,
    missing_prob_events: [],
    node_probabilities: [{ node_id: "T", prob: top }],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
}

const active = () => activeDoc() as store.DocState;
const project = () => active().project;

beforeEach(() => {
  files.clear();
  pending = [];
  writeFailure = null;
  writeGate = null;
  toasts.length = 0;
  stopped.length = 0;
  noted.length = 0;
  lastKinds.length = 0;
  pulses = 0;
  const storage = new Map<string, string>();
  vi.stubGlobal("localStorage", { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) });
  setNativeBridge(bridge);
  setStoreServices({
    showToast: (m) => void toasts.push(m),
    stopConversation: (id) => void stopped.push(id),
    noteIdChanges: (id, pairs) => void noted.push([id, pairs]),
    setLastKind: (k) => void lastKinds.push(k),
    pulseCompute: () => void pulses++,
    makeThumbnails: async () => null,
  });
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
});

afterEach(() => {
  setNativeBridge(null);
  setStoreServices(null);
  vi.unstubAllGlobals();
});

/** Opens a tab holding the project and answers its id. */
function openWith(p: Project, path: string | null = null): string {
  return store.openDocTab(p, path);
}

const smallTree = () =>
  makeProject([gate("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), leaf("X1"), leaf("X2"), leaf("X3")]);

// ---------------------------------------------------------------------------------------------

describe("tabs", () => {
  it("new tabs get random version-4 UUIDs and become active", () => {
    const a = store.newTab();
    const b = store.newFromTemplate("fire");
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a).not.toBe(b);
    expect(useDocumentStore.getState().order).toEqual([a, b]);
    expect(useDocumentStore.getState().activeId).toBe(b);
    expect(docOf(a)?.project.meta.name).toBe("未命名");
    expect(docOf(b)?.dirty).toBe(false);
    expect(() => store.newFromTemplate("nope")).toThrow("未知模板：nope");
  });

  it("closing picks the neighbour: middle → the right one, last → the new last, only → none", () => {
    const [a, b, c] = [store.newTab(), store.newTab(), store.newTab()];
    store.switchTab(b);
    store.closeTab(b);
    expect(useDocumentStore.getState()).toMatchObject({ order: [a, c], activeId: c });
    store.closeTab(c);
    expect(useDocumentStore.getState()).toMatchObject({ order: [a], activeId: a });
    store.closeTab(a);
    expect(useDocumentStore.getState()).toMatchObject({ order: [], activeId: "" });
    expect(stopped).toEqual([b, c, a]);
  });

  it("closing an inactive tab keeps the active one; closing a missing tab still stops its conversation", () => {
    const [a, b] = [store.newTab(), store.newTab()];
    store.closeTab(a);
    expect(useDocumentStore.getState()).toMatchObject({ order: [b], activeId: b });
    store.closeTab("gone");
    expect(stopped).toEqual([a, "gone"]);
    expect(useDocumentStore.getState().order).toEqual([b]);
  });

  it("reorderTabs moves a tab and ignores equal or outside indexes", () => {
    const ids = [store.newTab(), store.newTab(), store.newTab()];
    store.reorderTabs(0, 2);
    expect(useDocumentStore.getState().order).toEqual([ids[1], ids[2], ids[0]]);
    for (const [f, t] of [[1, 1], [-1, 0], [0, 3]]) store.reorderTabs(f, t);
    expect(useDocumentStore.getState().order).toEqual([ids[1], ids[2], ids[0]]);
  });

  it("restoreTabs replaces every tab with clean ones and clamps the active index", () => {
    store.newTab();
    store.restoreTabs([{ project: smallTree(), filePath: "/a.tov" }, { project: smallTree(), filePath: "/b.tov" }], 7);
    const s = useDocumentStore.getState();
    expect(s.order).toHaveLength(2);
    expect(s.activeId).toBe(s.order[1]);
    expect(active().filePath).toBe("/b.tov");
    expect(s.recentFiles).toEqual([]);
  });

  it("useActiveDoc re-renders with the active tab's value and gives undefined without a tab", () => {
    const { result } = renderHook(() => useActiveDoc((d) => d?.project.meta.name ?? "none"));
    expect(result.current).toBe("none");
    act(() => void store.newFromTemplate("shock"));
    expect(result.current).toBe("触电伤害");
    act(() => void store.newTab());
    expect(result.current).toBe("未命名");
  });
});

describe("opening files", () => {
  beforeEach(() => {
    files.set("/d/Plant.tovra", JSON.stringify(projectFromTemplate("fire")));
    files.set("/d/Broken.tov", "{not json");
  });

  it("openPath opens a new tab, adds the path to the head of the recent files and stores them", async () => {
    await store.openPath("/d/Plant.tovra");
    expect(active()).toMatchObject({ filePath: "/d/Plant.tovra", dirty: false });
    expect(useDocumentStore.getState().recentFiles[0].path).toBe("/d/Plant.tovra");
    expect(JSON.parse(localStorage.getItem("tovra.recent") as string)[0].path).toBe("/d/Plant.tovra");
  });

  it("openPath of a path already open only switches to its tab", async () => {
    await store.openPath("/d/Plant.tovra");
    const first = useDocumentStore.getState().activeId;
    store.newTab();
    files.delete("/d/Plant.tovra");
    await store.openPath("/d/Plant.tovra");
    expect(useDocumentStore.getState().activeId).toBe(first);
    expect(useDocumentStore.getState().order).toHaveLength(2);
    expect(toasts).toEqual([]);
  });

  it("openPath of an unreadable path drops it from the recent files with the toast naming the file", async () => {
    useDocumentStore.setState({ recentFiles: [{ path: "/d/Broken.tov", savedAt: 1 }, { path: "/d/x.tov", savedAt: 0 }] });
    await store.openRecent("/d/Broken.tov");
    await store.openPath("/d/Missing.TOVRA");
    expect(toasts).toEqual(["打不开「Broken」：文件已损坏或不存在", "打不开「Missing」：文件已损坏或不存在"]);
    expect(useDocumentStore.getState().recentFiles.map((r) => r.path)).toEqual(["/d/x.tov"]);
    expect(useDocumentStore.getState().order).toEqual([]);
  });

  it("openTab: cancelled does nothing, an open path switches without reading, a failure shows 打开失败", async () => {
    let answer: string | string[] | null = null;
    setStoreServices({ openDialog: async () => answer });
    await store.openTab();
    expect(useDocumentStore.getState().order).toEqual([]);

    answer = ["/d/Plant.tovra", "/d/other.tov"];
    await store.openProject();
    const first = useDocumentStore.getState().activeId;
    expect(active().filePath).toBe("/d/Plant.tovra");
    store.newTab();
    await store.openTab();
    expect(useDocumentStore.getState().activeId).toBe(first);

    answer = "/d/Broken.tov";
    await store.openTab();
    expect(toasts).toHaveLength(1);
    expect(toasts[0].startsWith("打开失败：")).toBe(true);
    expect(useDocumentStore.getState().order).toHaveLength(2);
  });
});

describe("saving", () => {
  it("a save-as dialog cancelled changes nothing and answers false", async () => {
    setStoreServices({ saveDialog: async () => null });
    store.newTab();
    store.rename("T", "顶");
    const before = active();
    expect(await store.saveProject()).toBe(false);
    expect(active()).toBe(before);
    expect(files.size).toBe(0);
  });

  it("a save names the document after the file, marks it clean and puts the path at the head of the recent files", async () => {
    setStoreServices({ saveDialog: async () => "/d/储罐区.tov" });
    store.newFromTemplate("fire");
    store.rename("X1", "泄漏");
    expect(active().dirty).toBe(true);
    expect(await store.saveProject()).toBe(true);
    expect(active()).toMatchObject({ filePath: "/d/储罐区.tov", dirty: false });
    expect(project().meta.name).toBe("储罐区");
    expect(useDocumentStore.getState().recentFiles[0].path).toBe("/d/储罐区.tov");
    // The file holds exactly the project the tab now shows.
    expect(parseProjectText(files.get("/d/储罐区.tov") as string)).toEqual(project());
    // A second save goes to the same path without a dialog.
    setStoreServices({ saveDialog: async () => Promise.reject(new Error("asked again")) });
    store.rename("X2", "阀门");
    expect(await store.saveProject()).toBe(true);
    expect(parseProjectText(files.get("/d/储罐区.tov") as string).tree.nodes.X2.label).toBe("阀门");
  });

  it("a failed write shows 保存失败 with the native text and keeps the tab dirty and unnamed", async () => {
    openWith(smallTree(), "/ro/a.tov");
    store.rename("X1", "新");
    writeFailure = "Permission denied (os error 13)";
    expect(await store.saveProject()).toBe(false);
    expect(toasts).toEqual(["保存失败：Permission denied (os error 13)"]);
    expect(active().dirty).toBe(true);
    expect(useDocumentStore.getState().recentFiles).toEqual([]);
  });

  it("an edit made while the file is written keeps the tab dirty, and the edit is kept", async () => {
    openWith(smallTree(), "/d/a.tov");
    store.rename("X1", "一");
    let release = () => {};
    writeGate = new Promise((r) => (release = r));
    const saving = store.saveProject();
    await flush();
    store.rename("X2", "二");
    release();
    expect(await saving).toBe(true);
    expect(active().dirty).toBe(true);
    expect(getNode(project(), "X2")?.label).toBe("二");
    expect(project().meta.name).toBe("a");
    expect(parseProjectText(files.get("/d/a.tov") as string).tree.nodes.X2.label).toBe("X2");
  });

  it("saving applies to the tab it began on, even when another tab is active by then", async () => {
    const first = openWith(smallTree(), "/d/first.tov");
    store.rename("X1", "改");
    let release = () => {};
    writeGate = new Promise((r) => (release = r));
    const saving = store.saveProject();
    await flush();
    const second = store.newTab();
    store.rename("T", "别的");
    release();
    await saving;
    expect(docOf(first)?.dirty).toBe(false);
    expect(docOf(second)?.dirty).toBe(true);
  });
});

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
    expect(parseProjectText(files.get("/d/r.tov") as string)).toEqual(project());
  });

  it("undo drops the selection of places that no longer exist", () => {
    openWith(smallTree());
    const id = store.addChild("M1", "basic");
    expect(id).toBe("X4");
    expect(lastKinds).toEqual(["basic"]);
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

describe("id changes", () => {
  it("renumber of consecutive ids answers count 0 and records nothing", () => {
    openWith(makeProject([gate("T", "or", ["X1", "M1"]), gate("M1", "and", ["X2", "X3"]), leaf("X1"), leaf("X2"), leaf("X3")]));
    expect(store.renumber()).toEqual({ count: 0, map: {} });
    expect(active().past).toEqual([]);
    expect(noted).toEqual([]);
  });

  it("renumber tells the conversation and moves the selection with the ids", () => {
    const tab = openWith(makeProject([gate("T", "or", ["X7", "X3"]), leaf("X7"), leaf("X3")]));
    store.selectPath(["T", "X7"]);
    const { count, map } = store.renumber();
    expect(count).toBe(2);
    expect({ ...map }).toEqual({ X7: "X1", X3: "X2" });
    expect(noted).toEqual([[tab, [["X7", "X1"], ["X3", "X2"]]]]);
    expect(active().selectedPath).toEqual(["T", "X1"]);
    expect(active().past).toHaveLength(1);
  });

  it("renameNodeId and swapNodeId remap the selection; a refused rename tells nobody", () => {
    const tab = openWith(smallTree());
    store.selectPath(["T", "M1", "X1"]);
    store.renameNodeId("X1", "X3"); // taken
    expect(noted).toEqual([]);
    store.renameNodeId("X1", "X9");
    store.swapNodeId("X9", "X2");
    expect(noted).toEqual([[tab, [["X1", "X9"]]], [tab, [["X9", "X2"], ["X2", "X9"]]]]);
    expect(active().selectedPath).toEqual(["T", "M1", "X2"]);
  });

  it("setLeafKind turns X… into D… and tells the conversation", () => {
    const tab = openWith(smallTree());
    store.setLeafKind("X3", "undeveloped");
    expect(getNode(project(), "D1")?.kind).toBe("undeveloped");
    expect(noted).toEqual([[tab, [["X3", "D1"]]]]);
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

describe("analysis runs", () => {
  it("stores a result and pulses; a text rejection shows the fixed line with the native text", async () => {
    const tab = openWith(smallTree());
    const run = store.compute();
    expect(active().analysis.computing).toBe(true);
    expect(pending[0]).toMatchObject({ cmd: "analyze_tree" });
    pending[0].resolve(result(0.25));
    await run;
    expect(active().analysis).toMatchObject({ computing: false, result: result(0.25), computeError: null });
    expect(pulses).toBe(1);

    const again = store.compute(tab);
    pending[1].reject("invalid args `tree` for command `analyze_tree`: missing field `top`");
    await again;
    expect(active().analysis).toMatchObject({
      result: null,
      computing: false,
      computeError: ["计算失败（需在桌面端运行）", "invalid args `tree` for command `analyze_tree`: missing field `top`"],
    });
  });

  it("engine errors become their texts", async () => {
    openWith(smallTree());
    const run = store.compute();
    pending[0].reject([{ kind: "empty_gate", id: "M1" }]);
    await run;
    expect(active().analysis.computeError).toEqual(["门 M1 无输入"]);
  });

  it("an answer for a tree edited meanwhile is dropped", async () => {
    openWith(smallTree());
    const run = store.compute();
    store.setProb("X1", 0.3);
    pending[0].resolve(result(0.9));
    await run;
    expect(active().analysis).toMatchObject({ result: null, computing: false });
    expect(pulses).toBe(0);
  });

  it("an answer is kept when only labels changed meanwhile (same engine input)", async () => {
    openWith(smallTree());
    const run = store.compute();
    store.rename("X1", "泵");
    pending[0].resolve(result(0.4));
    await run;
    expect(active().analysis.result).toEqual(result(0.4));
  });

  it("the answer of an older run is dropped; the later run decides", async () => {
    openWith(smallTree());
    const first = store.compute();
    const second = store.compute();
    pending[1].resolve(result(0.2));
    await second;
    pending[0].resolve(result(0.1));
    await first;
    expect(active().analysis.result).toEqual(result(0.2));
  });

  it("an answer for a closed tab is dropped", async () => {
    const tab = openWith(smallTree());
    const run = store.compute();
    store.closeTab(tab);
    pending[0].resolve(result(0.1));
    await run;
    expect(useDocumentStore.getState().docs).toEqual({});
  });

  it("a curve answer that arrives after an edit is dropped; a second request for the same key does nothing", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const first = store.computeCurve(tab, key);
    const second = store.computeCurve(undefined, key);
    expect(pending).toHaveLength(1);
    expect(pending[0]).toMatchObject({ cmd: "analyze_curve", args: { numPoints: 60 } });
    store.setTaskTime(100);
    pending[0].resolve([{ t: 0, unreliability: 0, density: 0 }]);
    await Promise.all([first, second]);
    expect(active().analysis).toMatchObject({ curve: null, curveKey: null });
    // The request left the in-flight set: the same key may be asked again.
    void store.computeCurve(tab, key);
    expect(pending).toHaveLength(2);
  });

  it("a curve and a process failure store their fixed texts under the key", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const curve = store.computeCurve(tab, key);
    pending[0].reject("boom");
    await curve;
    expect(active().analysis).toMatchObject({ curve: null, curveKey: key, curveError: ["曲线计算失败"] });
    const proc = store.computeProcess(tab, key);
    pending[1].reject([{ kind: "top_not_gate" }]);
    await proc;
    expect(active().analysis).toMatchObject({ process: null, processKey: key, processError: ["计算过程失败"] });
  });

  it("computeProcess stores its answer and does nothing when the key is already there", async () => {
    const tab = openWith(smallTree());
    const key = analysisKey(project());
    const run = store.computeProcess(tab, key);
    const trace = { kind: "not_available" as const, reason: "有基本事件未设概率，无法求解" };
    pending[0].resolve(trace);
    await run;
    expect(active().analysis).toMatchObject({ process: trace, processKey: key, processError: null });
    await store.computeProcess(tab, key);
    expect(pending).toHaveLength(1);
  });
});
