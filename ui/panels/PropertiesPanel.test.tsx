// @vitest-environment jsdom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatProb } from "../analysis";
import { getNode, type NodePath, type Project } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { activeDoc, openDocTab, selectMany, selectPath, setTaskTime, undo, redo, useDocumentStore, useUiStore } from "../store";
import { PropertiesPanel } from "./PropertiesPanel";

const expansion = vi.hoisted(() => ({ calls: [] as unknown[][] }));
vi.mock("../assistant/expansion", () => ({
  requestAiExpansion: (...args: unknown[]) => void expansion.calls.push(args),
}));

const doc = () => activeDoc()!;
const current = () => doc().project;
const steps = () => doc().past.length;

function show(p: Project, ...paths: NodePath[]): void {
  openDocTab(p);
  if (paths.length === 1) selectPath(paths[0]);
  else if (paths.length > 1) selectMany(paths);
  render(<PropertiesPanel />);
}

beforeEach(() => {
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
  useUiStore.setState({ linkPicker: null });
  expansion.calls.length = 0;
});
afterEach(cleanup);

const tree = () =>
  makeProject([
    gate("T", "or", ["M1", "X3"]),
    gate("M1", "and", ["X1", "X2", "X3"], { label: "子系统" }),
    leaf("X1", "basic", { prob: 0.1, label: "泵" }),
    leaf("X2", "undeveloped", { label: "阀" }),
    leaf("X3", "basic", { probMode: "rate", label: "电源" }),
  ]);

describe("PropertiesPanel without one node", () => {
  it("shows 未选中节点 without a selection and after the node is gone", () => {
    show(tree());
    expect(screen.getByTestId("properties-panel").textContent).toBe("未选中节点");
    act(() => selectPath(["T", "M9"]));
    expect(screen.getByTestId("properties-panel").textContent).toBe("未选中节点");
  });

  it("edits the common kind and values of a multi-selection, one step each", async () => {
    show(tree(), ["T", "M1", "X1"], ["T", "M1", "X2"], ["T", "X3"], ["T", "M1", "X3"]);
    const panel = screen.getByTestId("properties-panel");
    expect(panel.textContent).toContain("已选 4 个节点");
    expect(screen.getByTestId("batch-kind-scope").textContent).toBe("作用于 3 个圆叶 · 混合");
    expect(screen.getByTestId("batch-kind-basic").getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByTestId("batch-kind-undeveloped").getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByTestId("batch-prob-scope").textContent).toBe("作用于 3 个叶子 · 混合");
    expect((screen.getByTestId("batch-prob-input") as HTMLInputElement).placeholder).toBe("（各不相同）");

    await userEvent.click(screen.getByTestId("batch-kind-basic"));
    expect(Object.values(current().tree.nodes).filter((n) => n.kind === "basic")).toHaveLength(3);
    expect(steps()).toBe(1);

    await userEvent.click(screen.getByTestId("batch-mode-fixed"));
    expect(screen.getByTestId("batch-prob-scope").textContent).toBe("作用于 3 个叶子");
    const input = screen.getByTestId("batch-prob-input") as HTMLInputElement;
    await userEvent.type(input, "2");
    expect(screen.getByRole("alert").textContent).toBe("概率须为 0~1 之间的数");
    expect(steps()).toBe(2);
    await userEvent.clear(input);
    await userEvent.type(input, "0.5");
    const ids = doc().selectedPaths.map((p) => p[p.length - 1]);
    expect(new Set(ids.map((id) => getNode(current(), id)?.prob))).toEqual(new Set([0.5]));
  });

  it("deletes a multi-selection after confirming, never the top event", async () => {
    show(tree(), ["T"], ["T", "M1", "X1"], ["T", "X3"]);
    await userEvent.click(screen.getByText("删除选中（3）"));
    const dialog = screen.getByRole("dialog", { name: "删除确认" });
    expect(dialog.textContent).toContain("删除选中节点 ?");
    expect(dialog.textContent).toContain("删除选中的 3 个节点及其子树？");
    await userEvent.click(within(dialog).getByText("删除"));
    expect(Object.keys(current().tree.nodes).sort()).toEqual(["M1", "T", "X2"]);
    expect(steps()).toBe(1);
  });
});

describe("PropertiesPanel for one node", () => {
  it("renames as the user types, one step per change and none for the same text", async () => {
    show(tree(), ["T", "M1", "X1"]);
    const name = screen.getByLabelText("名称") as HTMLInputElement;
    await userEvent.type(name, "A");
    expect(getNode(current(), "X1")?.label).toBe("泵A");
    expect(steps()).toBe(1);
    await userEvent.type(name, "{Backspace}");
    expect(steps()).toBe(2);
    act(() => undo());
    expect(name.value).toBe("泵A");
    act(() => redo());
    expect(name.value).toBe("泵");
  });

  it("edits the value in its mode and shows the effective probability", async () => {
    show(tree(), ["T", "X3"]);
    expect(screen.getByTestId("effective-q").textContent).toBe("—");
    expect(screen.getByText("需先设任务时间 T")).toBeTruthy();
    act(() => setTaskTime(1000));
    expect(screen.getByText("填入 λ 后按 1−e^(−λT) 折算")).toBeTruthy();
    const field = screen.getByLabelText("失效数据值") as HTMLInputElement;
    await userEvent.type(field, "0.001");
    expect(getNode(current(), "X3")?.rate).toBe(0.001);
    expect(screen.getByTestId("effective-q").textContent).toBe(formatProb(1 - Math.exp(-1)));
    expect(screen.getByText("指数 · q = 1−e^(−λT)，T=1000")).toBeTruthy();

    await userEvent.click(screen.getByTestId("prob-mode-fixed"));
    expect(getNode(current(), "X3")).toMatchObject({ probMode: "fixed" });
    expect(screen.getByText("填入无量纲概率")).toBeTruthy();
    const before = steps();
    await userEvent.type(screen.getByLabelText("失效数据值"), "7");
    expect(screen.getByRole("alert").textContent).toBe("概率须为 0~1 之间的数");
    expect(getNode(current(), "X3")?.prob).toBeUndefined();
    expect(steps()).toBe(before);
  });

  it("switches a round leaf's kind, renaming X… to D…", async () => {
    show(tree(), ["T", "M1", "X1"]);
    expect(screen.getByTestId("leaf-kind-basic").getAttribute("aria-pressed")).toBe("true");
    await userEvent.click(screen.getByTestId("leaf-kind-undeveloped"));
    expect(getNode(current(), "D1")?.kind).toBe("undeveloped");
    expect(doc().selectedPath).toEqual(["T", "M1", "D1"]);
    expect(screen.getByTestId("leaf-kind-undeveloped").getAttribute("aria-pressed")).toBe("true");
  });

  it("changes the gate type: vote with k, INHIBIT only for one input and then with a condition", async () => {
    show(tree(), ["T", "M1"]);
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    expect(screen.getByTestId("gate-opt-inhibit").getAttribute("aria-disabled")).toBe("true");
    await userEvent.click(screen.getByText("表决门"));
    expect(getNode(current(), "M1")?.gate).toEqual({ type: "vote", k: 2 });
    expect(screen.getByText("/ 3")).toBeTruthy();
    await userEvent.click(screen.getByLabelText("表决数加一"));
    expect(getNode(current(), "M1")?.gate).toEqual({ type: "vote", k: 3 });
    expect((screen.getByLabelText("表决数加一") as HTMLButtonElement).disabled).toBe(true);
    expect(steps()).toBe(2);

    cleanup();
    show(makeProject([gate("T", "or", ["M1"]), gate("M1", "and", ["X1"]), leaf("X1")]), ["T", "M1"]);
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    await userEvent.click(screen.getByText("禁门"));
    expect(getNode(current(), "M1")).toMatchObject({ gate: { type: "inhibit" }, condition: "C1", children: ["X1", "C1"] });
    expect(steps()).toBe(1);
    expect(screen.getByText("移除条件")).toBeTruthy();
  });

  it("the top event cannot be deleted; a gate with children asks how", async () => {
    show(tree(), ["T"]);
    expect((screen.getByText("删除节点") as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    show(tree(), ["T", "M1"]);
    await userEvent.click(screen.getByText("删除节点"));
    const dialog = screen.getByRole("dialog", { name: "删除确认" });
    expect(dialog.textContent).toContain("删除 M1 ?");
    expect(dialog.textContent).toContain("「子系统」有 3 个子节点");
    await userEvent.click(within(dialog).getByText("只删本节点，子节点上挂父级"));
    expect(getNode(current(), "T")?.children).toEqual(["X1", "X2", "X3"]);
    expect(steps()).toBe(1);
  });

  it("a node drawn twice is shared: its delete removes one place, the red button all", async () => {
    show(tree(), ["T", "M1", "X3"]);
    const panel = screen.getByTestId("properties-panel");
    expect(panel.textContent).toContain("此节点在 2 处共享，编辑会同步到全部");
    await userEvent.click(screen.getByText("删除节点"));
    expect(getNode(current(), "M1")?.children).toEqual(["X1", "X2"]);
    expect(getNode(current(), "T")?.children).toEqual(["M1", "X3"]);
    act(() => undo());
    act(() => selectPath(["T", "X3"]));
    await userEvent.click(screen.getByText("从所有位置删除（2 处）"));
    await userEvent.click(within(screen.getByRole("dialog")).getByText("删除"));
    expect(getNode(current(), "X3")).toBeUndefined();
  });

  it("house events switch on and off; standby inputs of a spare gate take a dormancy", async () => {
    const p = makeProject([gate("T", "spare", ["X1", "X2", "H1"]), leaf("X1"), leaf("X2", "basic", { dormancy: 0.3 }), leaf("H1", "house")]);
    show(p, ["T", "H1"]);
    await userEvent.click(screen.getByText("不发生 (0)"));
    expect(getNode(current(), "H1")?.state).toBe(false);
    await userEvent.click(screen.getByText("不发生 (0)"));
    expect(steps()).toBe(1);

    act(() => selectPath(["T", "X2"]));
    expect(screen.getByText("备件1")).toBeTruthy();
    expect(screen.getByText("温备").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("α = 0.30")).toBeTruthy();
    await userEvent.click(screen.getByText("温备"));
    expect(steps()).toBe(1);
    await userEvent.click(screen.getByText("热备 1"));
    expect(getNode(current(), "X2")?.dormancy).toBe(1);
    act(() => selectPath(["T", "X1"]));
    expect(screen.getByText("主件")).toBeTruthy();
    expect(screen.queryByText("休眠因子 α（待命时失效倾向）")).toBeNull();
  });

  it("an FDEP gate shows its trigger and dependents and opens the node picker", async () => {
    const p = makeProject(
      [gate("T", "or", ["X1"]), leaf("X1"), gate("F1", "fdep", ["X9", "X1"], { trigger: "X9" }), leaf("X9", "basic", { label: "停电" })],
      { floatingRoots: { F1: { x: 0, y: 0 } } },
    );
    show(p, ["F1"]);
    const panel = screen.getByTestId("properties-panel");
    expect(panel.textContent).toContain("· 功能相关门");
    expect(screen.queryByLabelText("名称")).toBeNull();
    expect(screen.queryByText("✦ 展开一层")).toBeNull();
    await userEvent.click(screen.getAllByText("引用事件…")[1]);
    expect(useUiStore.getState().linkPicker).toEqual({ id: "F1", mode: "dependent" });
    await userEvent.click(screen.getByLabelText("移除 X1"));
    expect(getNode(current(), "F1")?.children).toEqual(["X9"]);
    await userEvent.click(screen.getByLabelText("移除触发事件"));
    expect(getNode(current(), "F1")?.children).toEqual([]);
  });

  it("orders the inputs of a PAND gate and asks the assistant for expansions", async () => {
    show(makeProject([gate("T", "pand", ["X1", "X2"]), leaf("X1"), leaf("X2")]), ["T"]);
    expect((screen.getByLabelText("X1 上移") as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByLabelText("X1 下移"));
    expect(getNode(current(), "T")?.children).toEqual(["X2", "X1"]);
    await userEvent.click(screen.getByText("✦ 展开一层"));
    await userEvent.click(screen.getByText("✦ 整棵子树"));
    expect(expansion.calls).toEqual([
      ["T", "T", "direct"],
      ["T", "T", "full"],
    ]);
  });
});

describe("the panel's dialogs and popovers", () => {
  // The panel is contained: what opens from it must render outside it, in the host beside it.
  const outsidePanel = (el: Element) => {
    expect(screen.getByTestId("properties-panel").contains(el)).toBe(false);
    expect(el.closest("[data-overlay-host]")).not.toBeNull();
  };

  it("opens the delete confirmation outside the panel, focused on 取消; the dimmed window cancels", async () => {
    show(tree(), ["T", "M1"]);
    await userEvent.click(screen.getByText("删除节点"));
    const dialog = screen.getByRole("dialog", { name: "删除确认" });
    outsidePanel(dialog);
    expect(document.activeElement).toBe(within(dialog).getByText("取消"));
    await userEvent.click(dialog.parentElement!);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(steps()).toBe(0);
  });

  it("opens the gate list outside the panel, fixed beside its button; Escape closes it, a pick applies", async () => {
    show(tree(), ["T", "M1"]);
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    const list = screen.getByRole("listbox");
    outsidePanel(list);
    expect(list.style.position).toBe("fixed");
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    await userEvent.click(within(screen.getByRole("listbox")).getByText("与门"));
    expect(getNode(current(), "M1")?.gate).toEqual({ type: "and" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("opens the id conflict outside the panel; its swap keeps the field's focus and swaps the ids", async () => {
    show(tree(), ["T", "M1", "X1"]);
    const digits = screen.getByLabelText("编号数字") as HTMLInputElement;
    await userEvent.clear(digits);
    await userEvent.type(digits, "2{Enter}");
    const popover = screen.getByRole("dialog", { name: "编号冲突" });
    outsidePanel(popover);
    await userEvent.click(within(popover).getByText("交换编号"));
    expect(getNode(current(), "X2")?.label).toBe("泵");
    expect(getNode(current(), "X1")?.label).toBe("阀");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
