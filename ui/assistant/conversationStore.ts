// The assistant conversations' observable state as the canvas, the tab bar and the status bar read
// it: per document whether a turn runs, with the two actions a closing tab needs (stop the turn,
// empty the conversation). Needs zustand and the bridge (the native cancel flag of a document).
import { create } from "zustand";
import { invoke } from "../native";

export interface ConversationState {
  /** Document id → true while a turn of that document runs. */
  streaming: Record<string, boolean>;
  /** Stops the document's running turn, if any. */
  stop(docId: string): void;
  /** Forgets the document's conversation. */
  clear(docId: string): void;
}

function without(map: Record<string, boolean>, docId: string): Record<string, boolean> {
  if (!Object.hasOwn(map, docId)) return map;
  const next = { ...map };
  delete next[docId];
  return next;
}

export const useConversationStore = create<ConversationState>()((set, get) => ({
  streaming: {},
  stop: (docId) => {
    if (!isStreaming(docId)) return;
    // The relay's cancel flag ends the network call; a failure leaves nothing to undo here.
    void invoke("ai_cancel", { docId }).catch(() => {});
    set({ streaming: without(get().streaming, docId) });
  },
  clear: (docId) => set({ streaming: without(get().streaming, docId) }),
}));

/** True while the document's turn runs. */
export function isStreaming(docId: string): boolean {
  const { streaming } = useConversationStore.getState();
  return Object.hasOwn(streaming, docId) && streaming[docId] === true;
}
