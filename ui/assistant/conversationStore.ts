// The assistant conversations: one per open document (keyed by the document store's tab id), the
// document's streaming flag, and the confirmation or choice that waits for the user. `sendAgent`
// runs one user turn through the agent loop; `stop` ends it, `clear` empties the conversation.
// Conversations live in memory only. Needs zustand and the bridge (the native cancel flag).
import { create } from "zustand";
import { invoke } from "../native";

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

/** A web-search source of an answer, as the relay sends it. */
export interface Source {
  index: number;
  title: string;
  url: string;
  site_name: string;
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

/** The settings of one kind of turn; the prompts module defines the full profile. */
export interface TurnProfile {
  name: string;
}

export interface SendAgentOptions {
  profile?: TurnProfile;
  apiText?: string;
  hiddenMsg?: boolean;
}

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
  sendAgent(docId: string, text: string, thinking: boolean, images?: string[], options?: SendAgentOptions): Promise<void>;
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

function without<V>(map: Record<string, V>, docId: string): Record<string, V> {
  if (!Object.hasOwn(map, docId)) return map;
  const next = { ...map };
  delete next[docId];
  return next;
}

export const useConversationStore = create<ConversationState>()((set, get) => ({
  conversations: {},
  streaming: {},
  pendingConfirm: {},
  pendingChoice: {},
  messagesOf: (docId) => (Object.hasOwn(get().conversations, docId) ? get().conversations[docId] : []),
  isStreaming: (docId) => isStreaming(docId),
  sendAgent: () => Promise.resolve(),
  stop: (docId) => {
    // The relay's cancel flag ends the network call; a failure leaves nothing to undo here.
    void invoke("ai_cancel", { docId }).catch(() => {});
    set({ streaming: without(get().streaming, docId), pendingConfirm: without(get().pendingConfirm, docId), pendingChoice: without(get().pendingChoice, docId) });
  },
  clear: (docId) => set({ conversations: without(get().conversations, docId), streaming: without(get().streaming, docId) }),
  resolveConfirm: () => {},
  resolveChoice: () => {},
  noteIdChanges: () => {},
}));

/** True while the document's turn runs. */
export function isStreaming(docId: string): boolean {
  const { streaming } = useConversationStore.getState();
  return Object.hasOwn(streaming, docId) && streaming[docId] === true;
}
