// The assistant's debug log: a live record of what the agent loop does (rounds, raw replies and
// reasoning, tool calls and results, token usage, notes), kept in memory for the program's life and
// shown by the results panel's debug tab. Off at every start and never stored; while off it
// collects nothing. Holds at most 3000 entries and tells its subscribers at most every 80 ms, so a
// streamed reply (one growing entry per round) never floods the page. Needs zustand.
import { create } from "zustand";

export type DebugLogKind = "user" | "round" | "reply" | "reasoning" | "tool_call" | "tool_result" | "usage" | "nudge" | "error" | "info";

export interface DebugLogEntry {
  /** A counter from 1 for the program's life. */
  id: number;
  /** Creation time in milliseconds since the epoch. */
  t: number;
  /** The round index current when the entry was made. */
  round: number;
  kind: DebugLogKind;
  text: string;
}

/** Each kind's tag and colour in the log view. */
export const debugLogKinds: Record<DebugLogKind, { tag: string; color: string }> = {
  user: { tag: "用户", color: "#B98CFF" },
  round: { tag: "轮", color: "#C2338B" },
  reply: { tag: "回复", color: "#DDE4EC" },
  reasoning: { tag: "思考", color: "#8A97AA" },
  tool_call: { tag: "调用", color: "#5B9BFF" },
  tool_result: { tag: "结果", color: "#46C88A" },
  usage: { tag: "用量", color: "#E0B24B" },
  nudge: { tag: "催促", color: "#D97E0F" },
  error: { tag: "错误", color: "#FF6B6B" },
  info: { tag: "信息", color: "#9AA6B8" },
};

export const DEBUG_LOG_CAP = 3000;
export const DEBUG_LOG_NOTIFY_MS = 80;

/** The enabled flag as an observable store, for the frame and the results panel. */
export const useAiDebugLog = create<{ enabled: boolean }>()(() => ({ enabled: false }));

type Listener = () => void;

let entries: DebugLogEntry[] = [];
let nextId = 1;
let currentRound = 0;
let replyEntry: DebugLogEntry | null = null;
let reasoningEntry: DebugLogEntry | null = null;
let version = 0;
const listeners = new Set<Listener>();
let timer: ReturnType<typeof setTimeout> | null = null;

function notifyNow(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  for (const l of [...listeners]) l();
}

function changed(): void {
  version += 1;
  if (timer !== null) return;
  timer = setTimeout(notifyNow, DEBUG_LOG_NOTIFY_MS);
}

function add(kind: DebugLogKind, text: string): DebugLogEntry | null {
  if (!useAiDebugLog.getState().enabled) return null;
  const entry: DebugLogEntry = { id: nextId++, t: Date.now(), round: currentRound, kind, text };
  entries.push(entry);
  if (entries.length > DEBUG_LOG_CAP) entries = entries.slice(entries.length - DEBUG_LOG_CAP);
  changed();
  return entry;
}

/** Grows the running entry of a kind in place (a new object, so views see the change). */
function grow(running: DebugLogEntry | null, kind: "reply" | "reasoning", text: string): DebugLogEntry | null {
  if (!useAiDebugLog.getState().enabled) return running;
  const at = running ? entries.lastIndexOf(running) : -1;
  if (!running || at < 0) return add(kind, text);
  const next = { ...running, text: running.text + text };
  entries[at] = next;
  changed();
  return next;
}

/** The entries the agent loop and the conversation store write. */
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

export const aiDebugLog = {
  enabled: (): boolean => useAiDebugLog.getState().enabled,
  setEnabled(flag: boolean): void {
    useAiDebugLog.setState({ enabled: flag });
    version += 1;
    notifyNow();
  },
  user: (text: string): void => void add("user", text),
  round(index: number): void {
    if (!useAiDebugLog.getState().enabled) return;
    currentRound = index;
    replyEntry = null;
    reasoningEntry = null;
    add("round", `第 ${index + 1} 轮`);
  },
  appendReply(text: string): void {
    replyEntry = grow(replyEntry, "reply", text);
  },
  appendReasoning(text: string): void {
    reasoningEntry = grow(reasoningEntry, "reasoning", text);
  },
  toolCall: (name: string, args: string): void => void add("tool_call", `${name}(${args})`),
  toolResult: (name: string, ok: boolean, text: string): void => void add("tool_result", `${ok ? "✓" : "✗"} ${name} → ${text}`),
  usage(prompt: number, completion: number, cached: number): void {
    const percent = prompt > 0 ? Math.round((cached / prompt) * 100) : 0;
    add("usage", `输入 ${prompt}（缓存命中 ${cached}=${percent}%）· 输出 ${completion}`);
  },
  nudge: (text: string): void => void add("nudge", text),
  error: (text: string): void => void add("error", text),
  info: (text: string): void => void add("info", text),
  snapshot: (): readonly DebugLogEntry[] => entries,
  getVersion: (): number => version,
  clear(): void {
    entries = [];
    replyEntry = null;
    reasoningEntry = null;
    version += 1;
    notifyNow();
  },
  subscribe(listener: Listener): () => void {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};

/** Switches the debug log and answers its new state. */
export function toggleAiDebugLog(): boolean {
  const enabled = !aiDebugLog.enabled();
  aiDebugLog.setEnabled(enabled);
  return enabled;
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** An entry's time as the local time of day, "HH:MM:SS.mmm". */
export function debugLogTime(t: number): string {
  const d = new Date(t);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

/** The log as plain text, one line per entry. */
export function debugLogLines(list: readonly DebugLogEntry[]): string {
  return list
    .map((e) => {
      const round = e.kind === "user" || e.kind === "round" ? "" : ` #${e.round + 1}`;
      return `[${debugLogTime(e.t)}] ${debugLogKinds[e.kind].tag}${round} ${e.text}`;
    })
    .join("\n");
}
