// The assistant's expansion requests from the properties panel and the canvas menu: "expand one
// level" (direct) or "complete the subtree" (full) of a node, sent as an ordinary chat turn of the
// active document, which edits the tree directly. Needs the document store, the configuration and
// the conversation store.
import { useDocumentStore } from "../store";
import { useAiConfigStore } from "./aiConfigStore";
import { useConversationStore } from "./conversationStore";
import { isReasoningModel } from "./proposal/reasoning";

export type ExpansionMode = "direct" | "full";

/** The chat text of an expansion request. */
export function expansionText(nodeId: string, label: string, mode: ExpansionMode): string {
  return mode === "full" ? `请补全节点 ${nodeId}「${label}」的完整子树。` : `请展开节点 ${nodeId}「${label}」的直接原因（仅展开一层）。`;
}

/** Asks the assistant to expand the node; nothing while the active document's assistant is busy. */
export function requestAiExpansion(nodeId: string, label: string, mode: ExpansionMode): void {
  const docId = useDocumentStore.getState().activeId;
  const conversations = useConversationStore.getState();
  if (!docId || conversations.isStreaming(docId)) return;
  const config = useAiConfigStore.getState();
  const thinking = config.thinking && isReasoningModel(config.model);
  void conversations.sendAgent(docId, expansionText(nodeId, label, mode), thinking);
}
