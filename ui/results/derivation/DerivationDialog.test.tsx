// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { copyMathml, derivationLatex, mathmlOf } from "./derivationLatex";
import type { Derivation } from "./derivationTypes";
import { DerivationButton } from "./DerivationButton";
import { DerivationDialog } from "./DerivationDialog";
import { InlineTexText, splitInlineTex } from "./InlineTexText";

/** A clipboard double: what it holds, and whether it refuses rich items or everything. */
const board = { text: null as string | null, items: null as Record<string, string> | null, refuseRich: false, refuseAll: false };

class FakeClipboardItem {
  constructor(readonly parts: Record<string, Blob>) {}
}

function installClipboard(rich: boolean) {
  const clipboard = {
    writeText: async (t: string) => {
      if (board.refuseAll) throw new Error("denied");
      board.text = t;
    },
    write: rich
      ? async (items: FakeClipboardItem[]) => {
          if (board.refuseRich || board.refuseAll) throw new Error("denied");
          const out: Record<string, string> = {};
          for (const [type, blob] of Object.entries(items[0].parts)) out[type] = await blob.text();
          board.items = out;
        }
      : undefined,
  };
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
  if (rich) vi.stubGlobal("ClipboardItem", FakeClipboardItem);
}

beforeEach(() => {
  Object.assign(board, { text: null, items: null, refuseRich: false, refuseAll: false });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
});

const deriv: Derivation = {
  title: "顶事件概率",
  steps: [
    { label: "第一步 $q_i$", tex: "q_i = 1 - e^{-\\lambda_i T}", note: "其中 $K_i$ 为割集", ref: "Jensen, 1953 [13]" },
    { label: "第二步", more: { label: "查看 2 个失效顺序", lines: ["X₁→X₂  ✓", "X₂→X₁  ✗"] } },
  ],
  result: { tex: "F(T=100) = 5.8\\times10^{-3}" },
};

describe("copyMathml", () => {
  it("writes the MathML as an HTML item with its plain text where rich items are taken", async () => {
    installClipboard(true);
    expect(await copyMathml("x^2")).toBe(true);
    const mathml = mathmlOf("x^2");
    expect(mathml).toMatch(/^<math[\s\S]*<\/math>$/);
    expect(board.items).toEqual({
      "text/html": `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${mathml}</body></html>`,
      "text/plain": mathml,
    });
  });

  it("falls back to plain text, and reports failure only when the clipboard refused", async () => {
    installClipboard(true);
    board.refuseRich = true;
    expect(await copyMathml("x^2")).toBe(true);
    expect(board.text).toBe(mathmlOf("x^2"));
    board.text = "before";
    board.refuseAll = true;
    expect(await copyMathml("x^2")).toBe(false);
    expect(board.text).toBe("before");
  });

  it("leaves the clipboard as it was when there is nothing to copy or no clipboard", async () => {
    expect(await copyMathml("x")).toBe(false);
    installClipboard(false);
    board.text = "before";
    // A formula whose error KaTeX draws in place yields no <math> element.
    expect(mathmlOf("\\frac{")).toBe("");
    expect(await copyMathml("\\frac{")).toBe(false);
    expect(board.text).toBe("before");
  });
});

describe("InlineTexText", () => {
  it("typesets the dollar runs and keeps the rest as text", () => {
    expect(splitInlineTex("a $x$ b $y$")).toEqual([
      { tex: false, text: "a " },
      { tex: true, text: "x" },
      { tex: false, text: " b " },
      { tex: true, text: "y" },
    ]);
    expect(splitInlineTex("only $$ here")).toEqual([{ tex: false, text: "only $$ here" }]);
    const { container } = render(<InlineTexText text="值 $q_1$ 与 <b>x</b>" />);
    expect(screen.getAllByTestId("tex")).toHaveLength(1);
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toContain("<b>x</b>");
  });
});

describe("DerivationDialog", () => {
  it("shows the steps, opens extra lines, and closes by Escape, backdrop and button", () => {
    const onClose = vi.fn();
    render(<DerivationDialog deriv={deriv} onClose={onClose} />);
    expect(screen.getAllByTestId("deriv-step")).toHaveLength(2);
    expect(screen.getByTestId("deriv-ref").textContent).toBe("出处：Jensen, 1953 [13]");
    fireEvent.click(screen.getByText("查看 2 个失效顺序 →"));
    expect(screen.getByTestId("deriv-more").textContent).toBe("X₁→X₂  ✓\nX₂→X₁  ✗");
    fireEvent.click(screen.getByText("收起 ▲"));
    expect(screen.queryByTestId("deriv-more")).toBeNull();
    const backdrop = screen.getByRole("dialog").parentElement!;
    // A press inside the box released over the backdrop (a text selection) keeps the dialog.
    fireEvent.mouseDown(screen.getByTestId("deriv-modal"));
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("copies the LaTeX and marks the button only when the clipboard took it", async () => {
    installClipboard(false);
    render(<DerivationDialog deriv={deriv} onClose={() => {}} />);
    const latex = screen.getByTitle("复制整段推导为 LaTeX（含各步公式）");
    await act(async () => fireEvent.click(latex));
    expect(board.text).toBe(derivationLatex(deriv));
    expect(latex.dataset.copied).toBe("true");
    board.refuseAll = true;
    const word = screen.getByTitle("复制结论公式为 Word 公式（MathML）");
    await act(async () => fireEvent.click(word));
    expect(word.dataset.copied).toBeUndefined();
  });

  it("offers no MathML copy for a result text", () => {
    render(<DerivationDialog deriv={{ title: "最小割集", steps: [], result: { text: "共 1 个最小割集" } }} onClose={() => {}} />);
    expect(screen.getByTestId("deriv-result").textContent).toBe("共 1 个最小割集");
    expect(screen.queryByTitle("复制结论公式为 Word 公式（MathML）")).toBeNull();
  });

  it("has a button named by its label", () => {
    const onClick = vi.fn();
    render(<DerivationButton onClick={onClick} label="顶概率演算过程" />);
    fireEvent.click(screen.getByRole("button", { name: "顶概率演算过程" }));
    expect(onClick).toHaveBeenCalledOnce();
  });
});
