// The assistant conversations: one per open document (keyed by the document store's tab id), the
// document's streaming flag, and the confirmation or choice that waits for the user. `sendAgent`
// runs one user turn through the agent loop with the model call of ./callModel and the tree tools;
// `stop` ends it, `clear` empties the conversation. Every run has a number; a run that is no longer
// its document's latest writes nothing more into the conversation, so a stopped turn that is still
// finishing never touches a newer one. Conversations live in memory only. Needs zustand, the
// document and interface stores, the assistant configuration, the tools, the prompts and the
// proposal flow.
import { create } from "zustand";
import { getNode, type Project } from "../document";
import { applyAgentProject, docOf, setAnalysis, useDocumentStore, useUiStore } from "../store";
import { aiCancel, type Source } from "./aiCommands";
import { runAgentLoop } from "./agentLoop";
import { useAiConfigStore } from "./aiConfigStore";
import { makeCallModel, FAILED_PREFIX, type ModelRun } from "./callModel";
import { stepSummary, toChatHistory } from "./chatHistory";
import { aiDebugLog } from "./debugLog";
import { chatProfile, proposalFollowUp, proposeProfile, type AgentProfile } from "./prompts";
import { proposeChildrenTool } from "./proposal/proposeChildren";
import { isProposalActive, useProposalStore } from "./proposalStore";
import { computeTool, executeTreeTool, majorTools, readNodeTool, readTreeTool, type ParsedToolCall, type ToolResult } from "./tools";

export type { Source };

/** How a tool call of a round stands. */
export type ToolStepStatus = "running" | "done" | "error" | "awaiting-confirm" | "skipped";

/** One tool call of a round as the panel shows it; a step reported again with its id replaces it. */
export interface ToolStep {
  id: string;
  tool: string;
  summary: string;
  status: ToolStepStatus;
  detail?: string;
}

export interface UserMessage {
  role: "user";
  /** The visible text, trimmed; empty when only images were sent. */
  content: string;
  /** Sent to the model instead of `content` while this message is the last of the history. */
  apiText?: string;
  /** Typed during a candidate proposal: left out of later histories unless it is the last. */
  immersive?: true;
  /** Never shown in the panel; sent to the model like any other user message. */
  hidden?: true;
  /** Attached images as data URLs. */
  images?: string[];
}

/** One model round of a turn. */
export interface AssistantMessage {
  role: "assistant";
  content: string;
  reasoning?: string;
  steps: ToolStep[];
  sources?: Source[];
  /**
   * Set when the round's answer broke off (a failure after some text, or a stop while it
   * streamed): how many characters at the start of `content` had arrived, and the line that says
   * how it ended. Later histories send that text bounded and marked as cut off
   * (`brokenOffHistory`) instead of `content`, so a flood cut at its limit is not sent back whole.
   */
  brokenOff?: { received: number; ending: string };
}

export type ConversationMessage = UserMessage | AssistantMessage;

export interface PendingConfirm {
  summary: string;
}

export interface PendingChoice {
  question: string;
  options: string[];
  multi: boolean;
}

export interface SendAgentOptions {
  profile?: AgentProfile;
  apiText?: string;
  hiddenMsg?: boolean;
}

/** How a turn ended: it ran, it was stopped (or overtaken by a newer one), or nothing was sent. */
export type TurnOutcome = "ended" | "stopped" | "skipped";

export interface ConversationState {
  /** Document id → its messages (a missing entry is an empty conversation). */
  conversations: Record<string, ConversationMessage[]>;
  /** Document id → true while a turn of that document runs. */
  streaming: Record<string, boolean>;
  /** Document id → the confirmation that waits for the user. */
  pendingConfirm: Record<string, PendingConfirm>;
  /** Document id → the ask_user choice that waits for the user. */
  pendingChoice: Record<string, PendingChoice>;
  /** The document's messages; an empty list when none. */
  messagesOf(docId: string): ConversationMessage[];
  /** True while the document's turn runs. */
  isStreaming(docId: string): boolean;
  /** Appends the user message and runs one turn; resolves when the turn has ended. */
  sendAgent(docId: string, text: string, thinking: boolean, images?: string[], options?: SendAgentOptions): Promise<TurnOutcome>;
  /** Cancels the document's running turn. */
  stop(docId: string): void;
  /** Empties the document's conversation and clears its streaming flag. */
  clear(docId: string): void;
  /** Answers the waiting confirmation: true = "确认", false = "跳过". */
  resolveConfirm(docId: string, yes: boolean): void;
  /** Answers the waiting choice with the chosen option text(s). */
  resolveChoice(docId: string, text: string): void;
  /** Tells the model about ids the user changed. */
  noteIdChanges(docId: string, pairs: [string, string][]): void;
}

export const PACE_MS = 180;
export const STOPPED_TEXT = "已停止";
export const STOPPED_CHOICE = "（用户已停止）";

function without<V>(map: Record<string, V>, docId: string): Record<string, V> {
  if (!Object.hasOwn(map, docId)) return map;
  const next = { ...map };
  delete next[docId];
  return next;
}

function entry<V>(map: Record<string, V>, docId: string): V | undefined {
  return Object.hasOwn(map, docId) ? map[docId] : undefined;
}

// Not observable: the latest run number of each document, the waiting prompt callbacks (with the
// run that registered them) and what the running turn waits on to learn that it was stopped.
const runSeq = new Map<string, number>();
const confirmWaiters = new Map<string, { seq: number; answer: (yes: boolean) => void }>();
const choiceWaiters = new Map<string, { seq: number; answer: (text: string) => void }>();
const stopSignals = new Map<string, { seq: number; fire: () => void }>();

const latestRun = (docId: string) => runSeq.get(docId) ?? 0;

/** Expands the assistant panel when it is collapsed. */
export function revealAiPanel(): void {
  const ui = useUiStore.getState();
  if (ui.aiCollapsed) ui.setAiCollapsed(false);
}

function selectedNode(docId: string, project: Project): { id: string; label: string } | null {
  const path = docOf(docId)?.selectedPath;
  const id = path && path.length > 0 ? path[path.length - 1] : undefined;
  const node = getNode(project, id);
  return node ? { id: node.id, label: node.label } : null;
}

function toolNames(profile: AgentProfile): string[] {
  return profile.tools.map((t) => t.function.name);
}

export const useConversationStore = create<ConversationState>()((set, get) => {
  const messagesOf = (docId: string): ConversationMessage[] => entry(get().conversations, docId) ?? [];

  const append = (docId: string, m: ConversationMessage) => set({ conversations: { ...get().conversations, [docId]: [...messagesOf(docId), m] } });

  /** Replaces a message by identity; false when it is no longer in the conversation. */
  const replace = (docId: string, old: ConversationMessage, next: ConversationMessage): boolean => {
    const list = messagesOf(docId);
    const i = list.lastIndexOf(old);
    if (i < 0) return false;
    const copy = [...list];
    copy[i] = next;
    set({ conversations: { ...get().conversations, [docId]: copy } });
    return true;
  };

  const setFlag = (docId: string, on: boolean) => set({ streaming: on ? { ...get().streaming, [docId]: true } : without(get().streaming, docId) });

  const clearPrompts = (docId: string) => set({ pendingConfirm: without(get().pendingConfirm, docId), pendingChoice: without(get().pendingChoice, docId) });

  async function sendAgent(docId: string, text: string, thinking: boolean, images: string[] = [], options: SendAgentOptions = {}): Promise<TurnOutcome> {
    // 1. The profile: given, a follow-up of the document's active proposal, or the chat.
    const session = useProposalStore.getState().session;
    const followUp = options.profile === undefined && session !== null && isProposalActive(session) && session.docId === docId ? session : null;
    const profile = options.profile ?? (followUp ? proposeProfile(followUp.targetId) : chatProfile);

    const content = text.trim();
    if (content === "" && images.length === 0) return "skipped";
    useUiStore.getState().setAiCameraFree(false);

    const message: UserMessage = { role: "user", content };
    if (followUp) {
      const d = docOf(docId);
      const texts = d ? proposalFollowUp(d.project, followUp.targetId, content, followUp) : null;
      if (texts) {
        message.apiText = texts.api;
        message.immersive = true;
      }
    }
    if (images.length > 0) message.images = [...images];
    if (options.apiText !== undefined) message.apiText = options.apiText;
    if (options.hiddenMsg) message.hidden = true;

    const log = aiDebugLog;
    append(docId, message);
    log.user(images.length > 0 ? `${content}\u3000[附 ${images.length} 张图]` : content);
    setFlag(docId, true);

    const seq = latestRun(docId) + 1;
    runSeq.set(docId, seq);
    const isCurrent = () => latestRun(docId) === seq;
    let signalStop!: () => void;
    const stopped = new Promise<void>((resolve) => (signalStop = resolve));
    stopSignals.set(docId, { seq, fire: signalStop });

    const { provider, model, baseUrl, sessionKeys } = useAiConfigStore.getState();
    const doc = docOf(docId);
    if (!doc) {
      if (isCurrent()) setFlag(docId, false);
      stopSignals.delete(docId);
      return "skipped";
    }
    // The document's project as it is now; the last one seen once the document has been closed.
    let lastProject = doc.project;
    const currentProject = (): Project => {
      const d = docOf(docId);
      if (d) lastProject = d.project;
      return lastProject;
    };

    const history = profile.isolated ? [message] : messagesOf(docId);
    const initial = [{ role: "system" as const, content: profile.system(doc.project, selectedNode(docId, doc.project)) }, ...toChatHistory(history)];

    // The round's assistant message, followed by identity through every write of the round.
    let round: AssistantMessage | null = null;
    const writeRound = (edit: (m: AssistantMessage) => AssistantMessage) => {
      if (!round) return;
      const next = edit(round);
      if (replace(docId, round, next)) round = next;
    };
    const run: ModelRun = {
      docId,
      seq,
      isCurrent,
      stopped,
      provider,
      model,
      baseUrl,
      key: entry(sessionKeys, provider) || null,
      thinking,
      tools: profile.tools,
      toolChoice: profile.toolChoice,
      search: profile.search,
      openRound: (sources) => {
        const m: AssistantMessage = { role: "assistant", content: "", steps: [] };
        if (sources) m.sources = sources;
        round = m;
        append(docId, m);
      },
      writeRound,
    };

    const runTool = async (call: ParsedToolCall): Promise<ToolResult> => {
      if (!isCurrent()) return { ok: false, summary: STOPPED_TEXT, error: STOPPED_TEXT };
      if (call.name === "ask_user") return askUser(docId, seq, call);
      if (call.name === "propose_children") return proposeChildrenTool(currentProject(), docId, call);
      if (call.name === "compute") {
        const result = await computeTool(currentProject());
        if (result.ok) setAnalysis(docId, result.data as Parameters<typeof setAnalysis>[1], null);
        else setAnalysis(docId, null, result.errors ?? [result.error ?? "计算未通过"]);
        return result;
      }
      if (call.name === "get_node") return readNodeTool(currentProject(), call);
      if (call.name === "get_tree") return readTreeTool(currentProject());
      const edited = executeTreeTool(currentProject(), call);
      if (edited.ok) {
        // Only the conversation's own document changes, whichever tab is active meanwhile.
        applyAgentProject(docId, edited.project);
        const ui = useUiStore.getState();
        if (edited.id !== undefined && !ui.aiCameraFree && isActiveDoc(docId)) ui.requestFocusNode(edited.id, { select: false });
      }
      const result: ToolResult = { ok: edited.ok, summary: edited.summary };
      if (edited.id !== undefined) result.id = edited.id;
      if (edited.error !== undefined) result.error = edited.error;
      if (edited.renamed !== undefined) result.renamed = edited.renamed;
      return result;
    };

    const confirm = (call: ParsedToolCall): Promise<boolean> => {
      if (!isCurrent()) return Promise.resolve(false);
      const dry = executeTreeTool(currentProject(), call);
      const summary = dry.ok ? dry.summary : stepSummary(call);
      set({ pendingConfirm: { ...get().pendingConfirm, [docId]: { summary } } });
      revealAiPanel();
      return new Promise<boolean>((resolve) => confirmWaiters.set(docId, { seq, answer: resolve }));
    };

    const allowed = toolNames(profile);
    try {
      await runAgentLoop(initial, {
        callModel: makeCallModel(run),
        runTool,
        allowTool: (name) => (allowed.includes(name) ? { ok: true } : { ok: false, error: `本轮只能用：${allowed.join("、")}。${name} 不在其中，别再试了。` }),
        guardCall: profile.guard,
        isMajor: (name) => {
          if (!majorTools.has(name)) return false;
          if (name !== "clear_tree") return true;
          const p = currentProject();
          const top = getNode(p, p.tree.topEventId);
          return !!top && (top.children?.length ?? 0) > 0;
        },
        confirm,
        onStep: (step) =>
          writeRound((m) => {
            const i = m.steps.findIndex((s) => s.id === step.id);
            const steps = i < 0 ? [...m.steps, step] : m.steps.map((s, j) => (j === i ? step : s));
            return { ...m, steps };
          }),
        maxRounds: profile.maxRounds,
        stopAfter: profile.stopAfter,
        paceMs: PACE_MS,
      });
    } catch (e) {
      if (isCurrent()) {
        const failure = FAILED_PREFIX + (e instanceof Error ? e.message : String(e));
        if (round) writeRound(({ brokenOff: _, ...m }) => ({ ...m, content: failure }));
        else append(docId, { role: "assistant", content: failure, steps: [] });
      }
    } finally {
      if (confirmWaiters.get(docId)?.seq === seq) confirmWaiters.delete(docId);
      if (choiceWaiters.get(docId)?.seq === seq) choiceWaiters.delete(docId);
      if (stopSignals.get(docId)?.seq === seq) stopSignals.delete(docId);
      if (isCurrent()) {
        setFlag(docId, false);
        clearPrompts(docId);
      }
    }
    return isCurrent() ? "ended" : "stopped";
  }

  function askUser(docId: string, seq: number, call: ParsedToolCall): Promise<ToolResult> {
    const question = typeof call.args.question === "string" ? call.args.question : "请选择";
    const raw = call.args.options;
    const options = Array.isArray(raw) ? raw.filter((o): o is string => typeof o === "string") : [];
    if (options.length === 0) return Promise.resolve({ ok: false, summary: "ask_user 缺少选项", error: "缺少选项" });
    const multi = call.args.multi_select === true;
    set({ pendingChoice: { ...get().pendingChoice, [docId]: { question, options, multi } } });
    revealAiPanel();
    return new Promise<string>((resolve) => choiceWaiters.set(docId, { seq, answer: resolve })).then((answer) => {
      if (latestRun(docId) === seq) set({ pendingChoice: without(get().pendingChoice, docId) });
      return { ok: true, summary: `用户选择：${answer}`, data: answer };
    });
  }

  return {
    conversations: {},
    streaming: {},
    pendingConfirm: {},
    pendingChoice: {},
    messagesOf,
    isStreaming: (docId) => isStreaming(docId),
    sendAgent,
    stop: (docId) => {
      runSeq.set(docId, latestRun(docId) + 1);
      // The relay's cancel flag ends the network call; its failure leaves nothing to undo here.
      void aiCancel(docId);
      setFlag(docId, false);
      const confirmWaiter = confirmWaiters.get(docId);
      confirmWaiters.delete(docId);
      const choiceWaiter = choiceWaiters.get(docId);
      choiceWaiters.delete(docId);
      clearPrompts(docId);
      confirmWaiter?.answer(false);
      choiceWaiter?.answer(STOPPED_CHOICE);
      const signal = stopSignals.get(docId);
      stopSignals.delete(docId);
      signal?.fire();
    },
    clear: (docId) => set({ conversations: without(get().conversations, docId), streaming: without(get().streaming, docId) }),
    resolveConfirm: (docId, yes) => {
      const waiter = confirmWaiters.get(docId);
      if (!waiter) return;
      confirmWaiters.delete(docId);
      set({ pendingConfirm: without(get().pendingConfirm, docId) });
      waiter.answer(yes);
    },
    resolveChoice: (docId, text) => {
      const waiter = choiceWaiters.get(docId);
      if (!waiter) return;
      choiceWaiters.delete(docId);
      waiter.answer(text);
    },
    noteIdChanges: (docId, pairs) => {
      const changed = pairs.filter(([from, to]) => from !== to);
      if (changed.length === 0 || messagesOf(docId).length === 0) return;
      const list = changed.map(([from, to]) => `${from} → ${to}`).join("、");
      append(docId, { role: "user", content: `（系统）节点编号已变更：${list}。此前对话里提到的旧编号一律按新编号理解，后续调用请用新编号。`, hidden: true });
      aiDebugLog.info(`已把编号变更告知模型：${list}`);
    },
  };
});

function isActiveDoc(docId: string): boolean {
  return useDocumentStore.getState().activeId === docId;
}

/** True while the document's turn runs. */
export function isStreaming(docId: string): boolean {
  const { streaming } = useConversationStore.getState();
  return Object.hasOwn(streaming, docId) && streaming[docId] === true;
}

/** "新对话": a running turn is stopped first, then the conversation is emptied. */
export function newConversation(docId: string): void {
  const store = useConversationStore.getState();
  if (store.isStreaming(docId)) store.stop(docId);
  store.clear(docId);
}
