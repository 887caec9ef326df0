import { describe, expect, it } from "vitest";
import { BROKEN_OFF_HISTORY_CHARS, brokenOffHistory, stepSummary, toChatHistory } from "./chatHistory";
import type { ConversationMessage } from "./conversationStore";

describe("toChatHistory", () => {
  it("sends texts only: immersive messages but the last dropped, blank rounds dropped, rounds joined", () => {
    const history: ConversationMessage[] = [
      { role: "user", content: "建树", apiText: "建树（带上下文）", images: ["data:image/png;base64,A"] },
      { role: "assistant", content: "第一轮", reasoning: "想", steps: [{ id: "a", tool: "get_tree", summary: "s", status: "done" }] },
      { role: "assistant", content: "  ", steps: [] },
      { role: "assistant", content: "第二轮", steps: [] },
      { role: "assistant", content: "x".repeat(9000) + "\n\n**请求失败**：断了", brokenOff: { received: 9000, ending: "**请求失败**：断了" }, steps: [] },
      { role: "user", content: "跟进", apiText: "跟进（上下文）", immersive: true },
      { role: "user", content: "（系统）编号变更", hidden: true },
      { role: "user", content: "最后", apiText: "最后（上下文）", immersive: true, images: ["data:image/png;base64,B"] },
    ];
    expect(toChatHistory(history)).toEqual([
      { role: "user", content: "建树" },
      { role: "assistant", content: `第一轮\n第二轮\n${brokenOffHistory("x".repeat(9000), "**请求失败**：断了")}` },
      { role: "user", content: "（系统）编号变更" },
      {
        role: "user",
        content: [
          { type: "text", text: "最后（上下文）" },
          { type: "image_url", image_url: { url: "data:image/png;base64,B" } },
        ],
      },
    ]);
  });
});

describe("brokenOffHistory", () => {
  const half = BROKEN_OFF_HISTORY_CHARS / 2;
  it.each([
    ["a short answer whole", "部分", "部分\n\n（停）"],
    ["an answer at the bound whole", "x".repeat(BROKEN_OFF_HISTORY_CHARS), `${"x".repeat(BROKEN_OFF_HISTORY_CHARS)}\n\n（停）`],
    ["a longer one as its two ends", "a".repeat(half) + "b".repeat(10) + "c".repeat(half), `${"a".repeat(half)}\n\n……（中间省略 10 字）……\n\n${"c".repeat(half)}\n\n（停）`],
    // A character outside the BMP across either cut goes whole into the part left out.
    ["pairs at the cuts", "a".repeat(half - 1) + "😀" + "b".repeat(10) + "😀" + "c".repeat(half - 1),
      `${"a".repeat(half - 1)}\n\n……（中间省略 12 字）……\n\n${"c".repeat(half - 1)}\n\n（停）`],
  ])("keeps %s", (_, received, text) => {
    expect(brokenOffHistory(received, "（停）")).toBe(text);
  });

  it("sends a flood of 2 MiB in a few thousand characters", () => {
    const text = brokenOffHistory("故障树分析".repeat(400_000), "**请求失败**：回复内容过长");
    expect(text.length).toBeLessThan(BROKEN_OFF_HISTORY_CHARS + 100);
    expect(text).toContain("（中间省略 1992000 字）");
  });
});

describe("stepSummary", () => {
  it.each([
    ["add_child", { label: "超压" }, "加子事件「超压」"],
    ["add_condition", { id: "M1" }, "给 M1 加条件事件"],
    ["delete", { id: "T" }, "删除 T"],
    ["clear_tree", {}, "清空并重建为「新树」"],
    ["clear_tree", { top_label: "火灾" }, "清空并重建为「火灾」"],
    ["compute", {}, "计算与体检"],
    ["ask_user", { question: "哪个门？" }, "请你抉择：哪个门？"],
    ["propose_children", { target_id: "D4", children: [{}, {}, {}] }, "为 D4 提出 3 个候选原因"],
    ["propose_children", { id: "M2", target_id: "D4", children: "x" }, "为 M2 提出 0 个候选原因"],
    ["get_tree", {}, "查看当前完整事故树"],
    ["get_node", { id: 7 }, "查询节点 "],
    ["set_id", { id: "X1", new_id: "X9" }, "改编号 X1 → X9"],
    ["renumber", {}, "整理全树编号"],
    ["set_prob", { id: "X1", prob: 0.1 }, "set_prob X1"],
  ])("%s %j → %s", (name, args, text) => {
    expect(stepSummary({ id: "c", name, args })).toBe(text);
  });
});
