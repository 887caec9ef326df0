// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNativeBridge, type NativeBridge } from "../../native";
import { AnswerMarkdown, PLAIN_ANSWER_FROM, PLAIN_PIECE } from "./AnswerMarkdown";
import type { Source } from "../conversationStore";
import { FollowEndContext } from "./followEnd";

const invoke = vi.fn(async () => null);

beforeEach(() => {
  invoke.mockClear();
  setNativeBridge({ invoke, listen: async () => () => {}, channel: (onmessage: unknown) => ({ onmessage }) } as unknown as NativeBridge);
});

afterEach(() => {
  cleanup();
  setNativeBridge(null);
});

const sources: Source[] = [
  { index: 1, title: "IEC 61025", url: "https://example.org/fta", site_name: "无" },
  { index: 2, title: "NUREG-0492", url: "https://example.org/nureg", site_name: "NRC" },
];

const opened = () => invoke.mock.calls.filter((c) => (c as unknown[])[0] === "open_url").map((c) => ((c as unknown[])[1] as { url: string }).url);

describe("an answer's Markdown", () => {
  it("renders the GitHub extensions, math and emphasis next to Chinese text", () => {
    const md = [
      "**加粗。**后文",
      "",
      "| 事件 | 概率 |",
      "|---|---|",
      "| E1 | 0.1 |",
      "",
      "~~删~~ 与 https://example.org/x",
      "",
      "- [x] 已做",
      "",
      "行内 $P = 1 - (1-p)^2$ 与",
      "",
      "$$",
      "\\sum_i p_i",
      "$$",
      "",
      "双 $$x^2$$ 行内",
    ].join("\n");
    const { container } = render(<AnswerMarkdown content={md} />);
    expect(container.querySelector("strong")?.textContent).toBe("加粗。");
    expect(container.querySelectorAll("table td")).toHaveLength(2);
    expect(container.querySelector("del")?.textContent).toBe("删");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("https://example.org/x");
    expect(container.querySelector("input[type=checkbox]")).not.toBeNull();
    expect(container.querySelectorAll(".katex")).toHaveLength(3);
    expect(container.querySelector(".katex-display")).not.toBeNull();
  });

  it("keeps the model's HTML as text and never loads a remote image", () => {
    const { container } = render(<AnswerMarkdown content={'<img src="https://evil.example/x.png" onerror="alert(1)"> 与 ![泵的照片](https://evil.example/p.png)'} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain('<img src="https://evil.example/x.png" onerror="alert(1)">');
    expect(container.querySelector(".ai-img-alt")?.textContent).toBe("泵的照片");
  });

  it.each<[string, string[]]>([
    ["[站](https://example.org/a)", ["https://example.org/a"]],
    ["[站](HTTP://example.org/b)", ["HTTP://example.org/b"]],
    ["[脚本](javascript:alert(1))", []],
    ["[文件](file:///etc/passwd)", []],
    ["[相对](docs/x.html)", []],
  ])("a click on %s opens only http(s) links through the program", (md, want) => {
    const { container } = render(<AnswerMarkdown content={md} />);
    const a = container.querySelector("a")!;
    const ev = new MouseEvent("click", { bubbles: true, cancelable: true });
    a.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
    expect(opened()).toEqual(want);
  });

  it("gives each answer's footnotes ids of their own", () => {
    const md = "见注[^1]。\n\n[^1]: 出处。";
    const { container } = render(
      <>
        <AnswerMarkdown content={md} />
        <AnswerMarkdown content={md} />
      </>,
    );
    const ids = [...container.querySelectorAll("[id]")].map((e) => e.id);
    expect(ids.length).toBeGreaterThanOrEqual(4);
    expect(new Set(ids).size).toBe(ids.length);
    for (const a of container.querySelectorAll<HTMLAnchorElement>("a[href^='#']")) {
      expect(ids).toContain(decodeURIComponent(a.getAttribute("href")!.slice(1)));
    }
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id);
    };
    const ref = container.querySelector<HTMLAnchorElement>("a[data-footnote-ref]")!;
    fireEvent.click(ref);
    expect(scrolled).toEqual([decodeURIComponent(ref.getAttribute("href")!.slice(1))]);
    expect(opened()).toEqual([]);
  });

  it("turns citation marks into links to the sources, dead marks grey, marks in links untouched", () => {
    const md = "据称[ref_2]，另见[ref_7]，以及 [链接 [ref_1]](https://example.org/l)。";
    const { container } = render(<AnswerMarkdown content={md} sources={sources} />);
    const refs = [...container.querySelectorAll("a.ai-ref")];
    expect(refs.map((a) => [a.textContent, a.getAttribute("href")])).toEqual([["[2]", "https://example.org/nureg"]]);
    const dead = container.querySelector("span.ai-ref.ai-ref-dead");
    expect(dead?.textContent).toBe("[7]");
    expect(container.textContent).toContain("链接 [ref_1]");
    fireEvent.click(refs[0]);
    expect(opened()).toEqual(["https://example.org/nureg"]);
  });

  it("leaves citation marks as written when the answer has no sources", () => {
    const { container } = render(<AnswerMarkdown content="见[ref_2]与[ref_7]" />);
    expect(container.querySelector(".ai-ref")).toBeNull();
    expect(container.textContent).toBe("见[ref_2]与[ref_7]");
  });

  it("shows tool names as the user's words", () => {
    const { container } = render(<AnswerMarkdown content={'已 add_child(parent="T")，未知的 set_rate 保留。'} />);
    expect(container.textContent).toBe("已 添加子事件，未知的 set_rate 保留。");
  });

  it("shows an answer too long for Markdown as plain text in pieces, every character kept", () => {
    // Each repeat is one piece long, so the astral character falls on every piece boundary.
    const head = "**不加粗** <b>x</b> ".padEnd(PLAIN_PIECE - 1, "字");
    const content = (head + "😀").repeat(PLAIN_ANSWER_FROM / PLAIN_PIECE + 1);
    expect(content.length).toBeGreaterThan(PLAIN_ANSWER_FROM);
    const { container, rerender } = render(<AnswerMarkdown content={content} streaming />);
    const plain = container.querySelector("[data-testid=ai-plain-answer]");
    expect(plain).not.toBeNull();
    expect(plain!.textContent).toBe(content);
    expect(container.querySelector("strong, b")).toBeNull();
    // No piece starts or ends inside a character outside the BMP.
    for (const piece of plain!.children) expect(piece.textContent).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
    // Growing re-renders the last piece only: the earlier ones stay the same elements.
    const first = plain!.children[0];
    rerender(<AnswerMarkdown content={content + "续"} streaming />);
    expect(container.querySelector("[data-testid=ai-plain-answer]")!.children[0]).toBe(first);
    expect(container.textContent).toBe(content + "续");
    // Another answer in the same place (another document's conversation) is cut anew, even when
    // it is longer.
    const other = "乙".repeat(content.length + 10);
    rerender(<AnswerMarkdown content={other} streaming />);
    expect(container.textContent).toBe(other);
    rerender(<AnswerMarkdown content={content} streaming />);
    // Lines are cut at their ends where a piece can end there, so no line breaks in two.
    const lines = Array.from({ length: 1000 }, (_, i) => `第 ${i} 行：${"字".repeat(i % 37)}`).join("\n");
    rerender(<AnswerMarkdown content={lines} streaming />);
    const pieces = [...container.querySelector("[data-testid=ai-plain-answer]")!.children].map((p) => p.textContent ?? "");
    expect(pieces.join("")).toBe(lines);
    expect(pieces.length).toBeGreaterThan(1);
    for (const piece of pieces.slice(0, -1)) expect(piece.endsWith("\n")).toBe(true);
    rerender(<AnswerMarkdown content={content} streaming />);
    // A short last paragraph (a failure added to the answer) is still Markdown.
    rerender(<AnswerMarkdown content={content + "\n\n**请求失败**：过长"} />);
    expect(container.querySelector("strong")?.textContent).toBe("请求失败");
    expect(container.querySelector("[data-testid=ai-plain-answer]")!.textContent).toBe(content + "请求失败：过长");
    // A short answer is Markdown as before.
    rerender(<AnswerMarkdown content="**粗**" />);
    expect(container.querySelector("strong")?.textContent).toBe("粗");
  });

  it("adds a write of hundreds of pieces to the page over several tasks, following the list's end, the failure under it last", () => {
    vi.useFakeTimers();
    try {
      const toEnd = vi.fn();
      const start = "起".repeat(PLAIN_ANSWER_FROM + 10);
      const flood = start + "涌".repeat(300 * PLAIN_PIECE);
      const ended = `${flood}\n\n**请求失败**：过长`;
      const view = (content: string) => (
        <FollowEndContext.Provider value={toEnd}>
          <AnswerMarkdown content={content} streaming />
        </FollowEndContext.Provider>
      );
      const { container, rerender } = render(view(start));
      const plain = () => container.querySelector("[data-testid=ai-plain-answer]")!;
      expect(plain().textContent).toBe(start);
      rerender(view(ended));
      // Only part of the new text is on the page yet, and the failure waits for the rest.
      expect(plain().children.length).toBeLessThan(100);
      expect(flood.startsWith(plain().textContent ?? "")).toBe(true);
      expect(container.querySelector("strong")).toBeNull();
      for (let step = 0; step < 100 && vi.getTimerCount() > 0; step++) act(() => vi.runOnlyPendingTimers());
      expect(plain().textContent).toBe(flood + "请求失败：过长");
      expect(container.querySelector("strong")?.textContent).toBe("请求失败");
      expect(toEnd.mock.calls.length).toBeGreaterThan(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
