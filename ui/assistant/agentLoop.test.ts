import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMsg } from "./aiCommands";
import { runAgentLoop, systemReminder, type AgentLoopOptions, type ModelReply } from "./agentLoop";
import type { ToolStep } from "./conversationStore";
import type { LoopLog } from "./debugLog";
import type { ParsedToolCall, ToolResult } from "./tools";

function call(id: string, name: string, args: Record<string, unknown> = {}, argError?: string): ParsedToolCall {
  return argError === undefined ? { id, name, args } : { id, name, args, argError };
}

function recordingLog(infos: string[]): LoopLog {
  const none = () => {};
  return { user: none, round: none, appendReply: none, appendReasoning: none, toolCall: none, toolResult: none, usage: none, error: none, info: (t) => void infos.push(t) };
}

interface Harness {
  options: AgentLoopOptions;
  seen: ChatMsg[][];
  steps: ToolStep[];
  ran: { name: string; at: number }[];
  infos: string[];
}

/** A loop whose model answers the scripted replies in order (then no calls), with recording fakes. */
function harness(replies: ModelReply[] | ((round: number) => ModelReply), extra: Partial<AgentLoopOptions> = {}): Harness {
  const h: Harness = { seen: [], steps: [], ran: [], infos: [], options: null! };
  h.options = {
    callModel: async (messages, round) => {
      h.seen.push([...messages]);
      return typeof replies === "function" ? replies(round) : (replies[round] ?? { reply: "好了", calls: [] });
    },
    runTool: (c): ToolResult => {
      h.ran.push({ name: c.name, at: Date.now() });
      return { ok: true, summary: `${c.name} 完成` };
    },
    isMajor: () => false,
    confirm: async () => true,
    onStep: (s) => void h.steps.push(s),
    log: recordingLog(h.infos),
    ...extra,
  };
  return h;
}

function toolMessages(messages: ChatMsg[]): { id: string; body: Record<string, unknown> }[] {
  return messages.filter((m) => m.role === "tool").map((m) => ({ id: m.tool_call_id!, body: JSON.parse(String(m.content)) as Record<string, unknown> }));
}

describe("runAgentLoop", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("answers every call in the next round and ends on a reply without calls", async () => {
    const h = harness([{ reply: "先加两个", calls: [call("a", "add_child", { parent: "T", label: "甲" }), call("b", "add_child", { parent: "T", label: "乙" }, "参数不是 JSON")] }]);
    const done = runAgentLoop([{ role: "user", content: "建树" }], { ...h.options, paceMs: 180 });
    await vi.runAllTimersAsync();
    await done;
    expect(h.seen).toHaveLength(2);
    const second = h.seen[1];
    expect(second[1]).toEqual({
      role: "assistant",
      content: "先加两个",
      tool_calls: [
        { id: "a", type: "function", function: { name: "add_child", arguments: JSON.stringify({ parent: "T", label: "甲" }) } },
        { id: "b", type: "function", function: { name: "add_child", arguments: "{}" } },
      ],
    });
    expect(toolMessages(second)).toEqual([
      { id: "a", body: { ok: true, summary: "add_child 完成" } },
      { id: "b", body: { ok: false, error: "参数不是 JSON" } },
    ]);
    expect(h.infos.at(-1)).toBe("模型未调用工具 → 回合结束，等待用户");
    // The caller's list is never changed.
    expect(h.seen[0]).toHaveLength(1);
  });

  it("runs the calls of a reply 180 ms apart, refused calls without a pause", async () => {
    const h = harness([
      { reply: "", calls: [call("1", "add_child", {}, "坏"), call("2", "add_child"), call("3", "nope"), call("4", "add_child"), call("5", "add_child")] },
    ]);
    const start = Date.now();
    const done = runAgentLoop([], {
      ...h.options,
      paceMs: 180,
      allowTool: (name) => (name === "nope" ? { ok: false, error: "不在本轮" } : { ok: true }),
    });
    await vi.runAllTimersAsync();
    await done;
    // Call 2 runs at once after the refused call 1; 3 is refused after 2's pause; 4 and 5 follow 180 ms apart.
    expect(h.ran.map((r) => r.at - start)).toEqual([0, 180, 360]);
    expect(h.steps.filter((s) => s.status === "error").map((s) => [s.id, s.summary, s.detail])).toEqual([
      ["1", "add_child 参数解析失败", "坏"],
      ["3", "本轮没有 nope", "不在本轮"],
    ]);
  });

  it("refuses a call that names an id renamed earlier in the same round, and only in that round", async () => {
    const h = harness(
      [
        { reply: "", calls: [call("a", "add_child", { parent: "D3", label: "甲" }), call("b", "add_child", { parent: "D3", label: "乙" }), call("c", "move", { id: "X1", new_parent: "D3" })] },
        { reply: "", calls: [call("d", "add_child", { parent: "D3", label: "丙" })] },
      ],
      {
        runTool: (c) => {
          h.ran.push({ name: c.id, at: 0 });
          return c.id === "a" ? { ok: true, summary: "D3 展开为 M7", id: "D1", renamed: { from: "D3", to: "M7" } } : { ok: true, summary: "ok" };
        },
      },
    );
    const done = runAgentLoop([], h.options);
    await vi.runAllTimersAsync();
    await done;
    const text = "D3 本轮已被重编号为 M7，此调用未执行；请改用 M7（对 M7 操作，或把子事件挂到 M7 下）。";
    expect(h.ran.map((r) => r.name)).toEqual(["a", "d"]);
    expect(toolMessages(h.seen[1]).slice(1)).toEqual([
      { id: "b", body: { ok: false, error: text } },
      { id: "c", body: { ok: false, error: text } },
    ]);
    expect(h.steps.find((s) => s.id === "b")).toEqual({ id: "b", tool: "add_child", summary: text, status: "error", detail: text });
  });

  it("applies the guard's refusal and ends the turn when stopAfter says so", async () => {
    const h = harness([{ reply: "", calls: [call("a", "propose_children", { target_id: "X" }), call("b", "propose_children", { target_id: "T" }), call("c", "get_tree")] }], {
      guardCall: (c) => (c.args.target_id === "T" ? null : "只能给 T 提案"),
      stopAfter: (c, r) => c.name === "propose_children" && r.ok,
    });
    const done = runAgentLoop([], h.options);
    await vi.runAllTimersAsync();
    await done;
    expect(h.ran.map((r) => r.name)).toEqual(["propose_children"]);
    expect(h.seen).toHaveLength(1);
    expect(h.steps.find((s) => s.id === "a")).toMatchObject({ summary: "propose_children 未执行", status: "error", detail: "只能给 T 提案" });
    expect(h.infos.at(-1)).toBe("propose_children 已完成本回合的任务 → 回合结束，交回用户");
  });

  it("asks before a major call: a skip runs nothing and tells the model", async () => {
    for (const yes of [false, true]) {
      const h = harness([{ reply: "", calls: [call("a", "delete", { id: "G1" })] }], { isMajor: (n) => n === "delete", confirm: async () => yes });
      const done = runAgentLoop([], h.options);
      await vi.runAllTimersAsync();
      await done;
      expect(h.steps.filter((s) => s.id === "a").map((s) => s.status)).toEqual(yes ? ["awaiting-confirm", "running", "done"] : ["awaiting-confirm", "skipped"]);
      expect(h.ran).toHaveLength(yes ? 1 : 0);
      if (!yes) expect(toolMessages(h.seen[1])).toEqual([{ id: "a", body: { ok: false, error: "用户已跳过该操作" } }]);
    }
  });

  it("puts the reminder before the rounds 5, 10 and 15 and ends a tireless model after 20 rounds", async () => {
    const h = harness((r) => ({ reply: "", calls: [call(`c${r}`, "get_tree")] }));
    const done = runAgentLoop([], h.options);
    await vi.runAllTimersAsync();
    await done;
    expect(h.seen).toHaveLength(20);
    const reminderRounds = h.seen.map((m, r) => (m.at(-1) === systemReminder ? r : -1)).filter((r) => r >= 0);
    expect(reminderRounds).toEqual([5, 10, 15]);
    expect(String(systemReminder.content)).toMatch(/^<system-reminder>提醒（非新指令，遵循既有规则即可）：.+；.+；.+；.+<\/system-reminder>$/);
    expect(h.infos.at(-1)).toBe("达到轮次上限 20，本次自主循环结束");
  });

  it("gives a full budget again after the round in which the user answered ask_user", async () => {
    const h = harness((r) => ({ reply: "", calls: [call(`c${r}`, r === 18 ? "ask_user" : "get_tree")] }), {
      runTool: (c) => (c.name === "ask_user" ? { ok: true, summary: "用户选择：与门", data: "与门" } : { ok: true, summary: "ok" }),
    });
    const done = runAgentLoop([], h.options);
    await vi.runAllTimersAsync();
    await done;
    expect(h.seen).toHaveLength(39);
    expect(h.infos).toContain("用户已回答 ask_user，重置轮次预算至 39");
    // The count of five keeps the absolute round numbers.
    expect(h.seen[20].at(-1)).toBe(systemReminder);
  });
});
