import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { aiDebugLog, debugLogLines, debugLogTime, toggleAiDebugLog, useAiDebugLog, type DebugLogEntry } from "./debugLog";

beforeEach(() => {
  vi.useFakeTimers();
  aiDebugLog.setEnabled(true);
  aiDebugLog.round(0);
  aiDebugLog.clear();
});

afterEach(() => {
  aiDebugLog.clear();
  aiDebugLog.setEnabled(false);
  vi.useRealTimers();
});

const texts = () => aiDebugLog.snapshot().map((e) => [e.kind, e.round, e.text]);

describe("the assistant's debug log", () => {
  it("writes the entries of a turn, one growing reply and reasoning entry per round", () => {
    aiDebugLog.user("建一棵树");
    aiDebugLog.round(0);
    aiDebugLog.appendReasoning("想");
    aiDebugLog.appendReply("好");
    aiDebugLog.appendReasoning("一想");
    aiDebugLog.appendReply("的");
    aiDebugLog.toolCall("add_child", '{"parent":"T"}');
    aiDebugLog.toolResult("add_child", true, "已添加 E1");
    aiDebugLog.toolResult("delete", false, "不能删除顶事件");
    aiDebugLog.usage(200, 30, 50);
    aiDebugLog.usage(0, 3, 0);
    aiDebugLog.round(1);
    aiDebugLog.appendReply("再");
    aiDebugLog.nudge("催");
    aiDebugLog.error("错");
    aiDebugLog.info("信");
    expect(texts()).toEqual([
      ["user", 0, "建一棵树"],
      ["round", 0, "第 1 轮"],
      ["reasoning", 0, "想一想"],
      ["reply", 0, "好的"],
      ["tool_call", 0, 'add_child({"parent":"T"})'],
      ["tool_result", 0, "✓ add_child → 已添加 E1"],
      ["tool_result", 0, "✗ delete → 不能删除顶事件"],
      ["usage", 0, "输入 200（缓存命中 50=25%）· 输出 30"],
      ["usage", 0, "输入 0（缓存命中 0=0%）· 输出 3"],
      ["round", 1, "第 2 轮"],
      ["reply", 1, "再"],
      ["nudge", 1, "催"],
      ["error", 1, "错"],
      ["info", 1, "信"],
    ]);
    const ids = aiDebugLog.snapshot().map((e) => e.id);
    expect(ids).toEqual([...ids].sort((a, b) => a - b));
  });

  it("collects nothing while off and keeps what it had when switched off", () => {
    aiDebugLog.info("kept");
    aiDebugLog.setEnabled(false);
    aiDebugLog.info("lost");
    aiDebugLog.round(3);
    aiDebugLog.appendReply("lost");
    expect(texts()).toEqual([["info", 0, "kept"]]);
    expect(toggleAiDebugLog()).toBe(true);
    expect(useAiDebugLog.getState().enabled).toBe(true);
  });

  it("keeps the last 3000 entries, in order", () => {
    for (let i = 1; i <= 3001; i++) aiDebugLog.info(String(i));
    const list = aiDebugLog.snapshot();
    expect(list).toHaveLength(3000);
    expect([list[0].text, list[2999].text]).toEqual(["2", "3001"]);
    expect(debugLogLines(list).split("\n")[0]).toMatch(/ 信息 #1 2$/);
  });

  it("starts a new reply entry when the running one has been pushed out", () => {
    aiDebugLog.round(0);
    aiDebugLog.appendReply("a");
    for (let i = 0; i < 3000; i++) aiDebugLog.info("x");
    aiDebugLog.appendReply("b");
    const list = aiDebugLog.snapshot();
    expect(list[list.length - 1]).toMatchObject({ kind: "reply", text: "b" });
  });

  it("tells its subscribers at most every 80 ms, at once on switching and clearing", () => {
    const heard = vi.fn();
    const off = aiDebugLog.subscribe(heard);
    const v0 = aiDebugLog.getVersion();
    aiDebugLog.info("1");
    aiDebugLog.info("2");
    aiDebugLog.appendReply("3");
    expect(aiDebugLog.getVersion()).toBe(v0 + 3);
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersByTime(79);
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(heard).toHaveBeenCalledTimes(1);
    aiDebugLog.info("4");
    aiDebugLog.clear();
    expect(heard).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(200);
    expect(heard).toHaveBeenCalledTimes(2);
    aiDebugLog.setEnabled(false);
    expect(heard).toHaveBeenCalledTimes(3);
    off();
    aiDebugLog.setEnabled(true);
    expect(heard).toHaveBeenCalledTimes(3);
  });

  it("writes its lines with the time, the tag and the round", () => {
    const t = new Date(2026, 0, 2, 3, 4, 5, 67).getTime();
    const list: DebugLogEntry[] = [
      { id: 1, t, round: 0, kind: "user", text: "问" },
      { id: 2, t, round: 2, kind: "round", text: "第 3 轮" },
      { id: 3, t, round: 2, kind: "tool_call", text: "get_tree({})" },
    ];
    expect(debugLogTime(t)).toBe("03:04:05.067");
    expect(debugLogLines(list)).toBe("[03:04:05.067] 用户 问\n[03:04:05.067] 轮 第 3 轮\n[03:04:05.067] 调用 #3 get_tree({})");
  });
});
