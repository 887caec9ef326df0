// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { aiDebugLog } from "../debugLog";
import { AiDebugLogView } from "./AiDebugLogView";

beforeEach(() => {
  aiDebugLog.setEnabled(true);
  aiDebugLog.round(0);
  aiDebugLog.clear();
});

afterEach(() => {
  cleanup();
  aiDebugLog.clear();
  aiDebugLog.setEnabled(false);
  vi.restoreAllMocks();
});

describe("the debug log view", () => {
  it("says how to fill it while empty", () => {
    render(<AiDebugLogView />);
    expect(screen.getByTestId("ai-debug-count").textContent).toBe("0 条");
    expect(screen.getByTestId("ai-debug-body").textContent).toBe("（空）发一条消息，这里会实时显示 AI 每轮的原始回复、工具调用与结果。");
  });

  it("shows user, round and other entries as they come, and keeps the last 3000", async () => {
    render(<AiDebugLogView />);
    act(() => {
      aiDebugLog.user("问");
      aiDebugLog.round(1);
      aiDebugLog.appendReply("");
      aiDebugLog.toolCall("get_tree", "{}");
    });
    await act(() => new Promise((r) => setTimeout(r, 100)));
    const body = screen.getByTestId("ai-debug-body");
    const rows = [...body.children].map((r) => [r.getAttribute("data-kind"), r.textContent]);
    expect(rows.map(([k]) => k)).toEqual(["user", "round", "reply", "tool_call"]);
    expect(rows[0][1]).toMatch(/^▸ 用户 · \d\d:\d\d:\d\d\.\d{3}　问$/);
    expect(rows[1][1]).toMatch(/^── 第 2 轮 · \d\d:\d\d:\d\d\.\d{3} ──$/);
    expect(rows[2][1]).toMatch(/回复·$/);
    expect(rows[3][1]).toMatch(/调用get_tree\(\{\}\)$/);
    act(() => {
      for (let i = 1; i <= 3001; i++) aiDebugLog.info(String(i));
    });
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(screen.getByTestId("ai-debug-count").textContent).toBe("3000 条");
  });

  it("copies its lines in order and clears", async () => {
    const user = userEvent.setup();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<AiDebugLogView />);
    act(() => {
      for (let i = 1; i <= 3001; i++) aiDebugLog.info(String(i));
    });
    await user.click(screen.getByText("复制"));
    const lines = (writeText.mock.calls[0] as unknown as [string])[0].split("\n");
    expect(lines).toHaveLength(3000);
    expect([lines[0], lines[2999]].map((l) => l.replace(/^\[[^\]]+\] /, ""))).toEqual(["信息 #1 2", "信息 #1 3001"]);
    await user.click(screen.getByText("清空"));
    expect(screen.getByTestId("ai-debug-count").textContent).toBe("0 条");
  });
});
