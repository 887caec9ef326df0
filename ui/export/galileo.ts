// The Galileo dynamic-fault-tree text (".dft") of a project: one toplevel line, one line per gate
// and one per basic or house event. Gates are written as the engine analyses them (a conditioned
// gate as its base gate and the AND with the condition), so the file describes the analysed model.
// Pure; never throws: every reason the tree cannot be written becomes one error text.
import { isGateNode, isSpareStandby, reachableIds, triggerOf } from "../document";
import type { Project, TreeNode } from "../document";
import { toEngineGates } from "../analysis";

export type GalileoResult = { ok: true; text: string } | { ok: false; errors: string[] };

/** Shortest decimal text that reads back to the same double: 0.000001, 0.25, 12, 1e-7, 1e+21. */
export function shortestNumber(x: number): string {
  return String(x);
}

/** Characters that would end or break a quoted Galileo name. */
const BAD_ID = /["\\\u0000-\u001f\u007f]/;

function quoted(id: string): string {
  return `"${id}"`;
}

/** The error of a number that cannot be written as a Galileo number, or null. */
function badNumber(id: string, what: string, x: number): string | null {
  return Number.isFinite(x) ? null : `${id}: ${what}不是有限数值，无法导出`;
}

function gateLine(id: string, type: string, k: number | undefined, inputs: readonly string[]): string {
  const quotedInputs = inputs.map(quoted).join(" ");
  switch (type) {
    case "spare":
      return `${quoted(id)} wsp ${quotedInputs};`;
    case "vote":
      return `${quoted(id)} ${k ?? 1}of${inputs.length} ${quotedInputs};`;
    case "inhibit":
      return `${quoted(id)} and ${quotedInputs};`;
    default:
      return `${quoted(id)} ${type} ${quotedInputs};`;
  }
}

function gateLines(project: Project, node: TreeNode, taken: Set<string>, errors: string[]): string[] {
  const k = node.gate?.type === "vote" ? node.gate.k : undefined;
  if (k !== undefined && !(Number.isInteger(k) && k >= 1)) {
    errors.push(`${node.id}: 表决门 k 须为正整数，无法导出`);
    return [];
  }
  if (node.gate?.type === "fdep" && triggerOf(node) === undefined) {
    errors.push(`${node.id}: FDEP 未设触发事件，无法导出`);
    return [];
  }
  const missing = (node.children ?? []).filter((c) => !Object.hasOwn(project.tree.nodes, c));
  if (missing.length > 0) {
    // A name that no line defines leaves the file unreadable; the engine refuses it the same way.
    errors.push(...missing.map((c) => `${node.id}: 引用了不存在的 ${JSON.stringify(c)}，无法导出`));
    return [];
  }
  return toEngineGates(node, taken).map((g) => gateLine(g.id, g.gate.type, k, g.inputs));
}

function eventLine(project: Project, node: TreeNode, errors: string[]): string | null {
  const id = node.id;
  if (node.kind === "house") return `${quoted(id)} prob=${node.state ? 1 : 0};`;
  const rateMode = node.probMode === "rate";
  const standby = isSpareStandby(project, id);
  if (standby && !rateMode) {
    errors.push(`${id}: SPARE 备件需用失效率 λ 模式(动态门要指数分布)`);
    return null;
  }
  if (rateMode && node.rate !== undefined && node.rate !== null) {
    const dorm = node.dormancy ?? 0;
    const bad = badNumber(id, "失效率", node.rate) ?? (standby ? badNumber(id, "休眠因子", dorm) : null);
    if (bad) {
      errors.push(bad);
      return null;
    }
    return `${quoted(id)} lambda=${shortestNumber(node.rate)}${standby ? ` dorm=${shortestNumber(dorm)}` : ""};`;
  }
  if (!rateMode && node.prob !== undefined && node.prob !== null) {
    const bad = badNumber(id, "概率", node.prob);
    if (bad) {
      errors.push(bad);
      return null;
    }
    return `${quoted(id)} prob=${shortestNumber(node.prob)};`;
  }
  errors.push(`${id}: 事件缺概率(需 prob 或 λ)`);
  return null;
}

/** The Galileo text of the project's reachable nodes, or every reason it cannot be written. */
export function galileoText(project: Project): GalileoResult {
  const top = project.tree.topEventId;
  if (!top || !Object.hasOwn(project.tree.nodes, top)) return { ok: false, errors: ["空树:无顶事件,无法导出"] };
  const reachable = reachableIds(project);
  // Generated gate ids never take a node's id; all gates are visited so they match the engine's.
  const taken = new Set(Object.keys(project.tree.nodes));
  const errors: string[] = [];
  const gates: string[] = [];
  const events: string[] = [];
  for (const node of Object.values(project.tree.nodes)) {
    if (!reachable.has(node.id)) {
      if (isGateNode(node)) toEngineGates(node, taken);
      continue;
    }
    if (node.id === "" || BAD_ID.test(node.id)) {
      errors.push(`${JSON.stringify(node.id)}: 编号含引号、反斜杠或控制字符，无法导出`);
      continue;
    }
    if (isGateNode(node)) gates.push(...gateLines(project, node, taken, errors));
    else {
      const line = eventLine(project, node, errors);
      if (line !== null) events.push(line);
    }
  }
  if (errors.length > 0) return { ok: false, errors };
  return { ok: true, text: [`toplevel ${quoted(top)};`, ...gates, ...events].join("\n") + "\n" };
}
