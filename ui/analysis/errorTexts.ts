// The Chinese texts of the engine's error records, shown where an analysis failed. Pure.

/** The text of a rejection that is not a list of error records. */
export const ENGINE_UNREACHABLE_TEXT = "计算失败（需在桌面端运行）";
export const UNKNOWN_ERROR_TEXT = "未知校验错误";

type ErrorRecord = Record<string, unknown>;

/** A field of the record as plain text. */
function field(e: ErrorRecord, key: string): string {
  const v = Object.hasOwn(e, key) ? e[key] : undefined;
  return v === undefined || v === null ? "" : String(v);
}

/** The engine's saturated count: a number of sets or states too large for 64 bits. */
const SATURATED_COUNT = "18446744073709551615";

/**
 * A count field as text. The engine writes counts as exact unsigned 64-bit integers and the
 * largest one, 18446744073709551615, for any count that large or larger; a JavaScript number
 * keeps only 53 bits, so a count beyond that is shown as approximate, never as an exact number.
 */
function countText(e: ErrorRecord, key: string): string {
  const v = Object.hasOwn(e, key) ? e[key] : undefined;
  return typeof v === "number" ? engineCountText(v) : field(e, key);
}

/** A count the engine wrote, as text: exact up to 2^53, approximate beyond, "≥…" when saturated. */
export function engineCountText(v: number): string {
  if (v >= Number(SATURATED_COUNT)) return `≥${SATURATED_COUNT}`;
  if (v > Number.MAX_SAFE_INTEGER) return `约 ${v.toExponential(6)}`;
  return String(v);
}

/** The Markov chain's state limit: a chain stops growing at this many states. */
const MAX_STATES = 4096;

/**
 * Whether a too_many_states record counts uniformization steps rather than states: the chain's
 * own limits give at most 4096 states (or the number of spare gates), while a chain stopped by
 * the step cap carries the number of steps its answer would need, always far above that.
 */
function isStepCount(e: ErrorRecord): boolean {
  const v = Object.hasOwn(e, "count") ? e.count : undefined;
  return typeof v === "number" && v > MAX_STATES;
}

const TEXTS: Record<string, (e: ErrorRecord) => string> = {
  empty_gate: (e) => `门 ${field(e, "id")} 无输入`,
  cycle: (e) => `存在环：${field(e, "at")}`,
  vote_k_out_of_range: (e) => `表决门 ${field(e, "id")} 的 k 越界`,
  inhibit_arity: (e) => `禁门 ${field(e, "id")} 必须恰好 2 个输入`,
  unknown_ref: (e) => `${field(e, "from")} 引用了不存在的 ${field(e, "to")}`,
  duplicate_id: (e) => `重复编号：${field(e, "id")}`,
  top_not_gate: () => "顶事件必须是门",
  prob_out_of_range: (e) => `事件 ${field(e, "id")} 概率非法（须为 0~1）`,
  missing_task_time: () => "存在失效率事件但未设任务时间 T，请先设置任务时间。",
  too_deep: (e) => `树嵌套过深（超过 ${field(e, "limit")} 层）`,
  too_many_cut_sets: (e) => `最小割集过多（${countText(e, "count")} 个），无法枚举，请拆分或简化模型`,
  too_many_states: (e) =>
    isStepCount(e)
      ? `动态求解所需步数过多（${countText(e, "count")} 步），Markov 求解超上限，请缩短任务时间或改用蒙特卡罗求解`
      : `动态状态数过多（${countText(e, "count")} 个），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件`,
  spare_arity: (e) => `备件门 ${field(e, "id")} 至少需要 1 个主件 + 1 个备件`,
  dormancy_out_of_range: (e) => `事件 ${field(e, "id")} 休眠因子 α 非法（须为 0~1）`,
  seq_arity: (e) => `顺序门 ${field(e, "id")} 至少需要 2 个输入`,
  fdep_arity: (e) => `功能依赖门 ${field(e, "id")} 需要 1 个触发 + 至少 1 个从属`,
  spare_input_not_basic: (e) =>
    `备件门 ${field(e, "gate")} 的输入 ${field(e, "input")} 不是基本事件（是门或屋形事件）；SPARE 的主/备件只能是基本事件`,
};

function textOf(e: unknown): string {
  if (typeof e !== "object" || e === null) return UNKNOWN_ERROR_TEXT;
  const rec = e as ErrorRecord;
  const kind = Object.hasOwn(rec, "kind") ? rec.kind : undefined;
  if (typeof kind !== "string" || !Object.hasOwn(TEXTS, kind)) return UNKNOWN_ERROR_TEXT;
  return TEXTS[kind](rec);
}

/** One text per error record of a rejected analysis command, in order. */
export function engineErrorTexts(error: unknown): string[] {
  if (!Array.isArray(error)) return [ENGINE_UNREACHABLE_TEXT];
  return error.map(textOf);
}
