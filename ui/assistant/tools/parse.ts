// Reading what the model sent: a tool call's arguments and the candidates of propose_children. Pure.
import type { ToolCall } from "../aiCommands";
import type { Candidate, ParsedToolCall } from "./types";

/** What the model is told when its arguments text is not JSON. */
export const ARG_JSON_ERROR =
  "本次调用的参数不是合法 JSON，无法解析（最常见原因：字符串值里有未转义的英文双引号 \"）。请【重发本次工具调用】，把文本里的英文双引号改成中文引号「」或转义为 \\\"，其余不变。";

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The call with its arguments object; a text that is not JSON gives empty args and `argError`. */
export function parseToolCall(call: ToolCall): ParsedToolCall {
  const base = { id: typeof call.id === "string" ? call.id : "", name: typeof call.name === "string" ? call.name : "" };
  const text = typeof call.arguments === "string" ? call.arguments : "";
  if (text.trim() === "") return { ...base, args: {} };
  try {
    const v: unknown = JSON.parse(text);
    // Arrays are objects to JSON but carry no named arguments.
    return { ...base, args: isObject(v) ? v : {} };
  } catch {
    return { ...base, args: {}, argError: ARG_JSON_ERROR };
  }
}

/** The most candidates one proposal takes. */
export const MAX_CANDIDATES = 5;

/**
 * The candidates of a `children` argument: objects with a text label, trimmed, without empty or
 * repeated labels, at most five; a rationale is kept only when it says something. None when the
 * value is not a list or yields nothing.
 */
export function parseCandidates(value: unknown): Candidate[] {
  if (!Array.isArray(value)) return [];
  const out: Candidate[] = [];
  for (const item of value) {
    if (out.length >= MAX_CANDIDATES) break;
    if (!isObject(item) || typeof item.label !== "string") continue;
    const label = item.label.trim();
    if (label === "" || out.some((c) => c.label === label)) continue;
    const rationale = typeof item.rationale === "string" && item.rationale.trim() !== "" ? item.rationale : undefined;
    out.push(rationale === undefined ? { label } : { label, rationale });
  }
  return out;
}
