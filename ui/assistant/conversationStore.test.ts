import { describe, expect, it } from "vitest";
import { gate, leaf, project } from "../document/testProjects";
import { renameNodeId, switchTab, undo, useDocumentStore, useUiStore } from "../store";
import { chatBed, openDoc, projectOf, textReply, toolReply, toolResults, until, useAssistantTestBed, type Reply } from "./assistantTestBed";
import { STOPPED_HISTORY_NOTE } from "./callModel";
import { brokenOffHistory } from "./chatHistory";
import type { AssistantMessage } from "./conversationStore";
import { newConversation, useConversationStore } from "./conversationStore";
import { aiDebugLog } from "./debugLog";

useAssistantTestBed();

const store = () => useConversationStore.getState();
const assistantMessages = (docId: string) => store().messagesOf(docId).filter((m): m is AssistantMessage => m.role === "assistant");

function tree() {
  return project([gate("T", "or", ["M1"], { label: "储罐爆炸" }), gate("M1", "and", ["X1", "X2"], { label: "超压" }), leaf("X1"), leaf("X2")]);
}

describe("a turn of the conversation store", () => {
  it("sends nothing for blank text without images", async () => {
    openDoc("A", tree());
    expect(await store().sendAgent("A", "   ", false)).toBe("skipped");
    expect(store().messagesOf("A")).toEqual([]);
    expect(chatBed.requests).toHaveLength(0);
  });

  it("builds a tree from a prompt: each tool edit one undo step, the answers in the next round", async () => {
    openDoc("A", project([gate("T", "or", [], { label: "储罐爆炸" })]));
    chatBed.replies = [
      toolReply([["add_child", { parent: "T", label: "超压", kind: "basic" }], ["add_child", { parent: "T", label: "明火", kind: "basic" }]], "我来加两个原因。"),
      textReply("已加好。"),
    ];
    expect(await store().sendAgent("A", "  帮我建树  ", false)).toBe("ended");
    const p = projectOf("A");
    expect(p.tree.nodes.T.children).toEqual(["X1", "X2"]);
    expect([p.tree.nodes.X1.label, p.tree.nodes.X2.label]).toEqual(["超压", "明火"]);
    // The first request: the chat profile's system text with the snapshot, then the trimmed user text.
    const [first, second] = chatBed.requests;
    expect(first.messages[0].role).toBe("system");
    expect(String(first.messages[0].content)).toContain("储罐爆炸");
    expect(first.messages.slice(1)).toEqual([{ role: "user", content: "帮我建树" }]);
    expect(first.search).toBe(true);
    expect(first.tools!.map((t) => t.function.name)).not.toContain("propose_children");
    expect(toolResults(second).map((r) => [r.ok, r.id])).toEqual([
      [true, "X1"],
      [true, "X2"],
    ]);
    expect(toolResults(second).some((r) => "project" in r)).toBe(false);
    const rounds = assistantMessages("A");
    expect(rounds.map((m) => m.content)).toEqual(["我来加两个原因。", "已加好。"]);
    expect(rounds[0].steps.map((s) => [s.id, s.status])).toEqual([
      ["c0", "done"],
      ["c1", "done"],
    ]);
    expect(store().isStreaming("A")).toBe(false);
    undo();
    expect(projectOf("A").tree.nodes.T.children).toEqual(["X1"]);
  });

  it("deletes only after the user confirms, and a skip leaves the project unchanged", async () => {
    for (const yes of [true, false]) {
      openDoc("A", tree());
      useUiStore.setState({ aiCollapsed: true });
      chatBed.replies = [toolReply([["delete", { id: "M1" }]]), textReply("好。")];
      const turn = store().sendAgent("A", "删掉超压", false);
      await until(() => Object.hasOwn(store().pendingConfirm, "A"));
      expect(store().pendingConfirm.A.summary).toMatch(/M1/);
      expect(useUiStore.getState().aiCollapsed).toBe(false);
      expect(assistantMessages("A")[0].steps[0].status).toBe("awaiting-confirm");
      store().resolveConfirm("A", yes);
      await turn;
      expect(Object.hasOwn(projectOf("A").tree.nodes, "M1")).toBe(!yes);
      const answer = toolResults(chatBed.requests[1])[0];
      if (yes) expect(answer.ok).toBe(true);
      else expect(answer).toEqual({ ok: false, error: "用户已跳过该操作" });
      expect(store().pendingConfirm).toEqual({});
      chatBed.requests = [];
      useConversationStore.setState({ conversations: {} });
    }
  });

  it("puts an ask_user choice to the user and sends the answer back", async () => {
    openDoc("A", tree());
    chatBed.replies = [toolReply([["ask_user", { question: "用什么门？", options: ["与门", 3, "或门"], multi_select: "yes" }]]), textReply("好，用与门。")];
    const turn = store().sendAgent("A", "帮我决定", false);
    await until(() => Object.hasOwn(store().pendingChoice, "A"));
    expect(store().pendingChoice.A).toEqual({ question: "用什么门？", options: ["与门", "或门"], multi: false });
    store().resolveChoice("A", "与门");
    await turn;
    expect(toolResults(chatBed.requests[1])[0]).toEqual({ ok: true, summary: "用户选择：与门", data: "与门" });
    expect(store().pendingChoice).toEqual({});
  });

  it("stops mid-stream: the stopped call settles the turn even though the answer never ends", async () => {
    openDoc("A", tree());
    chatBed.replies = [
      (req) => {
        req.emit({ kind: "delta", text: "我先想想" });
        return new Promise(() => {});
      },
    ];
    const turn = store().sendAgent("A", "建树", false);
    await until(() => assistantMessages("A")[0]?.content === "我先想想");
    store().stop("A");
    expect(await turn).toBe("stopped");
    expect(chatBed.cancels).toEqual(["A"]);
    expect(store().isStreaming("A")).toBe(false);
    // Late events of the stopped call write nothing.
    chatBed.requests[0].emit({ kind: "delta", text: "还在写" });
    chatBed.requests[0].emit({ kind: "done", finish_reason: "stop" });
    expect(assistantMessages("A").map((m) => m.content)).toEqual(["我先想想"]);
    expect(chatBed.requests).toHaveLength(1);
  });

  it("stop while a choice waits: the stale run's call is answered as stopped and nothing more is asked", async () => {
    openDoc("A", tree());
    chatBed.replies = [toolReply([["ask_user", { question: "哪个？", options: ["甲", "乙"] }], ["delete", { id: "M1" }]])];
    const turn = store().sendAgent("A", "问我", false);
    await until(() => Object.hasOwn(store().pendingChoice, "A"));
    store().stop("A");
    await turn;
    expect(store().pendingChoice).toEqual({});
    expect(store().pendingConfirm).toEqual({});
    expect(chatBed.requests).toHaveLength(1);
    expect(Object.hasOwn(projectOf("A").tree.nodes, "M1")).toBe(true);
    const steps = assistantMessages("A")[0].steps;
    expect(steps.map((s) => [s.summary, s.status])).toEqual([
      ["用户选择：（用户已停止）", "done"],
      ["删除 M1", "skipped"],
    ]);
  });

  it("新对话 while a turn runs stops it first, so the old turn writes nothing into the new conversation", async () => {
    openDoc("A", tree());
    chatBed.replies = [
      (req) => {
        req.emit({ kind: "delta", text: "半句" });
        return new Promise(() => {});
      },
    ];
    const turn = store().sendAgent("A", "建树", false);
    await until(() => chatBed.requests.length === 1);
    newConversation("A");
    expect(store().isStreaming("A")).toBe(false);
    expect(await turn).toBe("stopped");
    chatBed.requests[0].emit({ kind: "tool_calls", calls: [{ id: "x", name: "delete", arguments: '{"id":"M1"}' }] });
    chatBed.requests[0].emit({ kind: "done", finish_reason: "tool_calls" });
    await new Promise((r) => setTimeout(r, 100));
    expect(store().messagesOf("A")).toEqual([]);
    expect(Object.hasOwn(projectOf("A").tree.nodes, "M1")).toBe(true);
  });

  it("a tool call edits only the document of its conversation, even after a tab switch", async () => {
    openDoc("A", tree());
    openDoc("B", tree(), false);
    chatBed.replies = [
      async (req) => {
        switchTab("B");
        for (const e of toolReply([["add_child", { parent: "M1", label: "阀门卡死", kind: "basic" }]])) req.emit(e);
      },
      textReply("完成"),
    ];
    await store().sendAgent("A", "加一个", false);
    expect(useDocumentStore.getState().activeId).toBe("B");
    expect(projectOf("A").tree.nodes.M1.children).toHaveLength(3);
    expect(projectOf("B").tree.nodes.M1.children).toHaveLength(2);
    // The camera of the other document's canvas is not moved to a node it does not have.
    expect(useUiStore.getState().focusRequest).toBeNull();
  });

  it("shows every failure of a round as the message text, after the text that arrived, and ends the turn", async () => {
    openDoc("A", tree());
    const cases: [string, Reply, string][] = [
      ["error event after text", [{ kind: "delta", text: "部分" }, { kind: "error", message: "回复内容过长" }], "部分\n\n**请求失败**：回复内容过长"],
      ["error event", [{ kind: "error", message: "网络连接失败" }], "**请求失败**：网络连接失败"],
      ["rejected command", async () => Promise.reject("未配置 API Key"), "**请求失败**：未配置 API Key"],
      ["transfer broken after text", async (req) => {
        req.emit({ kind: "delta", text: "前半" });
        throw "error decoding response body";
      }, "前半\n\n**请求失败**：error decoding response body"],
    ];
    for (const [, reply, text] of cases) {
      useConversationStore.setState({ conversations: {} });
      chatBed.requests = [];
      chatBed.replies = [reply];
      await store().sendAgent("A", "hi", false);
      expect(assistantMessages("A").map((m) => m.content)).toEqual([text]);
      expect(chatBed.requests).toHaveLength(1);
      expect(store().isStreaming("A")).toBe(false);
    }
  });

  it("sends an answer that broke off to later turns bounded and marked, while the panel keeps all of it", async () => {
    openDoc("A", tree());
    const flood = "故障树".repeat(10_000);
    const cases: [string, Reply, string, string][] = [
      ["cut at the reply limit", [{ kind: "delta", text: flood }, { kind: "error", message: "回复内容过长" }],
        `${flood}\n\n**请求失败**：回复内容过长`, brokenOffHistory(flood, "**请求失败**：回复内容过长")],
      ["transfer broken", async (req) => {
        req.emit({ kind: "delta", text: "前半" });
        throw "error decoding response body";
      }, "前半\n\n**请求失败**：error decoding response body", "前半\n\n**请求失败**：error decoding response body"],
      ["failed before any text", [{ kind: "error", message: "网络连接失败" }], "**请求失败**：网络连接失败", "**请求失败**：网络连接失败"],
      ["stopped while it streamed", async (req) => {
        req.emit({ kind: "delta", text: "我先想想" });
        await until(() => assistantMessages("A")[0]?.content === "我先想想");
        store().stop("A");
      }, "我先想想", `我先想想\n\n${STOPPED_HISTORY_NOTE}`],
    ];
    for (const [name, reply, shown, sent] of cases) {
      useConversationStore.setState({ conversations: {} });
      chatBed.requests = [];
      chatBed.replies = [reply, textReply("好")];
      await store().sendAgent("A", "写", false);
      expect(assistantMessages("A")[0].content, name).toBe(shown);
      await store().sendAgent("A", "然后呢", false);
      expect(chatBed.requests[1].messages.slice(1), name).toEqual([
        { role: "user", content: "写" },
        { role: "assistant", content: sent },
        { role: "user", content: "然后呢" },
      ]);
    }
    expect(brokenOffHistory(flood, "").length).toBeLessThan(10_000);
  });

  it("keeps a reply cut by the output limit with a note and still runs its calls", async () => {
    openDoc("A", tree());
    chatBed.replies = [
      [
        { kind: "delta", text: "很长的回答" },
        { kind: "tool_calls", calls: [{ id: "", name: "get_tree", arguments: "" }, { id: "", name: "get_tree", arguments: "{}" }] },
        { kind: "done", finish_reason: "length" },
      ],
    ];
    await store().sendAgent("A", "写", false);
    const first = assistantMessages("A")[0];
    expect(first.content).toBe("很长的回答\n\n> ⚠️ 输出过长被截断，内容可能不完整。可回复「继续」让我接着写。");
    // Calls without ids get made-up ones: the run's number, round 0, their place in the reply.
    expect(first.steps.map((s) => s.status)).toEqual(["done", "done"]);
    expect(first.steps[0].id).toMatch(/^tc_\d+_0_0$/);
    expect(first.steps[1].id).toBe(first.steps[0].id.replace(/0$/, "1"));
  });

  it("ends an answer whose stream lost unreadable frames with a note and an entry in the debug log", async () => {
    openDoc("A", tree());
    aiDebugLog.setEnabled(true);
    chatBed.replies = [[{ kind: "delta", text: "A" }, { kind: "delta", text: "B" }, { kind: "done", finish_reason: "stop", dropped: 3 }]];
    await store().sendAgent("A", "写", false);
    expect(assistantMessages("A")[0].content).toBe("AB\n\n> ⚠️ 有 3 段回复数据无法解析，已跳过，回答可能不完整。");
    expect(aiDebugLog.snapshot().filter((e) => e.kind === "error").map((e) => e.text)).toEqual(["本轮有 3 个数据帧无法解析，已跳过，内容可能不完整"]);
    aiDebugLog.setEnabled(false);
  });

  it("sends the whole history, texts only, with earlier images left out", async () => {
    openDoc("A", tree());
    chatBed.replies = [[{ kind: "reasoning", text: "想" }, { kind: "delta", text: "第一答" }, { kind: "sources", sources: [{ index: 1, title: "t", url: "https://a", site_name: "s" }] }, { kind: "done", finish_reason: "stop" }]];
    await store().sendAgent("A", "看图", false, ["data:image/png;base64,AAAA"]);
    expect(assistantMessages("A")[0]).toMatchObject({ content: "第一答", reasoning: "想", sources: [{ index: 1 }] });
    await store().sendAgent("A", "再说", true);
    expect(chatBed.requests[0].messages.at(-1)).toEqual({
      role: "user",
      content: [
        { type: "text", text: "看图" },
        { type: "image_url", image_url: { url: "data:image/png;base64,AAAA" } },
      ],
    });
    expect(chatBed.requests[1].messages.slice(1)).toEqual([
      { role: "user", content: "看图" },
      { role: "assistant", content: "第一答" },
      { role: "user", content: "再说" },
    ]);
    expect(chatBed.requests[1].thinking).toBe(true);
  });

  it("tells the model about the ids the user changed, once there is a conversation", async () => {
    openDoc("A", tree());
    renameNodeId("X1", "X9");
    expect(store().messagesOf("A")).toEqual([]);
    await store().sendAgent("A", "hi", false);
    store().noteIdChanges("A", [["X2", "X2"]]);
    expect(store().messagesOf("A")).toHaveLength(2);
    renameNodeId("X9", "X7");
    expect(store().messagesOf("A").at(-1)).toEqual({
      role: "user",
      content: "（系统）节点编号已变更：X9 → X7。此前对话里提到的旧编号一律按新编号理解，后续调用请用新编号。",
      hidden: true,
    });
  });

  it("a closing tab stops its running turn through the document store", async () => {
    openDoc("A", tree());
    chatBed.replies = [() => new Promise(() => {})];
    const turn = store().sendAgent("A", "建树", false);
    await until(() => chatBed.requests.length === 1);
    const { closeTab } = await import("../store");
    closeTab("A");
    expect(await turn).toBe("stopped");
    expect(chatBed.cancels).toContain("A");
  });
});
