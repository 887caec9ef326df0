// Small summaries of an analysis result: a constant top event, sets per order, the importance
// table, and how the result holds its minimal sets (listed, too many to list, or not solved by the
// run's method) with the texts that stand where a list is not. Needs ../document, ./engineTypes,
// ./errorTexts and ./idFormat. Pure.
import { hasDynamicGates, type Project } from "../document";
import type { AnalyzeResult, ImportanceRow } from "./engineTypes";
import { engineCountText } from "./errorTexts";
import { compareIds } from "./idFormat";

/**
 * Whether the result is a Monte Carlo run of a static tree: it sampled the top event only and
 * solved neither the minimal cut sets nor the path sets nor the importance measures. A result
 * without probabilities tells nothing of its method, so the project's method decides then.
 */
export function isSampledStatic(project: Project, result: AnalyzeResult): boolean {
  if (hasDynamicGates(project)) return false;
  const q = result.quantitative;
  if (q) return q.top_probability_std_error !== null && q.top_probability_std_error !== undefined;
  return project.solveMethod === "monte_carlo";
}

/** How a result holds one kind of minimal sets. */
export type SetListing =
  | { kind: "listed"; sets: string[][] }
  /** Too many to list: none listed, `count` of them. */
  | { kind: "unlisted"; count: number }
  /** The run's method does not solve them: a Monte Carlo run, or static cut sets of a dynamic tree. */
  | { kind: "not_solved"; by: "monte_carlo" | "dynamic" };

/** The minimal cut sets: listed for a static tree solved exactly. */
export function cutSetListing(project: Project, result: AnalyzeResult): SetListing {
  if (hasDynamicGates(project)) return { kind: "not_solved", by: "dynamic" };
  if (isSampledStatic(project, result)) return { kind: "not_solved", by: "monte_carlo" };
  return { kind: "listed", sets: result.min_cut_sets };
}

/** The minimal path sets: listed, or counted when too many, except after a static Monte Carlo run. */
export function pathSetListing(project: Project, result: AnalyzeResult): SetListing {
  if (isSampledStatic(project, result)) return { kind: "not_solved", by: "monte_carlo" };
  const counted = result.min_path_sets_counted;
  if (typeof counted === "number" && result.min_path_sets.length === 0) return { kind: "unlisted", count: counted };
  return { kind: "listed", sets: result.min_path_sets };
}

/** What stands where the list of `title` ("最小割集", "最小径集") would, or null for a listed one. */
export function setListingNote(title: string, listing: SetListing): string | null {
  switch (listing.kind) {
    case "listed":
      return null;
    case "unlisted":
      return `${title}过多（${engineCountText(listing.count)} 个），未列出`;
    case "not_solved":
      return listing.by === "monte_carlo" ? `本次以蒙特卡洛采样估计顶事件概率，未求解${title}` : `本事故树含动态门，不求静态${title}，以最小割序代之`;
  }
}

/** "const_false" when no cut set exists, "const_true" when an empty one does, else null. */
export function constantTopKind(result: AnalyzeResult): "const_false" | "const_true" | null {
  if (result.min_cut_sets.length === 0) return "const_false";
  if (result.min_cut_sets.some((s) => s.length === 0)) return "const_true";
  return null;
}

export interface OrderCount {
  order: number;
  count: number;
}

/** How many sets have each size, by ascending size. */
export function orderCounts(sets: readonly (readonly string[])[]): OrderCount[] {
  const counts = new Map<number, number>();
  for (const s of sets) counts.set(s.length, (counts.get(s.length) ?? 0) + 1);
  return [...counts.entries()].sort((a, b) => a[0] - b[0]).map(([order, count]) => ({ order, count }));
}

export interface ImportanceSummaryRow {
  event: string;
  structural?: number;
  birnbaum?: number;
  fussellVesely?: number;
  raw?: number;
  rrw?: number;
}

export type ImportanceMeasure = "structural" | "birnbaum" | "fussellVesely" | "raw" | "rrw";

/** One row per event with every measure the result gives for it, in order of first appearance. */
export function importanceRows(result: AnalyzeResult): ImportanceSummaryRow[] {
  const rows = new Map<string, ImportanceSummaryRow>();
  const add = (list: readonly ImportanceRow[] | undefined | null, key: ImportanceMeasure) => {
    for (const { event, value } of list ?? []) {
      let row = rows.get(event);
      if (!row) {
        row = { event };
        rows.set(event, row);
      }
      row[key] = value;
    }
  };
  add(result.structural_importance, "structural");
  const q = result.quantitative;
  if (q) {
    add(q.birnbaum, "birnbaum");
    add(q.fussell_vesely, "fussellVesely");
    add(q.raw, "raw");
    add(q.rrw, "rrw");
  }
  return [...rows.values()];
}

/** A sorted copy: "asc" ascending, anything else descending; a missing measure counts as −∞. */
export function sortImportanceRows(
  rows: readonly ImportanceSummaryRow[],
  key: "event" | ImportanceMeasure,
  direction: string,
): ImportanceSummaryRow[] {
  const sign = direction === "asc" ? 1 : -1;
  if (key === "event") return [...rows].sort((a, b) => sign * compareIds(a.event, b.event));
  return [...rows].sort((a, b) => {
    const x = a[key];
    const y = b[key];
    if (x === undefined && y === undefined) return 0;
    if (x === undefined) return -sign;
    if (y === undefined) return sign;
    return x === y ? 0 : sign * (x < y ? -1 : 1);
  });
}
