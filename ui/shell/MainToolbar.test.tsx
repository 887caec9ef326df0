// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnalyzeResult } from "../analysis";
import { freshProject } from "../document";
import { commitEdit, docOf, rename, setAnalysis, setViewMode, switchTab, toggleBreak, useDocumentStore, useUiStore } from "../store";
import { active, bed, openWith, project, result, smallTree, useStoreTestBed } from "../store/storeTestBed";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { ComputeResultCard } from "./ComputeResultCard";
import { handleToolbarKey, LONG_PRESS_MS, MainToolbar } from "./MainToolbar";

useStoreTestBed();
const initialUi = useUiStore.getState();
beforeEach(() => useUiStore.setState(initialUi, true));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const button = (label: string) => screen.getByRole("button", { name: label }) as HTMLButtonElement;
const pressed = (label: string) => button(label).getAttribute("aria-pressed") === "true";
const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { cancelable: true, ...init });

describe("the toolbar follows the active document", () => {
  it("shows each tab's undo/redo, layout mode and node size", () => {
    const fresh = openWith(freshProject("A"));
    const edited = openWith(smallTree());
    commitEdit(edited, (p) => ({ ...p, layoutMode: "compact", nodeSize: "xwide" }));
    render(<MainToolbar />);

    expect(button("撤销（Ctrl+Z）").disabled).toBe(false);
    expect(button("重做（Ctrl+Shift+Z）").disabled).toBe(true);
    expect(pressed("紧凑布局：收紧横向间距")).toBe(true);
    expect(pressed("标准布局：常规间距")).toBe(false);
    expect(pressed("节点大小：更宽")).toBe(true);
    expect(button("整理编号：按自上而下、从左到右重排为连续编号").disabled).toBe(false);

    act(() => switchTab(fresh));
    // A fresh project: nothing to undo or redo, one node to renumber, the defaults selected.
    expect(button("撤销（Ctrl+Z）").disabled).toBe(true);
    expect(button("重做（Ctrl+Shift+Z）").disabled).toBe(true);
    expect(button("整理编号：按自上而下、从左到右重排为连续编号").disabled).toBe(true);
    expect(pressed("标准布局：常规间距")).toBe(true);
    expect(pressed("节点大小：标准")).toBe(true);

    act(() => switchTab(edited));
    fireEvent.click(button("撤销（Ctrl+Z）"));
    expect(button("重做（Ctrl+Shift+Z）").disabled).toBe(false);
    expect(pressed("标准布局：常规间距")).toBe(true);
    fireEvent.click(button("节点大小：窄"));
    fireEvent.click(button("双排布局：宽门叶子折两排、宽度砍半"));
    expect(project()).toMatchObject({ nodeSize: "narrow", layoutMode: "double" });
    expect(pressed("节点大小：窄")).toBe(true);
  });

  it("hides the model groups in the analysis view and relabels compute and export", () => {
    openWith(smallTree());
    render(<MainToolbar />);
    expect(screen.getByRole("button", { name: "计算" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "导出（图 / 表）" })).toBeTruthy();
    fireEvent.click(document.querySelector('[data-viewswitch="analysis"]') as Element);
    expect(active().viewMode).toBe("analysis");
    expect(screen.queryByRole("button", { name: "节点大小：标准" })).toBeNull();
    expect(screen.getByRole("button", { name: "重新计算" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "导出报告（.docx）" })).toBeTruthy();
    act(() => {
      const id = useDocumentStore.getState().activeId;
      const d = docOf(id)!;
      useDocumentStore.setState({ docs: { [id]: { ...d, analysis: { ...d.analysis, computing: true } } } });
    });
    expect(button("计算中…").disabled).toBe(true);
    expect(button("计算中…").className).toContain("tovra-breathe");
  });

  it("shows arrange blocks only once an intermediate node carries a break", () => {
    openWith(smallTree());
    render(<MainToolbar />);
    const label = "整理断块：断块排到主图右侧、顶部对齐";
    expect(screen.queryByRole("button", { name: label })).toBeNull();
    act(() => toggleBreak("M1"));
    expect(screen.getByRole("button", { name: label })).toBeTruthy();
  });

  it("opens the export dialog through the interface store", () => {
    openWith(smallTree());
    render(<MainToolbar />);
    fireEvent.click(button("导出（图 / 表）"));
    expect(useUiStore.getState().exportOpen).toBe(true);
    expect(screen.getAllByRole("dialog").length).toBeGreaterThan(0);
  });
  it("renders nothing again while a node's name is typed", () => {
    openWith(smallTree());
    const type = (label: string) => act(() => rename(project().tree.topEventId, label));
    let renders = 0;
    render(
      <Profiler id="toolbar" onRender={() => renders++}>
        <MainToolbar />
      </Profiler>,
    );
    // The first edit enables undo; the keystrokes after it change nothing the toolbar shows.
    type("a");
    const after = renders;
    type("ab");
    type("abc");
    expect(renders).toBe(after);
    expect(button("撤销（Ctrl+Z）").disabled).toBe(false);
  });
});

describe("the toolbar's keys", () => {
  it("undoes and redoes with Ctrl/Cmd+Z, also while typing in a field", () => {
    const id = openWith(smallTree());
    commitEdit(id, (p) => ({ ...p, nodeSize: "wide" }));
    render(
      <>
        <MainToolbar />
        <input aria-label="field" />
      </>,
    );
    const field = screen.getByRole("textbox", { name: "field" });
    field.focus();
    const z = key({ key: "z", ctrlKey: true, bubbles: true });
    field.dispatchEvent(z);
    expect(z.defaultPrevented).toBe(true);
    expect(project().nodeSize).toBeUndefined();
    window.dispatchEvent(key({ key: "Z", metaKey: true, shiftKey: true }));
    expect(project().nodeSize).toBe("wide");
  });

  it.each([
    [false, 0],
    [true, 1],
  ])("Ctrl+S saves from the toolbar only where the frame does not (toolbar owns the key: %s)", async (owns, writes) => {
    const id = openWith(smallTree(), "/d/a.tov");
    commitEdit(id, (p) => ({ ...p, nodeSize: "wide" }));
    const e = key({ key: "s", ctrlKey: true });
    expect(handleToolbarKey(e, owns)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(bed.files.has("/d/a.tov") ? 1 : 0).toBe(writes);
    expect(handleToolbarKey(key({ key: "x", ctrlKey: true }), owns)).toBe(false);
    expect(handleToolbarKey(key({ key: "z" }), owns)).toBe(false);
  });
});

describe("the free layout button", () => {
  it("selects the free layout on a short press and opens the re-arrange menu on a long one", () => {
    vi.useFakeTimers();
    openWith(smallTree());
    render(<MainToolbar />);
    const free = button("自由布局：拖拽摆放节点（长按：按标准/紧凑/双排重排）");

    fireEvent.pointerDown(free);
    act(() => vi.advanceTimersByTime(300));
    fireEvent.pointerUp(free);
    expect(project().layoutMode).toBe("free");
    expect(screen.queryByRole("menu")).toBeNull();

    act(() => commitEdit(useDocumentStore.getState().activeId, (p) => ({ ...p, layoutMode: "compact" })));
    fireEvent.pointerDown(free);
    act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
    fireEvent.pointerUp(free);
    expect(project().layoutMode).toBe("compact");
    expect(screen.getByText("按布局重排自由摆放")).toBeTruthy();
    const steps = active().past.length;
    fireEvent.click(screen.getByRole("button", { name: "重置为双排布局" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(project().layoutMode).toBe("free");
    expect(active().past.length).toBe(steps + 1);
  });
});

describe("renumbering", () => {
  it("tells that a continuous tree needs nothing and adds no step", () => {
    openWith(makeProject([gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2"]), leaf("X1"), leaf("X2")]));
    render(<MainToolbar />);
    fireEvent.click(button("整理编号：按自上而下、从左到右重排为连续编号"));
    expect(screen.getByRole("dialog", { name: "整理编号" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "整理编号" }));
    expect(useUiStore.getState().toast?.message).toBe("编号已连续，无需整理");
    expect(active().past.length).toBe(0);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("renumbers, flashes the nodes and undoes in one step from the toast", () => {
    openWith(makeProject([gate("T", "or", ["M7", "X9"]), gate("M7", "and", ["X4", "X2"]), leaf("X4"), leaf("X2"), leaf("X9")]));
    const before = project();
    render(<MainToolbar />);
    fireEvent.click(button("整理编号：按自上而下、从左到右重排为连续编号"));
    fireEvent.click(screen.getByRole("button", { name: "整理编号" }));
    const ui = useUiStore.getState();
    expect(ui.toast?.message).toMatch(/^已整理编号 · 重排 \d+ 个$/);
    expect(ui.toast?.actionLabel).toBe("撤销");
    expect(ui.nodeFlash?.map.M7).toBe("M1");
    act(() => ui.toast?.onAction?.());
    expect(project()).toEqual(before);
  });

  it("cancels from the backdrop", () => {
    openWith(makeProject([gate("T", "or", ["X5"]), leaf("X5")]));
    render(<MainToolbar />);
    fireEvent.click(button("整理编号：按自上而下、从左到右重排为连续编号"));
    fireEvent.click(screen.getByRole("dialog").parentElement as Element);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(project().tree.nodes.X5).toBeTruthy();
  });
});

describe("the compute-result card", () => {
  const withTop = (top: number): AnalyzeResult => ({ ...result(top), quantitative: { top_probability: top } as AnalyzeResult["quantitative"] });

  function renderCard() {
    const view = render(
      <>
        <div data-canvas-area="" />
        <ComputeResultCard />
      </>,
    );
    const area = view.container.querySelector("[data-canvas-area]") as HTMLElement;
    area.getBoundingClientRect = () => ({ left: 100, top: 80, width: 600, height: 400, right: 700, bottom: 480, x: 100, y: 80, toJSON: () => ({}) });
    return view;
  }

  it("shows the top probability for 8 s after a compute in the model view", () => {
    vi.useFakeTimers();
    const id = openWith(smallTree());
    setAnalysis(id, withTop(0.0123), null);
    renderCard();
    expect(screen.queryByTestId("compute-result-card")).toBeNull();
    act(() => useUiStore.setState({ computePulse: 1 }));
    const card = screen.getByTestId("compute-result-card");
    expect(card.textContent).toContain("计算完成 · 顶事件概率");
    expect(card.querySelector("[data-raw]")?.getAttribute("data-raw")).toBeTruthy();
    expect(card.style.left).toBe("400px");
    expect(card.style.top).toBe("94px");
    act(() => vi.advanceTimersByTime(7900));
    expect(screen.queryByTestId("compute-result-card")).not.toBeNull();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByTestId("compute-result-card")).toBeNull();
  });

  it("follows to the analysis view, and shows nothing after a compute there", () => {
    const id = openWith(smallTree());
    setAnalysis(id, result(0.5), null);
    renderCard();
    act(() => useUiStore.setState({ computePulse: 1 }));
    expect(screen.getByTestId("compute-result-card").textContent).toContain("计算完成 · 有基本事件未设概率");
    fireEvent.click(screen.getByRole("button", { name: /查看完整分析/ }));
    expect(active().viewMode).toBe("analysis");
    expect(screen.queryByTestId("compute-result-card")).toBeNull();
    act(() => useUiStore.setState({ computePulse: 2 }));
    expect(screen.queryByTestId("compute-result-card")).toBeNull();
    act(() => setViewMode("model"));
    expect(screen.queryByTestId("compute-result-card")).toBeNull();
  });
});
