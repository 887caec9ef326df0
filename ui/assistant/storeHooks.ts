// The assistant's hooks in the document store, plugged in once at start: a closing tab stops its
// running turn, the ids the user changes are told to the model, and accepted candidates are
// adopted by the proposal's edit. Needs the store's services, the conversation store and the
// adoption edit.
import { setStoreServices } from "../store";
import { useConversationStore } from "./conversationStore";
import { adoptCandidates } from "./proposal/adopt";

export function installAssistantStoreHooks(): void {
  setStoreServices({
    stopConversation: (tabId) => useConversationStore.getState().stop(tabId),
    noteIdChanges: (tabId, pairs) => useConversationStore.getState().noteIdChanges(tabId, pairs),
    adoptCandidates,
  });
}
