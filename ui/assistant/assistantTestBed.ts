// The assistant under test: a bridge double whose `ai_chat` replays scripted model answers (one
// list of events per call, or a function that drives the channel itself), documents put straight
// into the document store, a configured provider, and every store emptied before each test. Only
// the assistant's tests import it.
import { afterEach, beforeEach, vi } from "vitest";
import type { Project } from "../document";
import { setNativeBridge, type NativeBridge } from "../native";
import { newDocState, setStoreServices, useDocumentStore, useUiStore } from "../store";
import type { AiEvent, ChatMsg, ToolCall } from "./aiCommands";
import { useAiConfigStore } from "./aiConfigStore";
import { useConversationStore } from "./conversationStore";
import { cancelProposal } from "./proposalStore";
import { installAssistantStoreHooks } from "./storeHooks";

/** One `ai_chat` call as the double received it. */
export interface ChatRequest {
  docId: string;
  messages: ChatMsg[];
  tools: { function: { name: string } }[] | null;
  toolChoice: string | null;
  search: boolean;
  thinking: boolean;
  emit(event: AiEvent): void;
}

/** A scripted answer: its events (sent in order, then the call resolves), or a driver of its own. */
export type Reply = AiEvent[] | ((req: ChatRequest) => Promise<unknown>);

export const chatBed = {
  replies: [] as Reply[],
  requests: [] as ChatRequest[],
  cancels: [] as string[],
};

/** The events of a reply that calls tools: each [name, args] with the id "c{index}". */
export function toolReply(calls: [string, Record<string, unknown>][], text = ""): AiEvent[] {
  const list: ToolCall[] = calls.map(([name, args], i) => ({ id: `c${i}`, name, arguments: JSON.stringify(args) }));
  const events: AiEvent[] = [];
  if (text) events.push({ kind: "delta", text });
  events.push({ kind: "tool_calls", calls: list }, { kind: "done", finish_reason: "tool_calls" });
  return events;
}

/** The events of a reply in text only. */
export function textReply(text: string): AiEvent[] {
  return [{ kind: "delta", text }, { kind: "done", finish_reason: "stop" }];
}

const bridge: NativeBridge = {
  invoke: <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd === "ai_cancel") {
      chatBed.cancels.push(String(args.docId));
      return Promise.resolve(null as T);
    }
    if (cmd === "ai_chat") {
      const on = args.on as { onmessage: (e: AiEvent) => void };
      const req: ChatRequest = {
        docId: String(args.docId),
        messages: args.messages as ChatMsg[],
        tools: args.tools as ChatRequest["tools"],
        toolChoice: args.toolChoice as string | null,
        search: args.search as boolean,
        thinking: args.thinking as boolean,
        emit: (e) => on.onmessage(e),
      };
      chatBed.requests.push(req);
      const reply = chatBed.replies.shift() ?? textReply("好的。");
      if (typeof reply === "function") return reply(req).then(() => null as T);
      return Promise.resolve().then(() => {
        for (const e of reply) req.emit(e);
        return null as T;
      });
    }
    return Promise.reject(`no double for ${cmd}`);
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

/** Opens the project as a tab (the active one unless told otherwise); answers its id. */
export function openDoc(id: string, project: Project, activate = true): string {
  const s = useDocumentStore.getState();
  useDocumentStore.setState({
    docs: { ...s.docs, [id]: newDocState(project) },
    order: [...s.order, id],
    activeId: activate || s.activeId === "" ? id : s.activeId,
  });
  return id;
}

export function projectOf(id: string): Project {
  return useDocumentStore.getState().docs[id].project;
}

/** The tool messages the model received in a request, parsed. */
export function toolResults(req: ChatRequest): Record<string, unknown>[] {
  return req.messages.filter((m) => m.role === "tool").map((m) => JSON.parse(String(m.content)) as Record<string, unknown>);
}

/** Waits until the condition holds, letting timers and promises run (real timers). */
export async function until(condition: () => boolean, ms = 3000): Promise<void> {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error("condition not reached");
    await new Promise((r) => setTimeout(r, 5));
  }
}

/** Puts the doubles in place before every test of the calling file and removes them after it. */
export function useAssistantTestBed(): void {
  beforeEach(() => {
    chatBed.replies = [];
    chatBed.requests = [];
    chatBed.cancels = [];
    const storage = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) });
    setNativeBridge(bridge);
    installAssistantStoreHooks();
    setStoreServices({ makeThumbnails: async () => null });
    useUiStore.setState({ toast: null, aiCollapsed: false, aiCameraFree: false, focusRequest: null });
    useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
    useAiConfigStore.setState({ provider: "deepseek", model: "deepseek-chat", baseUrl: "http://127.0.0.1:9/v1", sessionKeys: {}, thinking: false });
    useConversationStore.setState({ conversations: {}, streaming: {}, pendingConfirm: {}, pendingChoice: {} });
    cancelProposal();
  });

  afterEach(() => {
    for (const id of Object.keys(useConversationStore.getState().streaming)) useConversationStore.getState().stop(id);
    setNativeBridge(null);
    setStoreServices(null);
    vi.unstubAllGlobals();
  });
}
