// The assistant conversations' observable state as the canvas and the tab bar read it: per document
// whether a turn runs. Needs zustand.
import { create } from "zustand";

export interface ConversationState {
  /** Document id → true while a turn of that document runs. */
  streaming: Record<string, boolean>;
}

export const useConversationStore = create<ConversationState>()(() => ({ streaming: {} }));

/** True while the document's turn runs. */
export function isStreaming(docId: string): boolean {
  return Object.hasOwn(useConversationStore.getState().streaming, docId) && useConversationStore.getState().streaming[docId] === true;
}
