// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { gate, leaf, project } from "../document/testProjects";
import { DelayedTooltip } from "./DelayedTooltip";
import { DeleteConfirmDialog } from "./DeleteConfirmDialog";
import { Modal } from "./Modal";
import { GatePicker } from "./GatePicker";
import { NodePicker } from "./NodePicker";
import { NumberInput, SAVED_FLASH_MS } from "./NumberInput";
import { SegmentedControl } from "./SegmentedControl";
import { BatchSection } from "./BatchSection";
import { VoteKEditor } from "./VoteKEditor";

afterEach(cleanup);

/** A number field whose value the test can set from outside, recording every report. */
function Field(props: { initial?: number | null; min?: number; max?: number; invalidText?: string; reports: (number | null)[] }) {
  const [value, setValue] = useState<number | null>(props.initial ?? null);
  return (
    <>
      <NumberInput
        aria-label="值"
        value={value}
        min={props.min}
        max={props.max}
        invalidText={props.invalidText}
        onChange={(v) => {
          props.reports.push(v);
          setValue(v);
        }}
      />
      <button type="button" onClick={() => setValue(0.75)}>
        outside
      </button>
    </>
  );
}

describe("DelayedTooltip", () => {
  /** A button with a tooltip that opens a dialog, as the toolbar's export button does. */
  function Opener() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <DelayedTooltip label="导出（图 / 表）">
          <button type="button" onClick={() => setOpen(true)}>
            导出
          </button>
        </DelayedTooltip>
        {open && <Modal label="导出" backdrop="transparent" width={300} maxWidth="90vw" padding={0} gap={0} onDismiss={() => setOpen(false)} />}
      </>
    );
  }

  it("shows after the pointer rests, and hides when a dialog opens without the pointer moving", () => {
    vi.useFakeTimers();
    try {
      render(<Opener />);
      fireEvent.mouseEnter(screen.getByText("导出").parentElement!);
      act(() => void vi.advanceTimersByTime(499));
      expect(screen.queryByRole("tooltip")).toBeNull();
      act(() => void vi.advanceTimersByTime(1));
      expect(screen.getByRole("tooltip").textContent).toBe("导出（图 / 表）");
      // A key or the native menu opens the dialog: no press on the button.
      act(() => void fireEvent.click(screen.getByText("导出")));
      expect(screen.getByRole("dialog")).toBeTruthy();
      expect(screen.queryByRole("tooltip")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("hides on a press of its button and does not come back while the pointer stays", () => {
    vi.useFakeTimers();
    try {
      render(
        <DelayedTooltip label="保存（Ctrl+S）">
          <button type="button">保存</button>
        </DelayedTooltip>,
      );
      fireEvent.mouseEnter(screen.getByText("保存").parentElement!);
      act(() => void vi.advanceTimersByTime(600));
      expect(screen.getByRole("tooltip")).toBeTruthy();
      fireEvent.pointerDown(screen.getByText("保存"));
      act(() => void vi.advanceTimersByTime(600));
      expect(screen.queryByRole("tooltip")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("NumberInput", () => {
  it.each([
    ["0.5x", null],
    ["1e-3", 0.001],
    ["  -2.5E+1 ", -25],
    [".5", 0.5],
    ["Infinity", null],
    ["0x10", null],
    ["", null],
  ] as const)("typing %j reports %s last, the text staying as typed", async (text, expected) => {
    const reports: (number | null)[] = [];
    render(<Field initial={0.2} reports={reports} />);
    const input = screen.getByLabelText("值") as HTMLInputElement;
    await userEvent.clear(input);
    if (text !== "") await userEvent.type(input, text);
    expect(reports.at(-1)).toBe(expected);
    expect(input.value).toBe(text);
  });

  it("reports none below min, and a value set from outside replaces the text", async () => {
    const reports: (number | null)[] = [];
    render(<Field min={0} reports={reports} />);
    const input = screen.getByLabelText("值") as HTMLInputElement;
    await userEvent.type(input, "-1");
    expect(reports).toEqual([null, null]);
    expect(input.value).toBe("-1");
    await userEvent.click(screen.getByText("outside"));
    expect(input.value).toBe("0.75");
  });

  it("with an error text, reports nothing outside the range, shows the error and shows the stored value on leaving", async () => {
    const reports: (number | null)[] = [];
    render(<Field initial={0.2} min={0} max={1} invalidText="概率须为 0~1 之间的数" reports={reports} />);
    const input = screen.getByLabelText("值") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "1.5" } });
    expect(reports).toEqual([]);
    expect(screen.getByRole("alert").textContent).toBe("概率须为 0~1 之间的数");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    fireEvent.blur(input);
    expect(input.value).toBe("0.2");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Enter leaves the field and a changed text flashes ✓ for a moment; an unchanged one does not", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const reports: (number | null)[] = [];
      render(<Field initial={0.2} reports={reports} />);
      const input = screen.getByLabelText("值") as HTMLInputElement;
      input.focus();
      fireEvent.keyDown(input, { key: "Enter" });
      expect(document.activeElement).not.toBe(input);
      expect(screen.queryByTestId("saved-flash")).toBeNull();
      input.focus();
      fireEvent.change(input, { target: { value: "0.3" } });
      fireEvent.keyDown(input, { key: "Enter" });
      expect(screen.getByTestId("saved-flash").textContent).toBe("✓");
      act(() => void vi.advanceTimersByTime(SAVED_FLASH_MS + 10));
      expect(screen.queryByTestId("saved-flash")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("SegmentedControl and BatchSection", () => {
  it("presses the current option, names each by prefix and reports every click", async () => {
    const picks: string[] = [];
    render(
      <SegmentedControl
        value="rate"
        options={[
          { v: "fixed", t: "概率" },
          { v: "rate", t: "失效率" },
        ]}
        testIdPrefix="mode"
        onChange={(v) => picks.push(v)}
      />,
    );
    expect(screen.getByTestId("mode-rate").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("mode-fixed").getAttribute("aria-pressed")).toBe("false");
    await userEvent.click(screen.getByTestId("mode-rate"));
    await userEvent.click(screen.getByTestId("mode-fixed"));
    expect(picks).toEqual(["rate", "fixed"]);
  });

  it.each([
    [false, "作用于 3 个叶子"],
    [true, "作用于 3 个叶子 · 混合"],
  ])("the scope line with mixed %s", (mixed, text) => {
    render(<BatchSection title="概率" scopeTestId="scope" count={3} unit="个叶子" mixed={mixed} />);
    expect(screen.getByTestId("scope").textContent).toBe(text);
  });
});

describe("VoteKEditor", () => {
  function Vote({ n, initial, seen }: { n: number; initial: number; seen: number[] }) {
    const [k, setK] = useState(initial);
    return (
      <VoteKEditor
        k={k}
        n={n}
        onChange={(v) => {
          seen.push(v);
          setK(v);
        }}
      />
    );
  }

  it("disables ▲ at k = n and ▼ at k = 1, and brings typed values into 1..n", async () => {
    const seen: number[] = [];
    render(<Vote n={3} initial={3} seen={seen} />);
    const up = screen.getByLabelText("表决数加一") as HTMLButtonElement;
    const down = screen.getByLabelText("表决数减一") as HTMLButtonElement;
    expect(up.disabled).toBe(true);
    await userEvent.click(down);
    await userEvent.click(down);
    expect(seen).toEqual([2, 1]);
    expect(down.disabled).toBe(true);
    const field = screen.getByLabelText("表决数 k");
    fireEvent.change(field, { target: { value: "9" } });
    expect(seen.at(-1)).toBe(3);
    fireEvent.change(field, { target: { value: "2.5" } });
    expect(seen.at(-1)).toBe(1);
  });

  it("keeps k at 1 with no inputs", () => {
    const seen: number[] = [];
    render(<Vote n={0} initial={1} seen={seen} />);
    fireEvent.change(screen.getByLabelText("表决数 k"), { target: { value: "4" } });
    expect(seen).toEqual([1]);
  });
});

describe("GatePicker", () => {
  it("lists the static and dynamic gates without FDEP, marks the current one and picks", async () => {
    const picks: string[] = [];
    render(<GatePicker value="or" onPick={(t) => picks.push(t)} />);
    expect(screen.getByLabelText("下级逻辑门").textContent).toContain("或门");
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    const list = screen.getByRole("listbox", { name: "选择逻辑门" });
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.getAttribute("data-testid"))).toEqual(["and", "or", "vote", "inhibit", "pand", "seq", "spare"].map((t) => "gate-opt-" + t));
    ["与门", "或门", "表决门", "禁门", "优先与门 PAND", "顺序门 SEQ", "备件门 SPARE"].forEach((name, i) => expect(options[i].textContent?.endsWith(name)).toBe(true));
    expect(options.map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "true", "false", "false", "false", "false", "false"]);
    expect(options[1].textContent?.startsWith("✓")).toBe(true);
    expect(list.textContent).toContain("静态门");
    expect(list.textContent).toContain("动态门（高级）");
    await userEvent.click(screen.getByText("表决门"));
    expect(picks).toEqual(["vote"]);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("does nothing for a disabled INHIBIT; Escape and a press outside close the list", async () => {
    const picks: string[] = [];
    render(
      <div>
        <GatePicker value="and" inhibitDisabled onPick={(t) => picks.push(t)} />
        <p>outside</p>
      </div>,
    );
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    expect(screen.getByTestId("gate-opt-inhibit").textContent).toContain("需单输入");
    await userEvent.click(screen.getByTestId("gate-opt-inhibit"));
    expect(picks).toEqual([]);
    expect(screen.getByRole("listbox")).toBeTruthy();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    await userEvent.click(screen.getByLabelText("下级逻辑门"));
    await userEvent.click(screen.getByText("outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("NodePicker", () => {
  const p = project([
    gate("T", "or", ["M1", "X1"]),
    gate("M1", "and", ["X10"], { label: "子系统" }),
    leaf("X1"),
    leaf("X10"),
    leaf("X2", "basic", { label: "泵 X1 备用" }),
    leaf("X3", "basic", { label: "阀" }),
  ]);

  it("finds ids and names containing the query in any case and shows the reasons", async () => {
    const picks: string[] = [];
    render(<NodePicker project={p} parentId="M1" onPick={(id) => picks.push(id)} onClose={() => {}} />);
    expect(screen.getByRole("dialog").textContent).toContain("引用已有节点作为「子系统」的子节点");
    await userEvent.type(screen.getByPlaceholderText("搜索编号或名称…"), " x1 ");
    expect(screen.queryByTestId("pick-X1")).not.toBeNull();
    expect(screen.queryByTestId("pick-X10")).not.toBeNull();
    expect(screen.queryByTestId("pick-X2")).not.toBeNull();
    expect(screen.queryByTestId("pick-X3")).toBeNull();
    expect(screen.getByTestId("pick-X10").textContent).toContain("已是子节点");
    await userEvent.click(screen.getByTestId("pick-X10"));
    await userEvent.click(screen.getByTestId("pick-X1"));
    expect(picks).toEqual(["X1"]);
    await userEvent.clear(screen.getByPlaceholderText("搜索编号或名称…"));
    await userEvent.type(screen.getByPlaceholderText("搜索编号或名称…"), "m1");
    expect(screen.getByTestId("pick-M1").textContent).toContain("自身");
    expect(screen.getByTestId("pick-M1").textContent).toContain("中间");
    await userEvent.type(screen.getByPlaceholderText("搜索编号或名称…"), "zz");
    expect(screen.getByText("无匹配节点")).toBeTruthy();
  });

  it("closes on the backdrop and on ×, not on a click inside", async () => {
    const closed = vi.fn();
    const { container } = render(<NodePicker project={p} parentId="T" onPick={() => {}} onClose={closed} />);
    await userEvent.click(screen.getByRole("dialog"));
    expect(closed).not.toHaveBeenCalled();
    await userEvent.click(screen.getByLabelText("关闭"));
    await userEvent.click(container.firstElementChild as Element);
    expect(closed).toHaveBeenCalledTimes(2);
  });
});

describe("DeleteConfirmDialog", () => {
  it.each([
    [true, undefined, ["删除整棵子树", "只删本节点，子节点上挂父级", "取消"]],
    [false, "删除", ["删除", "取消"]],
    [false, undefined, ["删除整棵子树", "取消"]],
  ] as const)("with keep-children %s and confirm label %s shows %j", async (keep, label, buttons) => {
    const calls: string[] = [];
    render(
      <DeleteConfirmDialog
        title="删除 M1 ?"
        desc="「M1」有 2 个子节点"
        confirmLabel={label}
        onKeepChildren={keep ? () => calls.push("keep") : undefined}
        onDeleteSubtree={() => calls.push("subtree")}
        onCancel={() => calls.push("cancel")}
      />,
    );
    expect(screen.getByRole("dialog", { name: "删除确认" }).textContent).toContain("「M1」有 2 个子节点");
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(buttons);
    for (const b of screen.getAllByRole("button")) await userEvent.click(b);
    expect(calls).toEqual(keep ? ["subtree", "keep", "cancel"] : ["subtree", "cancel"]);
  });
});
