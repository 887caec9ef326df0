// Small summaries of an analysis result: a constant top event, sets per order and the importance
// table. Needs ./engineTypes and ./idFormat. Pure.
import type { AnalyzeResult, ImportanceRow } from "./engineTypes";
import { compareIds } from "./idFormat";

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
