// One model round of an assistant turn: one streamed `ai_chat` call whose text and reasoning reach
// the round's assistant message at most every 64 ms (every 250 ms once they are long), whose tool
// calls are parsed and given ids, and whose failures become the message's text (after the answer
// text that arrived before the failure, which stays shown). An answer with unreadable parts ends with a note saying so. A
// round of a run that has stopped being current writes nothing more that is shown and settles at
// once, even when the answer never sends its end. An answer that broke off (a failure after some
// text, or a stop while it streamed) is marked so, with how much of it had arrived, so that later
// turns send it bounded. Needs ./aiCommands, ./tools (parsing) and ./debugLog.
import { aiChat, type AiEvent, type ChatMsg, type Source, type ToolCall } from "./aiCommands";
import type { ModelReply } from "./agentLoop";
import type { AssistantMessage } from "./conversationStore";
import { aiDebugLog, type LoopLog } from "./debugLog";
import { parseToolCall, type ParsedToolCall } from "./tools";

export const WRITE_INTERVAL_MS = 64;
/**
 * Past this many characters (answer and reasoning) a reply is shown as plain text in pieces and
 * its writes come at most every LONG_WRITE_INTERVAL_MS: each write makes the page lay out and paint the panel anew, and
 * a reply this long is not read as it streams, so a flood leaves the page most of its time.
 */
export const LONG_REPLY_FROM = 16 * 1024;
export const LONG_WRITE_INTERVAL_MS = 250;
export const FAILED_PREFIX = "**请求失败**：";
export const TRUNCATED_LOG = "本轮输出撞 max_tokens 被截断（finish_reason=length），内容可能不完整";
export const TRUNCATED_NOTE = "\n\n> ⚠️ 输出过长被截断，内容可能不完整。可回复「继续」让我接着写。";
export const droppedLog = (n: number): string => `本轮有 ${n} 个数据帧无法解析，已跳过，内容可能不完整`;
export const droppedNote = (n: number): string => `\n\n> ⚠️ 有 ${n} 段回复数据无法解析，已跳过，回答可能不完整。`;
/** How the history text of an answer that the user stopped while it streamed ends. */
export const STOPPED_HISTORY_NOTE = "（用户已停止，这段回答没有写完）";

/** The run of a turn as one model round sees it. */
export interface ModelRun {
  docId: string;
  /** The run's number. */
  seq: number;
  /** True while this run is its document's latest. */
  isCurrent(): boolean;
  /** Settles when the run stops being current (stop, or a newer run). */
  stopped: Promise<void>;
  provider: string;
  model: string;
  baseUrl: string;
  /** The key typed in this run of the program; null lets the native side use the stored one. */
  key: string | null;
  thinking: boolean;
  tools: readonly unknown[];
  toolChoice?: string;
  search: boolean;
  /** Appends the round's assistant message. */
  openRound(sources: Source[] | undefined): void;
  /** Changes the round's assistant message; nothing when it is no longer in the conversation. */
  writeRound(edit: (m: AssistantMessage) => AssistantMessage): void;
}

export type ChatCall = typeof aiChat;

const EMPTY: ModelReply = { reply: "", calls: [] };

/** The calls parsed, each without an id or with an id already used in the reply given a made-up one. */
export function parseReplyCalls(calls: readonly ToolCall[], seq: number, round: number): ParsedToolCall[] {
  const seen = new Set<string>();
  return calls.map((c, index) => {
    const parsed = parseToolCall(c);
    if (!parsed.id || seen.has(parsed.id)) parsed.id = `tc_${seq}_${round}_${index}`;
    seen.add(parsed.id);
    return parsed;
  });
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The model call of a run's loop; `chat` and `log` are replaced in tests. */
export function makeCallModel(run: ModelRun, chat: ChatCall = aiChat, log: LoopLog = aiDebugLog): (messages: ChatMsg[], round: number) => Promise<ModelReply> {
  let turnSources: Source[] | undefined;
  return (messages, round) => {
    if (!run.isCurrent()) return Promise.resolve(EMPTY);
    run.openRound(turnSources);
    return new Promise<ModelReply>((resolve) => {
      let reply = "";
      let reasoning: string | null = null;
      let dirty = false;
      let timer: ReturnType<typeof setTimeout> | null = null;
      let settled = false;
      let failing = false; // an error event came: its failure text is about to be written
      const collected: ToolCall[] = [];

      const write = () => {
        timer = null;
        if (!dirty || !run.isCurrent()) return;
        dirty = false;
        const text = reply;
        const thought = reasoning;
        run.writeRound((m) => (thought === null ? { ...m, content: text } : { ...m, content: text, reasoning: thought }));
      };
      const schedule = () => {
        dirty = true;
        const long = reply.length + (reasoning?.length ?? 0) > LONG_REPLY_FROM;
        if (timer === null) timer = setTimeout(write, long ? LONG_WRITE_INTERVAL_MS : WRITE_INTERVAL_MS);
      };
      const cancelWrite = () => {
        if (timer !== null) clearTimeout(timer);
        timer = null;
      };
      const settle = (value: ModelReply) => {
        if (settled) return;
        settled = true;
        resolve(value);
      };
      const failRound = (message: string, kept = "") => {
        const failure = FAILED_PREFIX + message;
        run.writeRound((m) => (kept ? { ...m, content: `${kept}\n\n${failure}`, brokenOff: { received: kept.length, ending: failure } } : { ...m, content: failure }));
      };
      const finish = (finishReason: string | null, dropped = 0) => {
        cancelWrite();
        dirty = true;
        write();
        if (finishReason === "length") {
          log.error(TRUNCATED_LOG);
          run.writeRound((m) => ({ ...m, content: m.content + TRUNCATED_NOTE }));
        }
        if (dropped > 0) {
          log.error(droppedLog(dropped));
          run.writeRound((m) => ({ ...m, content: m.content + droppedNote(dropped) }));
        }
        settle({ reply, calls: parseReplyCalls(collected, run.seq, round) });
      };

      // A stopped run's round settles at once: the answer may never send its end. What it shows
      // stays as it is; later turns send it as cut off.
      void run.stopped.then(() => {
        cancelWrite();
        if (!settled) run.writeRound((m) => (m.content.trim() === "" ? m : { ...m, brokenOff: { received: m.content.length, ending: STOPPED_HISTORY_NOTE } }));
        settle(EMPTY);
      });

      const onEvent = (e: AiEvent) => {
        if (settled || failing) return;
        if (!run.isCurrent()) {
          if (e.kind === "done" || e.kind === "error") {
            cancelWrite();
            settle(EMPTY);
          }
          return;
        }
        switch (e.kind) {
          case "delta":
            reply += e.text;
            log.appendReply(e.text);
            schedule();
            break;
          case "reasoning":
            reasoning = (reasoning ?? "") + e.text;
            log.appendReasoning(e.text);
            schedule();
            break;
          case "tool_calls":
            for (const c of e.calls) {
              collected.push(c);
              log.toolCall(c.name, c.arguments);
            }
            break;
          case "usage":
            log.usage(e.prompt, e.completion, e.cached);
            break;
          case "sources": {
            const sources = e.sources;
            turnSources = sources;
            run.writeRound((m) => ({ ...m, sources }));
            break;
          }
          case "error": {
            cancelWrite();
            log.error(e.message);
            // What arrived before the failure stays readable above it. It is shown first; the
            // failure under it follows in a task of its own, so the end of a long answer and the
            // failure's Markdown are not laid out and painted in one go.
            failing = true;
            dirty = true;
            write();
            const message = e.message;
            setTimeout(() => {
              if (settled) return;
              failRound(message, reply);
              settle({ reply, calls: [] });
            }, 0);
            break;
          }
          case "done":
            finish(e.finish_reason, e.dropped ?? 0);
            break;
        }
      };

      let pending: Promise<unknown>;
      try {
        pending = chat(run.docId, run.provider, run.model, run.baseUrl, messages, run.key, run.thinking, false, onEvent, [...run.tools], run.toolChoice ?? null, run.search);
      } catch (e) {
        pending = Promise.reject(e);
      }
      pending.then(
        // A call that ended without its "done" still ends the round with what arrived.
        () => {
          if (settled || failing) return;
          if (run.isCurrent()) finish(null);
          else settle(EMPTY);
        },
        (e: unknown) => {
          const text = errorText(e);
          log.error(text);
          if (settled || failing) return;
          if (run.isCurrent()) {
            cancelWrite();
            failRound(text, reply);
          }
          settle(EMPTY);
        },
      );
    });
  };
}
