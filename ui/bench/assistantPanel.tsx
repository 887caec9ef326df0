// Benchmark page of the assistant panel: the real panel showing a conversation of 200 messages
// whose answers carry Markdown, tables and TeX math, while the last answer grows by one streamed
// token per display frame. `window.__bench.run()` answers the time of the first render, each
// token's synchronous render time (state to page), the frame intervals, how many messages changed on the page per token, and the same token written
// as if every answer had changed (what a full re-render would cost), and the time to show another
// tab's conversation of the same length, first and on coming back. Built and driven by
// bench/assistant-panel.mjs; never part of the program.
import "../styles.css";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { AiPanel } from "../assistant/panel";
import { useConversationStore, type AssistantMessage, type ConversationMessage } from "../assistant/conversationStore";
import { useAiConfigStore } from "../assistant/aiConfigStore";
import { gate, leaf, projectOf } from "../picture/testFixtures";
import { openDocTab, useDocumentStore } from "../store";
import { gesture, nextFrame, stats } from "./frameStats";

const params = new URLSearchParams(location.search);
const MESSAGES = Number(params.get("messages") ?? 200);
const STEPS = Number(params.get("steps") ?? 120);

const errors: string[] = [];
window.addEventListener("error", (e) => errors.push(String(e.message)));
(window as unknown as { __benchErrors: string[] }).__benchErrors = errors;

function answer(i: number): AssistantMessage {
  const content = [
    `**第 ${i} 步**：顶事件概率 $P(T) = 1 - \\prod_{k=1}^{${i % 7 + 2}} (1 - p_k)$，其中 $p_k = \\lambda_k t$。`,
    "",
    "$$",
    `\\mathrm{MTTF} = \\int_0^\\infty R(t)\\,dt = \\frac{1}{\\lambda_{${i}}}`,
    "$$",
    "",
    "| 事件 | 概率 | 重要度 |",
    "|---|---|---|",
    `| X${i} | 1.0e-3 | 0.${i % 10}2 |`,
    `| X${i + 1} | 2.5e-4 | 0.1${i % 10} |`,
    "",
    `- 最小割集 {X${i}, X${i + 1}}`,
    "- 建议复核 `set_prob` 的取值",
  ].join("\n");
  return { role: "assistant", content, steps: [{ id: `s${i}`, tool: "add_child", summary: `加子事件「泵 ${i}」`, status: "done" }] };
}

function conversationOf(first: number): ConversationMessage[] {
  const out: ConversationMessage[] = [];
  for (let i = first; out.length < MESSAGES; i++) {
    out.push({ role: "user", content: `第 ${i} 个问题：这个门的概率怎么算？` });
    if (out.length < MESSAGES) out.push(answer(i));
  }
  return out;
}

const project = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
const otherDoc = openDocTab(project);
const docId = openDocTab(project);
const conversation = conversationOf(0);
useAiConfigStore.setState({ provider: "deepseek", model: "deepseek-chat" });

const mountStart = performance.now();
useConversationStore.setState({ conversations: { [docId]: conversation, [otherDoc]: conversationOf(1000) }, streaming: { [docId]: true } });
flushSync(() =>
  createRoot(document.getElementById("root")!).render(
    <AiPanel />,
  ),
);
const mountMs = performance.now() - mountStart;

/** Messages on the page whose content changed, per token. */
function watchMessages(): { changedPerStep: number[]; mark(): void; stop(): void } {
  const list = document.querySelector('[data-testid="ai-messages"]')!;
  const changedPerStep: number[] = [];
  let changed = new Set<Element>();
  const obs = new MutationObserver((records) => {
    for (const r of records) {
      const el = (r.target instanceof Element ? r.target : r.target.parentElement)?.closest('[data-testid^="ai-msg-"]');
      if (el) changed.add(el);
    }
  });
  obs.observe(list, { subtree: true, childList: true, characterData: true, attributes: true });
  return {
    changedPerStep,
    mark() {
      for (const r of obs.takeRecords()) {
        const el = (r.target instanceof Element ? r.target : r.target.parentElement)?.closest('[data-testid^="ai-msg-"]');
        if (el) changed.add(el);
      }
      changedPerStep.push(changed.size);
      changed = new Set();
    },
    stop: () => obs.disconnect(),
  };
}

const TOKENS = ["故障", "树的", "最小", "割集", "为 ", "$\\{X_1, X_2\\}$", "，概率", "约为 ", "$3.2\\times10^{-4}$", "。\n\n"];

async function stream(fresh: boolean, steps: number) {
  const conv = useConversationStore.getState().conversations[docId];
  const others = useConversationStore.getState().conversations;
  const put = (messages: ConversationMessage[]) => useConversationStore.setState({ conversations: { ...others, [docId]: messages } });
  let list = [...conv, { role: "assistant", content: "", steps: [] } as AssistantMessage];
  put(list);
  for (let i = 0; i < 10; i++) await nextFrame();
  const watch = watchMessages();
  const res = await gesture(steps, (i) => {
    const last = list[list.length - 1] as AssistantMessage;
    const grown: AssistantMessage = { ...last, content: last.content + TOKENS[i % TOKENS.length] };
    // `fresh` changes every answer a little: the cost of rendering all of them again per token.
    const head = fresh ? list.slice(0, -1).map((m) => (m.role === "assistant" ? { ...m, content: m.content + "\u200b" } : m)) : list.slice(0, -1);
    list = [...head, grown];
    put(list);
    watch.mark();
  });
  watch.stop();
  put(conv);
  for (let i = 0; i < 5; i++) await nextFrame();
  return { ...res, changed: stats(watch.changedPerStep.slice(1)) };
}

/** The time to show the other tab's conversation, and to come back. */
async function switchTabs() {
  const show = async (id: string) => {
    const t0 = performance.now();
    flushSync(() => useDocumentStore.setState({ activeId: id }));
    await nextFrame();
    const ms = performance.now() - t0;
    for (let i = 0; i < 5; i++) await nextFrame();
    return ms;
  };
  const first = await show(otherDoc);
  const back = await show(docId);
  const again = await show(otherDoc);
  await show(docId);
  return { first, back, again };
}

async function run() {
  for (let i = 0; i < 10; i++) await nextFrame();
  const messages = document.querySelectorAll('[data-testid^="ai-msg-"]').length;
  const formulas = document.querySelectorAll(".katex").length;
  const append = await stream(false, STEPS);
  // Rendering every answer again is slow: a few tokens show its cost.
  const tabs = await switchTabs();
  const full = await stream(true, Math.min(STEPS, 8));
  return { messages, formulas, mountMs, append, full, tabs };
}

(window as unknown as { __bench: { run: typeof run } }).__bench = { run };
