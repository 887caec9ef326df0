// The texts and row models of the result views: counts, time-to-failure texts, the layout flag,
// set rows with their search, sort and tab-separated copy, node probability rows and importance
// cells. Needs ../document, ../analysis and the store's trial limit. Pure.
import { hasDynamicGates, type NodeKind, type Project } from "../document";
import { compareIds, exactProbText, isSampledStatic, orderCounts, type AnalyzeResult, type Mttf } from "../analysis";
import { MAX_MC_TRIALS } from "../store";
import { rowText, sortedPositions, textMatches } from "./setSearch";

/** A count digit-grouped as the page's locale writes it (12345 → "12,345"). */
export function countText(n: number): string {
  return n.toLocaleString("zh-CN");
}

/** A value rounded to 4 significant digits as the shortest number text (12345.6 → "12350"). */
export function fourDigits(value: number): string {
  if (!Number.isFinite(value)) return String(value);
  return String(Number(value.toPrecision(4)));
}

/** The time to failure as a short text: "—" when absent or not applicable, "∞", or 4 digits. */
export function mttfText(mttf: Mttf | null | undefined): string {
  if (!mttf || mttf.kind === "not_applicable") return "—";
  if (mttf.kind === "infinite") return "∞";
  return fourDigits(mttf.value);
}

/**
 * Whether a result is laid out as dynamic: the project has a dynamic gate, or the result is a Monte
 * Carlo run of a static tree (an estimate with a standard error, or a run without probabilities),
 * which solves no cut sets to lay out as a static result.
 */
export function isDynamicLayout(project: Project, result: AnalyzeResult | null | undefined): boolean {
  if (hasDynamicGates(project)) return true;
  return !!result && isSampledStatic(project, result);
}

/** The engine's Monte Carlo trial count when the project sets none. */
export const DEFAULT_MC_TRIALS = 200000;

/** The Monte Carlo trial count in force: the project's, else the engine's default. */
export function trialsOf(project: Project): number {
  return project.mcTrials ?? DEFAULT_MC_TRIALS;
}

/**
 * A typed trial count as the engine takes it: an integer from 1 to 2^32 − 1 (fractions floored,
 * larger values clamped); null for no number.
 */
export function clampTrials(n: number | null): number | null {
  if (n === null || !Number.isFinite(n)) return null;
  return Math.min(MAX_MC_TRIALS, Math.max(1, Math.floor(n)));
}

/** "1 阶 ×2，2 阶 ×3" for the sets' sizes. */
export function orderSummary(sets: readonly (readonly string[])[]): string {
  return orderCounts(sets)
    .map((c) => `${c.order} 阶 ×${c.count}`)
    .join("，");
}

/** One row of a cut or path set table. */
export interface SetRow {
  set: string[];
  prob?: number;
}

/** The sets paired with their probabilities: by probability, highest first, or by size; ties keep the order given. */
export function setRows(sets: readonly string[][], probs?: readonly number[] | null): SetRow[] {
  const rows: SetRow[] = sets.map((set, i) => (probs ? { set, prob: probs[i] } : { set }));
  if (probs) return rows.sort((a, b) => (b.prob ?? 0) - (a.prob ?? 0));
  return rows.sort((a, b) => a.set.length - b.set.length);
}

export type SetSortKey = "prob" | "order";
export interface SetSort {
  key: SetSortKey;
  dir: "asc" | "desc";
}

export const initialSetSort = (hasProb: boolean): SetSort => (hasProb ? { key: "prob", dir: "desc" } : { key: "order", dir: "asc" });

/** The sort after a click on a column head: the active column flips, another starts in its own direction. */
export function nextSetSort(sort: SetSort, key: SetSortKey): SetSort {
  if (sort.key === key) return { key, dir: sort.dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "prob" ? "desc" : "asc" };
}

/** The rows sorted by the column and direction; stable on ties. */
export function sortSets(rows: readonly SetRow[], sort: SetSort): SetRow[] {
  return sortedPositions(rows, sort).map((i) => rows[i]);
}

/** The rows (in their order) with an id holding the trimmed search text, any case. */
export function searchSets(rows: readonly SetRow[], search: string): SetRow[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return rows as SetRow[];
  return rows.filter((r) => textMatches(rowText(r), needle));
}

/** The rows kept by a search, sorted (filtering a stably sorted list keeps its order). */
export function filterSortSets(rows: readonly SetRow[], search: string, sort: SetSort): SetRow[] {
  return searchSets(sortSets(rows, sort), search);
}

/** The rows as tab-separated text: a header, then position, ids, size and, with probabilities, the exact value. */
export function setsTsv(rows: readonly SetRow[], hasProb: boolean): string {
  const head = hasProb ? ["#", "割集", "阶", "概率"] : ["#", "集合", "阶"];
  const lines = [head.join("\t")];
  rows.forEach((r, i) => {
    const cells = [String(i + 1), [...r.set].sort(compareIds).join(","), String(r.set.length)];
    if (hasProb) cells.push(r.prob === undefined ? "" : exactProbText(r.prob));
    lines.push(cells.join("\t"));
  });
  return lines.join("\n");
}


/** The type pill of a node in the node probability table. */
export function nodeKindPill(kind: NodeKind | undefined): string {
  switch (kind) {
    case "top":
      return "顶";
    case "intermediate":
      return "中间";
    case "basic":
      return "基本";
    case "undeveloped":
      return "未展开";
    default:
      return "";
  }
}

export interface NodeProbRow {
  id: string;
  label: string;
  kind: NodeKind | undefined;
  prob: number;
}

/** Node probabilities without the conditional events, by probability in the given direction. */
export function nodeProbRows(project: Project, result: AnalyzeResult, dir: "asc" | "desc"): NodeProbRow[] {
  const nodes = project.tree.nodes;
  const rows: NodeProbRow[] = [];
  for (const { node_id, prob } of result.node_probabilities) {
    const node = Object.hasOwn(nodes, node_id) ? nodes[node_id] : undefined;
    if (node?.kind === "conditional") continue;
    rows.push({ id: node_id, label: node ? node.label : node_id, kind: node?.kind, prob });
  }
  const sign = dir === "asc" ? 1 : -1;
  return rows.sort((a, b) => sign * (a.prob - b.prob));
}

/** The bar share of a node against the top, at most the whole bar: empty (null) when the top probability is 0 or absent. */
export function topShare(prob: number, top: number | null | undefined): number | null {
  if (top === null || top === undefined || top === 0) return null;
  return Math.min(1, prob / top);
}

/**
 * The node's probability as a percentage of the top's, uncapped (an event under an AND gate is
 * more likely than the top): whole percent from 10 %, one decimal from 1 %, two below, "<0.01%"
 * for less; empty when the top probability is 0 or absent.
 */
export function topShareText(prob: number, top: number | null | undefined): string {
  if (top === null || top === undefined || top === 0) return "";
  const percent = (prob / top) * 100;
  if (percent === 0) return "0%";
  if (percent < 0.01) return "<0.01%";
  const decimals = percent >= 10 ? 0 : percent >= 1 ? 1 : 2;
  return percent.toFixed(decimals) + "%";
}

/** An importance measure with 3 significant digits ("0.000123", "1.50e-7"), "—" when absent. */
export function importanceCell(value: number | undefined): string {
  return value === undefined ? "—" : value.toPrecision(3);
}
