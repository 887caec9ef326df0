// Where the agent loop and the conversation store write what they do: the assistant's debug log
// when the page has one (its writes do nothing while the user has not switched it on), else
// nowhere. Needs ./debugLog.
import * as debugLogModule from "./debugLog";

/** The entries the loop writes. */
export interface LoopLog {
  user(text: string): void;
  round(index: number): void;
  appendReply(text: string): void;
  appendReasoning(text: string): void;
  toolCall(name: string, args: string): void;
  toolResult(name: string, ok: boolean, text: string): void;
  usage(prompt: number, completion: number, cached: number): void;
  error(text: string): void;
  info(text: string): void;
}

const nowhere: LoopLog = {
  user: () => {},
  round: () => {},
  appendReply: () => {},
  appendReasoning: () => {},
  toolCall: () => {},
  toolResult: () => {},
  usage: () => {},
  error: () => {},
  info: () => {},
};

function isLoopLog(value: unknown): value is LoopLog {
  if (typeof value !== "object" || value === null) return false;
  const log = value as Record<string, unknown>;
  return (Object.keys(nowhere) as (keyof LoopLog)[]).every((k) => typeof log[k] === "function");
}

/** The debug log of the page, read when first written to. */
export function loopLog(): LoopLog {
  const candidate = (debugLogModule as Record<string, unknown>).aiDebugLog;
  return isLoopLog(candidate) ? candidate : nowhere;
}
