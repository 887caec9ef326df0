// What the model is sent of a conversation (`toChatHistory`: texts only, earlier images, steps,
// reasoning and sources left out; an answer that broke off as its bounded history text), the
// bounded form of such an answer (`brokenOffHistory`) and the short text that names a tool call
// in the panel (`stepSummary`). Pure.
import type { ChatMsg } from "./aiCommands";
import type { ConversationMessage } from "./conversationStore";
import type { ParsedToolCall } from "./tools";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The short text of a tool call; missing arguments are written as empty text. */
export function stepSummary(call: ParsedToolCall): string {
  const a = call.args;
  switch (call.name) {
    case "add_child":
      return `加子事件「${text(a.label)}」`;
    case "add_condition":
      return `给 ${text(a.id)} 加条件事件`;
    case "delete":
      return `删除 ${text(a.id)}`;
    case "clear_tree":
      return `清空并重建为「${typeof a.top_label === "string" ? a.top_label : "新树"}」`;
    case "compute":
      return "计算与体检";
    case "ask_user":
      return `请你抉择：${text(a.question)}`;
    case "propose_children": {
      const target = typeof a.id === "string" ? a.id : text(a.target_id);
      const n = Array.isArray(a.children) ? a.children.length : 0;
      return `为 ${target} 提出 ${n} 个候选原因`;
    }
    case "get_tree":
      return "查看当前完整事故树";
    case "get_node":
      return `查询节点 ${text(a.id)}`;
    case "set_id":
      return `改编号 ${text(a.id)} → ${text(a.new_id)}`;
    case "renumber":
      return "整理全树编号";
    default:
      return `${call.name} ${text(a.id)}`;
  }
}

/** The most characters of an answer that broke off that later histories send. */
export const BROKEN_OFF_HISTORY_CHARS = 8000;

/**
 * The history text of an answer that broke off: the text received (when longer than
 * BROKEN_OFF_HISTORY_CHARS, its beginning and its end with the count of characters left out
 * between them), two line feeds and `ending`, which says how it ended.
 */
export function brokenOffHistory(received: string, ending: string): string {
  const half = BROKEN_OFF_HISTORY_CHARS / 2;
  if (received.length <= BROKEN_OFF_HISTORY_CHARS) return `${received}\n\n${ending}`;
  // A character outside the BMP is neither cut in two nor counted as two.
  let head = half;
  if (isHighSurrogate(received.charCodeAt(head - 1))) head -= 1;
  let tail = received.length - half;
  if (isHighSurrogate(received.charCodeAt(tail - 1))) tail += 1;
  // Counted in characters; the scan by a pattern finds the rare pairs quickly in a long flood.
  const middle = received.slice(head, tail);
  const left = middle.length - (middle.match(/[\ud800-\udbff](?=[\udc00-\udfff])/g)?.length ?? 0);
  return `${received.slice(0, head)}\n\n……（中间省略 ${left} 字）……\n\n${received.slice(tail)}\n\n${ending}`;
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/**
 * The history as chat messages: immersive messages but the last left out, blank assistant rounds
 * left out and consecutive rounds joined (an answer that broke off bounded and marked), the last
 * message's `apiText` and images sent.
 */
export function toChatHistory(messages: readonly ConversationMessage[]): ChatMsg[] {
  const out: ChatMsg[] = [];
  const lastIndex = messages.length - 1;
  messages.forEach((m, i) => {
    const last = i === lastIndex;
    if (m.role === "assistant") {
      const body = m.brokenOff ? brokenOffHistory(m.content.slice(0, m.brokenOff.received), m.brokenOff.ending) : m.content;
      if (body.trim() === "") return;
      const prev = out.length > 0 ? out[out.length - 1] : undefined;
      if (prev && prev.role === "assistant") prev.content = `${String(prev.content)}\n${body}`;
      else out.push({ role: "assistant", content: body });
      return;
    }
    if (m.immersive && !last) return;
    const body = last ? (m.apiText ?? m.content) : m.content;
    if (last && m.images && m.images.length > 0) {
      out.push({ role: "user", content: [{ type: "text", text: body }, ...m.images.map((url) => ({ type: "image_url", image_url: { url } }))] });
    } else {
      out.push({ role: "user", content: body });
    }
  });
  return out;
}
