// The tool-calling loop of one assistant turn: up to a budget of model rounds, each one streamed
// model call whose tool calls then run one after the other and are answered in the next round.
// The model call, the tools and the user's confirmation come in as options, so the loop holds no
// store and no network. Needs ./chatHistory (step texts) and ./debugLog.
import type { ChatMsg } from "./aiCommands";
import { stepSummary } from "./chatHistory";
import type { ToolStep } from "./conversationStore";
import { aiDebugLog, type LoopLog } from "./debugLog";
import type { ParsedToolCall, ToolResult } from "./tools";

export interface ModelReply {
  reply: string;
  calls: ParsedToolCall[];
}

export type ToolPermission = { ok: true } | { ok: false; error: string };

export interface AgentLoopOptions {
  /** One streamed model call. */
  callModel(messages: ChatMsg[], round: number): Promise<ModelReply>;
  /** Executes one call. */
  runTool(call: ParsedToolCall): Promise<ToolResult> | ToolResult;
  /** Whether this turn offers the tool. */
  allowTool?(name: string): ToolPermission;
  /** None, or the text that refuses the call. */
  guardCall?(call: ParsedToolCall): string | null | undefined;
  /** True when the call needs the user's confirmation. */
  isMajor(name: string): boolean;
  /** The user's answer: true confirmed, false skipped. */
  confirm(call: ParsedToolCall): Promise<boolean>;
  /** Reports a step of the round. */
  onStep(step: ToolStep): void;
  /** The round budget; 20 when not given. */
  maxRounds?: number;
  /** True ends the turn after this call. */
  stopAfter?(call: ParsedToolCall, result: ToolResult): boolean;
  /** Pause between two tool calls of one round, in ms; 0 when not given. */
  paceMs?: number;
  /** Where the loop writes its entries; the page's debug log when not given. */
  log?: LoopLog;
}

export const DEFAULT_MAX_ROUNDS = 20;
export const SKIPPED_TEXT = "用户已跳过该操作";

/** The reminder put before the model calls of every fifth round. */
export const systemReminder: ChatMsg = {
  role: "user",
  content:
    "<system-reminder>提醒（非新指令，遵循既有规则即可）：" +
    [
      "改动只有通过工具调用才会生效，不要在正文里叙述计划",
      "拿不准当前结构或编号时先调 get_tree 或 get_node，不要凭记忆",
      "需要用户在几个方案里选择时调 ask_user 并给出可点选的选项",
      "确实全部完成后再简短收尾",
    ].join("；") +
    "</system-reminder>",
};

/** The tool message of a call: the result as JSON text, fields without a value left out. */
export function toolMessage(callId: string, result: Partial<ToolResult>): ChatMsg {
  return { role: "tool", tool_call_id: callId, content: JSON.stringify(result) };
}

/** The assistant message that carries a reply and its calls back to the model. */
function assistantMessage(reply: string, calls: readonly ParsedToolCall[]): ChatMsg {
  const msg: ChatMsg = { role: "assistant", content: reply };
  if (calls.length > 0) {
    msg.tool_calls = calls.map((c) => ({
      id: c.id,
      type: "function",
      function: { name: c.name, arguments: c.argError !== undefined ? "{}" : JSON.stringify(c.args) },
    }));
  }
  return msg;
}

const RENAMABLE_ARGS = ["parent", "id", "new_parent"] as const;

/** The first of parent, id and new_parent that names an id renamed earlier in the round. */
function renamedArg(call: ParsedToolCall, renamed: ReadonlyMap<string, string>): [string, string] | null {
  for (const key of RENAMABLE_ARGS) {
    const v = call.args[key];
    if (typeof v === "string" && renamed.has(v)) return [v, renamed.get(v)!];
  }
  return null;
}

function pause(ms: number): Promise<void> {
  return ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : Promise.resolve();
}

/** Runs one turn on its own copy of the messages. */
export async function runAgentLoop(initial: readonly ChatMsg[], options: AgentLoopOptions): Promise<void> {
  const log = options.log ?? aiDebugLog;
  const budget = options.maxRounds ?? DEFAULT_MAX_ROUNDS;
  const paceMs = options.paceMs ?? 0;
  let limit = budget;
  const list: ChatMsg[] = [...initial];

  for (let r = 0; r < limit; r++) {
    log.round(r);
    if (r > 0 && r % 5 === 0) {
      list.push(systemReminder);
      log.info(`第 ${r} 轮：注入 system-reminder 回锚操作纪律`);
    }
    const { reply, calls } = await options.callModel([...list], r);
    list.push(assistantMessage(reply, calls));
    if (calls.length === 0) {
      log.info("模型未调用工具 → 回合结束，等待用户");
      return;
    }

    const renamed = new Map<string, string>();
    let answered = false;
    for (let i = 0; i < calls.length; i++) {
      const call = calls[i];
      const refuse = (summary: string, error: string) => {
        options.onStep({ id: call.id, tool: call.name, summary, status: "error", detail: error });
        log.toolResult(call.name, false, error);
        list.push(toolMessage(call.id, { ok: false, error }));
      };
      if (call.argError !== undefined) {
        refuse(`${call.name} 参数解析失败`, call.argError);
        continue;
      }
      const permission = options.allowTool?.(call.name) ?? { ok: true };
      if (!permission.ok) {
        refuse(`本轮没有 ${call.name}`, permission.error);
        continue;
      }
      const guarded = options.guardCall?.(call);
      if (typeof guarded === "string") {
        refuse(`${call.name} 未执行`, guarded);
        continue;
      }
      const stale = renamedArg(call, renamed);
      if (stale) {
        const [from, to] = stale;
        const text = `${from} 本轮已被重编号为 ${to}，此调用未执行；请改用 ${to}（对 ${to} 操作，或把子事件挂到 ${to} 下）。`;
        refuse(text, text);
        continue;
      }

      const summary = stepSummary(call);
      if (options.isMajor(call.name)) {
        options.onStep({ id: call.id, tool: call.name, summary, status: "awaiting-confirm" });
        const yes = await options.confirm(call);
        if (!yes) {
          options.onStep({ id: call.id, tool: call.name, summary, status: "skipped" });
          list.push(toolMessage(call.id, { ok: false, error: SKIPPED_TEXT }));
          if (i < calls.length - 1) await pause(paceMs);
          continue;
        }
      }
      options.onStep({ id: call.id, tool: call.name, summary, status: "running" });
      const result = await options.runTool(call);
      if (call.name === "ask_user" && result.ok) answered = true;
      if (result.renamed) renamed.set(result.renamed.from, result.renamed.to);
      log.toolResult(call.name, result.ok, result.summary || result.error || "");
      const step: ToolStep = { id: call.id, tool: call.name, summary: result.summary || summary, status: result.ok ? "done" : "error" };
      if (!result.ok && result.error !== undefined) step.detail = result.error;
      options.onStep(step);
      list.push(toolMessage(call.id, result));
      if (options.stopAfter?.(call, result)) {
        log.info(`${call.name} 已完成本回合的任务 → 回合结束，交回用户`);
        return;
      }
      if (i < calls.length - 1) await pause(paceMs);
    }
    if (answered) {
      limit = r + 1 + budget;
      log.info(`用户已回答 ask_user，重置轮次预算至 ${limit}`);
    }
  }
  log.info(`达到轮次上限 ${limit}，本次自主循环结束`);
}
