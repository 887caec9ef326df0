// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { formatProb } from "../analysis";
import { getNode, type Project } from "../document";
import { gate, leaf, project as makeProject } from "../document/testProjects";
import { activeDoc, openDocTab, undo, useDocumentStore, useUiStore } from "../store";
import { EVENT_ROW_HEIGHT, EventTable } from "./EventTable";
import { IdEditor } from "./IdEditor";

const doc = () => activeDoc()!;
const current = () => doc().project;

function open(p: Project): void {
  openDocTab(p);
}

beforeEach(() => {
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
  useUiStore.setState({ focusRequest: null });
});
afterEach(cleanup);

const tree = () =>
  makeProject(
    [
      gate("T", "or", ["M1", "X3", "H1"]),
      gate("M1", "and", ["X1", "X2", "X3"], { label: "子系统" }),
      leaf("X1", "basic", { prob: 0.1, label: "泵" }),
      leaf("X2", "basic", { probMode: "rate", label: "阀" }),
      leaf("X3", "basic", { label: "电源" }),
      leaf("H1", "house", { state: true }),
    ],
    { taskTime: 1000 },
  );

describe("IdEditor", () => {
  it("shows the top event and ids without a number as text", () => {
    open(makeProject([gate("T", "or", ["Pump"]), leaf("Pump")]));
    render(
      <>
        <IdEditor nodeId="T" variant="panel" />
        <IdEditor nodeId="Pump" variant="cell" />
      </>,
    );
    expect(screen.queryByLabelText("编号数字")).toBeNull();
    expect(screen.getByText("Pump")).toBeTruthy();
  });

  it("keeps only digits and renames on Enter as one step; Escape drops the typing", async () => {
    open(tree());
    const { rerender } = render(<IdEditor nodeId="X1" variant="panel" />);
    const field = screen.getByLabelText("编号数字") as HTMLInputElement;
    await userEvent.click(field);
    await userEvent.keyboard("{Escape}");
    await userEvent.click(field);
    await userEvent.clear(field);
    await userEvent.type(field, "1a2{Escape}");
    expect(field.value).toBe("1");
    expect(current()).toBe(doc().past[0] ?? current());
    expect(doc().past).toHaveLength(0);
    await userEvent.click(field);
    await userEvent.clear(field);
    await userEvent.type(field, "1a2{Enter}");
    expect(getNode(current(), "X12")?.label).toBe("泵");
    expect(doc().past).toHaveLength(1);
    rerender(<IdEditor nodeId="X12" variant="panel" />);
    expect((screen.getByLabelText("编号数字") as HTMLInputElement).value).toBe("12");
  });

  it.each([
    ["0", "编号数字须 ≥ 1"],
    ["", "编号须为字母前缀 + 数字（如 X1）"],
  ])("typing %j shows %s and changes nothing", async (digits, text) => {
    open(tree());
    render(<IdEditor nodeId="X1" variant="panel" />);
    const field = screen.getByLabelText("编号数字") as HTMLInputElement;
    await userEvent.click(field);
    await userEvent.clear(field);
    if (digits) await userEvent.type(field, digits);
    await userEvent.tab();
    expect(field.title).toBe(text);
    expect(field.className).toContain("err");
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(doc().past).toHaveLength(0);
  });

  it("an id in use opens the conflict popover; 交换编号 swaps the two ids as one step", async () => {
    open(tree());
    render(<IdEditor nodeId="X3" variant="cell" />);
    const field = screen.getByLabelText("编号数字") as HTMLInputElement;
    await userEvent.click(field);
    await userEvent.clear(field);
    await userEvent.type(field, "1{Enter}");
    const pop = screen.getByRole("dialog", { name: "编号冲突" });
    expect(pop.textContent).toContain("编号 X1 已被占用");
    expect(pop.textContent).toContain("强行修改将交换两个节点的编号：");
    expect(pop.textContent).toContain("X3〔电源〕 ⇄ X1〔泵〕");
    expect(field.value).toBe("1");
    await userEvent.click(within(pop).getByText("交换编号"));
    expect(getNode(current(), "X1")?.label).toBe("电源");
    expect(getNode(current(), "X3")?.label).toBe("泵");
    expect(Object.keys(current().tree.nodes)).toHaveLength(6);
    expect(doc().past).toHaveLength(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("EventTable", () => {
  it("shows 暂无事件 for a project without nodes", () => {
    open(makeProject([], { tree: { topEventId: "", nodes: {} } }));
    render(<EventTable />);
    expect(screen.getByText("暂无事件")).toBeTruthy();
  });

  it("lists the rows with counts, shared tags, data and effective q", () => {
    open(tree());
    render(<EventTable />);
    expect(screen.getByText("3 个基本事件").textContent).toBe("3 个基本事件 · 2 缺");
    expect(screen.getAllByRole("row").slice(1).map((r) => r.getAttribute("data-testid"))).toEqual(["evrow-H1", "evrow-M1", "evrow-T", "evrow-X1", "evrow-X2", "evrow-X3"]);
    expect(within(screen.getByTestId("evrow-X3")).getByText("共享").title).toBe("被 2 处引用（共享事件）");
    expect(screen.getByTestId("evrow-H1").textContent).toContain("发生 (1)");
    expect(screen.getByTestId("evrow-M1").textContent).toContain("—");
    expect(screen.getByTestId("evrow-X1").textContent).toContain(formatProb(0.1));
    expect((screen.getByLabelText("值 X2") as HTMLInputElement).placeholder).toBe("未填");
    expect(screen.getByTestId("evcol-id").textContent).toBe("编号 ▲");
  });

  it("sorts by a header, the same header again reverses", async () => {
    open(tree());
    render(<EventTable />);
    const order = () => screen.getAllByRole("row").slice(1).map((r) => r.getAttribute("data-testid")!.slice(6));
    await userEvent.click(screen.getByTestId("evcol-prob"));
    expect(order()[0]).toBe("X1");
    expect(screen.getByTestId("evcol-prob").textContent).toBe("数据 ▲");
    await userEvent.click(screen.getByTestId("evcol-prob"));
    expect(screen.getByTestId("evcol-prob").textContent).toBe("数据 ▼");
    expect(order()[0]).toBe("X1");
    await userEvent.click(screen.getByTestId("evcol-id"));
    expect(order()).toEqual(["H1", "M1", "T", "X1", "X2", "X3"]);
  });

  it("tabbing through the value cells without typing changes nothing", async () => {
    open(tree());
    render(<EventTable />);
    for (const id of ["X1", "X2", "X3"]) {
      const cell = screen.getByLabelText("值 " + id);
      await userEvent.click(cell);
      await userEvent.tab();
    }
    const name = screen.getByLabelText("名称 X1");
    await userEvent.click(name);
    await userEvent.tab();
    expect(doc().past).toHaveLength(0);
  });

  it("edits names and values on leaving, one step each; a refused value keeps the document", async () => {
    open(tree());
    render(<EventTable />);
    const name = screen.getByLabelText("名称 X1");
    await userEvent.clear(name);
    await userEvent.type(name, "主泵{Enter}");
    expect(getNode(current(), "X1")?.label).toBe("主泵");
    expect(doc().past).toHaveLength(1);

    const value = screen.getByLabelText("值 X3") as HTMLInputElement;
    await userEvent.type(value, "1.5{Enter}");
    expect(getNode(current(), "X3")?.prob).toBeUndefined();
    expect(value.getAttribute("aria-invalid")).toBe("true");
    expect(value.title).toBe("概率须为 0~1 之间的数");
    expect(doc().past).toHaveLength(1);
    await userEvent.clear(value);
    await userEvent.type(value, "0.25{Enter}");
    expect(getNode(current(), "X3")?.prob).toBe(0.25);
    expect(value.getAttribute("aria-invalid")).toBeNull();

    const rate = screen.getByLabelText("值 X2") as HTMLInputElement;
    await userEvent.type(rate, "0.001");
    await userEvent.tab();
    expect(getNode(current(), "X2")?.rate).toBe(0.001);
    expect(screen.getByTestId("evrow-X2").textContent).toContain(formatProb(1 - Math.exp(-1)));
    expect(doc().past).toHaveLength(3);

    act(() => undo());
    expect((screen.getByLabelText("值 X2") as HTMLInputElement).value).toBe("");
    act(() => undo());
    expect((screen.getByLabelText("值 X3") as HTMLInputElement).value).toBe("");
    act(() => undo());
    expect((screen.getByLabelText("名称 X1") as HTMLInputElement).value).toBe("泵");
  });

  it("switches modes per row and for all leaves", async () => {
    open(tree());
    render(<EventTable />);
    const row = within(screen.getByTestId("evrow-X1"));
    await userEvent.click(row.getByText("失效率λ"));
    expect(getNode(current(), "X1")).toMatchObject({ probMode: "rate" });
    expect(getNode(current(), "X1")?.prob).toBeUndefined();
    await userEvent.click(screen.getByText("全部概率"));
    expect(["X1", "X2", "X3"].map((id) => getNode(current(), id)?.probMode ?? "fixed")).toEqual(["fixed", "fixed", "fixed"]);
    await userEvent.click(screen.getByText("全部失效率 λ"));
    expect(["X1", "X2", "X3"].map((id) => getNode(current(), id)?.probMode)).toEqual(["rate", "rate", "rate"]);
    expect(doc().past).toHaveLength(3);
  });

  it("a click on a row outside its controls asks the canvas to show and select the node", async () => {
    open(tree());
    render(<EventTable />);
    await userEvent.click(screen.getByLabelText("名称 X2"));
    expect(useUiStore.getState().focusRequest).toBeNull();
    fireEvent.click(within(screen.getByTestId("evrow-X2")).getByText("基本事件"));
    expect(useUiStore.getState().focusRequest).toMatchObject({ nodeId: "X2", select: true });
  });

  describe("with thousands of rows", () => {
    const leafIds = Array.from({ length: 3000 }, (_, i) => "X" + (i + 1));
    const big = () => makeProject([gate("T", "or", leafIds), ...leafIds.map((id, i) => leaf(id, "basic", i % 2 ? { prob: 0.01 } : {}))]);
    const drawnIds = () => screen.queryAllByTestId(/^evrow-/).map((r) => r.getAttribute("data-evrow"));
    const scrollTo = (top: number) => {
      const box = screen.getByTestId("evrows-scroll");
      box.scrollTop = top;
      fireEvent.scroll(box);
    };

    it("draws only the rows near the view, in a table of the full height, and counts every leaf", () => {
      open(big());
      render(<EventTable />);
      const first = drawnIds();
      expect(first.length).toBeGreaterThan(10);
      expect(first.length).toBeLessThan(60);
      expect(first.slice(0, 3)).toEqual(["T", "X1", "X2"]);
      const table = screen.getByTestId("evrows-scroll").querySelector("tbody")!;
      const heights = [...table.querySelectorAll("tr")].map((r) => parseFloat((r as HTMLElement).style.height));
      expect(heights.reduce((a, b) => a + b, 0)).toBe(3001 * EVENT_ROW_HEIGHT);
      expect(screen.getByText(/3000 个基本事件/).textContent).toContain("1500 缺");

      scrollTo(2000 * EVENT_ROW_HEIGHT);
      const later = drawnIds();
      expect(later.length).toBeLessThan(60);
      expect(later).toContain("X2000");
      expect(later).not.toContain("X1");
    });

    it("keeps the row being edited while it scrolls away, so the typed name is kept on leaving", async () => {
      open(big());
      render(<EventTable />);
      const name = screen.getByLabelText("名称 X5");
      await userEvent.clear(name);
      await userEvent.type(name, "远处");
      scrollTo(2500 * EVENT_ROW_HEIGHT);
      expect(drawnIds()).toContain("X2500");
      expect(drawnIds()).toContain("X5");
      await userEvent.tab();
      expect(getNode(current(), "X5")?.label).toBe("远处");
      expect(doc().past).toHaveLength(1);
    });
  });
});

