// The assistant's expansion requests from the properties panel and the canvas menu: "expand one
// level" (direct) or "complete the subtree" (full) of a node, sent as an ordinary chat turn of the
// active document. Without a chat turn to send it into, a request changes nothing.

export type ExpansionMode = "direct" | "full";

/** Asks the assistant to expand the node; nothing while no chat turn can be sent. */
export function requestAiExpansion(nodeId: string, label: string, mode: ExpansionMode): void {
  void nodeId;
  void label;
  void mode;
}
