// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { getNode, projectFromTemplate } from "../document";
import { parseProjectText } from "./documentFile";
import { docOf, useActiveDoc, useDocumentStore } from "./documentStore";
import * as store from "./documentStore";
import { setStoreServices } from "./services";
import { bed, flush, active, project, openWith, smallTree, useStoreTestBed } from "./storeTestBed";

useStoreTestBed();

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
    expect(bed.stopped).toEqual([b, c, a]);
  });

  it("closing an inactive tab keeps the active one; closing a missing tab still stops its conversation", () => {
    const [a, b] = [store.newTab(), store.newTab()];
    store.closeTab(a);
    expect(useDocumentStore.getState()).toMatchObject({ order: [b], activeId: b });
    store.closeTab("gone");
    expect(bed.stopped).toEqual([a, "gone"]);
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
    bed.files.set("/d/Plant.tovra", JSON.stringify(projectFromTemplate("fire")));
    bed.files.set("/d/Broken.tov", "{not json");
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
    bed.files.delete("/d/Plant.tovra");
    await store.openPath("/d/Plant.tovra");
    expect(useDocumentStore.getState().activeId).toBe(first);
    expect(useDocumentStore.getState().order).toHaveLength(2);
    expect(bed.toasts).toEqual([]);
  });

  it("openPath of an unreadable path drops it from the recent files with the toast naming the file", async () => {
    useDocumentStore.setState({ recentFiles: [{ path: "/d/Broken.tov", savedAt: 1 }, { path: "/d/x.tov", savedAt: 0 }] });
    await store.openRecent("/d/Broken.tov");
    await store.openPath("/d/Missing.TOVRA");
    expect(bed.toasts).toEqual(["打不开「Broken」：文件已损坏或不存在", "打不开「Missing」：文件已损坏或不存在"]);
    expect(useDocumentStore.getState().recentFiles.map((r) => r.path)).toEqual(["/d/x.tov"]);
    expect(useDocumentStore.getState().order).toEqual([]);
  });

  it("openPaths names every document that could not be opened in one toast, so a later failure hides no earlier one", async () => {
    useDocumentStore.setState({ recentFiles: [{ path: "/d/a.tov", savedAt: 2 }, { path: "/d/b.tovra", savedAt: 1 }] });
    await store.openPaths(["/d/a.tov", "/d/Plant.tovra", "/d/b.tovra"]);
    expect(bed.toasts).toEqual(["打不开「a」、「b」：文件已损坏或不存在"]);
    expect(useDocumentStore.getState().recentFiles.map((r) => r.path)).toEqual(["/d/Plant.tovra"]);
    expect(useDocumentStore.getState().order).toHaveLength(1);
    bed.toasts.length = 0;
    await store.openPaths(["/d/Plant.tovra"]);
    expect(bed.toasts).toEqual([]);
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
    expect(bed.toasts).toHaveLength(1);
    expect(bed.toasts[0].startsWith("打开失败：")).toBe(true);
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
    expect(bed.files.size).toBe(0);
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
    expect(parseProjectText(bed.files.get("/d/储罐区.tov") as string)).toEqual(project());
    // A second save goes to the same path without a dialog.
    setStoreServices({ saveDialog: async () => Promise.reject(new Error("asked again")) });
    store.rename("X2", "阀门");
    expect(await store.saveProject()).toBe(true);
    expect(parseProjectText(bed.files.get("/d/储罐区.tov") as string).tree.nodes.X2.label).toBe("阀门");
  });

  it("a failed write shows 保存失败 with the native text and keeps the tab dirty and unnamed", async () => {
    openWith(smallTree(), "/ro/a.tov");
    store.rename("X1", "新");
    bed.writeFailure = "Permission denied (os error 13)";
    expect(await store.saveProject()).toBe(false);
    expect(bed.toasts).toEqual(["保存失败：Permission denied (os error 13)"]);
    expect(active().dirty).toBe(true);
    expect(useDocumentStore.getState().recentFiles).toEqual([]);
  });

  it("an edit made while the file is written keeps the tab dirty, and the edit is kept", async () => {
    openWith(smallTree(), "/d/a.tov");
    store.rename("X1", "一");
    let release = () => {};
    bed.writeGate = new Promise((r) => (release = r));
    const saving = store.saveProject();
    await flush();
    store.rename("X2", "二");
    release();
    expect(await saving).toBe(true);
    expect(active().dirty).toBe(true);
    expect(getNode(project(), "X2")?.label).toBe("二");
    expect(project().meta.name).toBe("a");
    expect(parseProjectText(bed.files.get("/d/a.tov") as string).tree.nodes.X2.label).toBe("X2");
  });

  it("saving applies to the tab it began on, even when another tab is active by then", async () => {
    const first = openWith(smallTree(), "/d/first.tov");
    store.rename("X1", "改");
    let release = () => {};
    bed.writeGate = new Promise((r) => (release = r));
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
