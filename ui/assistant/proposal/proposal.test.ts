import { describe, expect, it } from "vitest";
import { gate, leaf, project, shape } from "../../document/testProjects";
import { undo, useUiStore } from "../../store";
import { chatBed, openDoc, projectOf, textReply, toolReply, until, useAssistantTestBed } from "../assistantTestBed";
import { useAiConfigStore } from "../aiConfigStore";
import { useConversationStore } from "../conversationStore";
import { requestAiExpansion } from "../expansion";
import { candidatesToAdopt, isPicking, useProposalStore, type ProposalSession } from "../proposalStore";
import { drop, lock } from "../proposalActions";
import { adoptCandidates, allocateCandidateIds, dropExistingLabels } from "./adopt";
import { acceptProposal, refillProposal, refillText, retryText, startProposal } from "./flow";
import { proposeChildrenTool } from "./proposeChildren";
import { isReasoningModel } from "./reasoning";

useAssistantTestBed();

const session = () => useProposalStore.getState().session!;

function plant() {
  return project([gate("T", "or", ["M1", "D4"], { label: "储罐爆炸" }), gate("M1", "and", ["X1"], { label: "超压" }), leaf("X1", "basic", { label: "安全阀失效" }), leaf("D4", "undeveloped", { label: "明火", prob: 0.1 })]);
}

const propose = (target: string, labels: string[], extra: Record<string, unknown> = {}) =>
  toolReply([["propose_children", { target_id: target, children: labels.map((label) => ({ label, rationale: "因为" })), ...extra }]]);

describe("adopting candidates", () => {
  it("gives fresh D ids in order, turns an undeveloped target into a gate with the next M id", () => {
    const p = plant();
    expect(allocateCandidateIds(p, [{ label: "甲" }, { label: "乙" }])).toEqual([
      { id: "D1", label: "甲" },
      { id: "D2", label: "乙" },
    ]);
    const next = adoptCandidates(p, "D4", [{ label: "甲" }, { label: "乙" }], "and", "  点火源存在 ");
    expect(shape(next)).toMatchObject({ T: "top:M1,M2", M2: "intermediate:D1,D2", D1: "undeveloped", D2: "undeveloped" });
    expect(next.tree.nodes.M2).toMatchObject({ label: "点火源存在", gate: { type: "and" } });
    expect(next.tree.nodes.M2.prob).toBeUndefined();
  });

  it("keeps the gate type of a target that has children, and changes nothing without candidates", () => {
    const p = plant();
    expect(adoptCandidates(p, "M1", [{ label: "甲" }], "or").tree.nodes.M1).toMatchObject({ gate: { type: "and" }, children: ["X1", "D1"] });
    expect(adoptCandidates(p, "M1", [])).toBe(p);
    expect(adoptCandidates(p, "X1", [{ label: "甲" }])).toBe(p);
    expect(adoptCandidates(p, "nope", [{ label: "甲" }])).toBe(p);
  });

  it("drops candidates whose trimmed label is already a child's", () => {
    expect(dropExistingLabels([{ label: " 超压 " }, { label: "明火" }], ["超压", " 雷击"])).toEqual([{ label: "明火" }]);
  });
});

describe("isReasoningModel", () => {
  it.each([
    ["o1", true],
    ["o3-mini", true],
    ["gpt-o4", true],
    ["openai/o1-preview", true],
    ["DeepSeek-Reasoner", true],
    ["deepseek-r5", true],
    ["deepseek-v4", true],
    ["deepseek-v3", false],
    ["deepseek-chat", false],
    ["qwen3", true],
    ["qwen3-32b", true],
    ["qwen3.5-plus", true],
    ["qwen30", false],
    ["glm-4-thinking", true],
    ["gpt-4o", false],
    ["foo1", false],
    ["o10", false],
    ["pro1", false],
    ["  ", false],
  ])("%s → %s", (name, yes) => {
    expect(isReasoningModel(name)).toBe(yes);
  });
});

describe("propose_children", () => {
  it("keeps the first five distinct labels and refuses labels that are all children already", () => {
    openDoc("A", plant());
    const six = proposeChildrenTool(plant(), "A", { id: "c", name: "propose_children", args: { target_id: "M1", children: ["甲", "乙", "丙", "丁", "戊", "己"].map((label) => ({ label })) } });
    expect(six).toEqual({ ok: true, id: "M1", summary: "已为 M1 提案 5 个候选，等用户在画布上挑拣" });
    expect(session().candidates.map((c) => c.label)).toEqual(["甲", "乙", "丙", "丁", "戊"]);
    const again = proposeChildrenTool(plant(), "A", { id: "c", name: "propose_children", args: { target_id: "M1", children: [{ label: "安全阀失效" }] } });
    expect(again).toMatchObject({ ok: false, summary: "M1 没有新的原因可补" });
    expect(proposeChildrenTool(plant(), "A", { id: "c", name: "propose_children", args: { target_id: "X1", children: [{ label: "甲" }] } })).toMatchObject({ ok: false, summary: "无法为 X1 提案" });
    expect(proposeChildrenTool(plant(), "A", { id: "c", name: "propose_children", args: { children: [] } })).toMatchObject({ ok: false, summary: "无法为 (缺 target_id) 提案" });
  });
});

describe("the proposal flow", () => {
  it("a long press on a node named like a new node only asks for a name", async () => {
    openDoc("A", project([gate("T", "or", [], { label: "顶事件" })]));
    await startProposal("A", "T");
    expect(useUiStore.getState().toast?.message).toBe("先给这个节点起个名字，AI 才知道要分析什么");
    expect(useProposalStore.getState().session).toBeNull();
    expect(chatBed.requests).toHaveLength(0);
  });

  it("proposes for an undeveloped node, and accepting adopts the picked ones in one undo step and tells the model", async () => {
    openDoc("A", plant());
    chatBed.replies = [propose("D4", ["火源甲", "火源乙", "火源丙", "火源丁"], { gate: "and" })];
    await startProposal("A", "D4");
    const req = chatBed.requests[0];
    expect(req.toolChoice).toBe("required");
    expect(req.tools!.map((t) => t.function.name).sort()).toEqual(["ask_user", "get_node", "get_tree", "propose_children"]);
    expect(req.messages).toHaveLength(2);
    expect(String(req.messages[1].content)).toContain("为「明火」(D4) 补一层直接原因");
    expect(useConversationStore.getState().messagesOf("A")[0]).toMatchObject({ role: "user", content: "为「明火」(D4) 补一层直接原因" });
    expect(session()).toMatchObject({ docId: "A", targetId: "D4", status: "ready", gate: "and" });
    expect(chatBed.requests).toHaveLength(1);

    const [c1, , c3] = session().candidates;
    lock(c1.id);
    lock(c3.id);
    expect(isPicking(session())).toBe(true);
    expect(candidatesToAdopt(session()).map((c) => c.label)).toEqual(["火源甲", "火源丙"]);
    const before = projectOf("A");
    acceptProposal("A", session());
    expect(useProposalStore.getState().session).toBeNull();
    const after = projectOf("A");
    expect(shape(after)).toMatchObject({ T: "top:M1,M2", M2: "intermediate:D1,D2" });
    expect([after.tree.nodes.D1.label, after.tree.nodes.D2.label]).toEqual(["火源甲", "火源丙"]);
    expect(useConversationStore.getState().messagesOf("A").at(-1)).toMatchObject({ hidden: true, content: expect.stringContaining("D4 → M2") });
    undo();
    expect(projectOf("A")).toEqual(before);
  });

  it("sends one hidden retry when the model answers in prose, then fails the session", async () => {
    openDoc("A", plant());
    chatBed.replies = [textReply("可能的原因有：甲、乙。"), textReply("还是甲、乙。")];
    await startProposal("A", "M1");
    expect(chatBed.requests).toHaveLength(2);
    const retry = chatBed.requests[1];
    expect(retry.tools!.map((t) => t.function.name)).toEqual(["propose_children"]);
    expect(retry.messages.slice(1)).toEqual([{ role: "user", content: retryText("M1") }]);
    expect(useConversationStore.getState().messagesOf("A").find((m) => m.role === "user" && m.hidden)).toBeDefined();
    expect(session()).toMatchObject({ status: "error", error: "这一轮没有给出候选", candidates: [] });

    // A later long press on the same node starts afresh.
    chatBed.replies = [propose("M1", ["甲"])];
    await startProposal("A", "M1");
    expect(session()).toMatchObject({ status: "ready", targetId: "M1" });
  });

  it("a stopped proposal sends no hidden retry", async () => {
    openDoc("A", plant());
    chatBed.replies = [() => new Promise(() => {})];
    const flow = startProposal("A", "M1");
    await until(() => chatBed.requests.length === 1);
    expect(session().status).toBe("thinking");
    useConversationStore.getState().stop("A");
    await flow;
    expect(chatBed.requests).toHaveLength(1);
    expect(session().status).toBe("error");
  });

  it("refill keeps the locked candidate first and asks for the others in other words", async () => {
    openDoc("A", plant());
    chatBed.replies = [propose("M1", ["甲", "乙", "丙", "丁"])];
    await startProposal("A", "M1");
    const [a, b] = session().candidates;
    lock(a.id);
    drop(b.id);
    const text = refillText(session())!;
    expect(text.split("\n")).toEqual([
      "换一批：请为 M1 重新提 3 条候选。",
      "已经定下的：「甲」 —— 保留着，不要再给这些。",
      "明确不要的：「乙」 —— 也不要再给这些或同类的。",
      "这次要换掉的：「乙」、「丙」、「丁」 —— 换个角度，别再给这些。",
      "调 propose_children 给出新的这批。",
    ]);
    chatBed.replies = [propose("M1", ["戊", "己"])];
    await refillProposal();
    const s: ProposalSession = session();
    expect(s.candidates.map((c) => c.label)).toEqual(["甲", "戊", "己"]);
    expect(s.locked).toEqual([a.id]);
    expect(isPicking(s)).toBe(false);
    expect(candidatesToAdopt(s).map((c) => c.label)).toEqual(["甲", "戊", "己"]);
    expect(chatBed.requests[1].messages.at(-1)).toEqual({ role: "user", content: text });
  });

  it("a message typed during the proposal goes to the model as a follow-up with the candidates", async () => {
    openDoc("A", plant());
    chatBed.replies = [propose("M1", ["甲", "乙"])];
    await startProposal("A", "M1");
    lock(session().candidates[0].id);
    chatBed.replies = [textReply("好。")];
    await useConversationStore.getState().sendAgent("A", "再偏工艺一点", false);
    const req = chatBed.requests[1];
    expect(req.toolChoice).toBe("required");
    expect(String(req.messages.at(-1)!.content)).toContain("「甲」（已定下）");
    expect(useConversationStore.getState().messagesOf("A").at(-2)).toMatchObject({ content: "再偏工艺一点", immersive: true });
  });

  it("a busy assistant refuses a new proposal with a toast", async () => {
    openDoc("A", plant());
    chatBed.replies = [() => new Promise(() => {})];
    void useConversationStore.getState().sendAgent("A", "聊天", false);
    await until(() => chatBed.requests.length === 1);
    await startProposal("A", "M1");
    expect(useUiStore.getState().toast?.message).toBe("AI 正在忙，稍后再试");
    expect(useProposalStore.getState().session).toBeNull();
  });
});

describe("requestAiExpansion", () => {
  it("sends an ordinary chat turn, thinking only for a reasoning model, and nothing while busy", async () => {
    openDoc("A", plant());
    useAiConfigStore.setState({ thinking: true, model: "deepseek-chat" });
    chatBed.replies = [textReply("好。")];
    requestAiExpansion("M1", "超压", "full");
    await until(() => !useConversationStore.getState().isStreaming("A") && chatBed.requests.length === 1);
    expect(chatBed.requests[0].messages.at(-1)).toEqual({ role: "user", content: "请补全节点 M1「超压」的完整子树。" });
    expect(chatBed.requests[0].thinking).toBe(false);
    expect(chatBed.requests[0].search).toBe(true);

    useAiConfigStore.setState({ model: "deepseek-reasoner" });
    chatBed.replies = [() => new Promise(() => {})];
    requestAiExpansion("D4", "明火", "direct");
    await until(() => chatBed.requests.length === 2);
    expect(chatBed.requests[1].messages.at(-1)).toEqual({ role: "user", content: "请展开节点 D4「明火」的直接原因（仅展开一层）。" });
    expect(chatBed.requests[1].thinking).toBe(true);
    requestAiExpansion("M1", "超压", "full");
    await new Promise((r) => setTimeout(r, 20));
    expect(chatBed.requests).toHaveLength(2);
  });
});
