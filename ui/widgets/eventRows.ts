// The event table's rows: one per node with its kind label, failure data, reference count and the
// missing-value and shared flags; their sorting; a leaf's effective probability and the common value
// of a multi-selection. Needs the project model and the id order. Pure but for caches of the last
// answers: the rows of the last node map (after an edit that replaced records, only their rows are
// made again) and the last order of each key, so a table opened or re-sorted after an edit costs
// little, and opened again without an edit nothing.
import { naturalIdRanks } from "../analysis";
import { isProbLeaf, replacedIds, type NodeKind, type NodeMap, type ProbMode, type Project, type TreeNode } from "../document";
import { eventKindLabels, labelOf } from "./labels";

export interface EventRow {
  id: string;
  label: string;
  kind: NodeKind;
  kindLabel: string;
  /** Basic, undeveloped or conditional (house events are not leaves here). */
  isLeaf: boolean;
  prob?: number;
  rate?: number;
  probMode: ProbMode;
  /** How often gates list the node among their children, every occurrence counted. */
  refs: number;
  /** A leaf without the value of its mode. */
  missingProb: boolean;
  shared: boolean;
  houseState?: boolean;
}

export type EventSortKey = "id" | "label" | "kind" | "prob" | "refs";
export type SortDirection = "asc" | "desc";

const rowOfNode = new WeakMap<TreeNode, EventRow>();
/**
 * The last node map rows were made for (held weakly), its rows and each id's place among them.
 * Only the last: the maps that undo steps keep must not keep rows of their own.
 */
let last: { map: WeakRef<NodeMap>; rows: EventRow[]; places: Map<string, number> } | null = null;

/** The same children in the same order (so no reference count changes). */
function sameChildren(a: TreeNode, b: TreeNode): boolean {
  const x = a.children ?? [];
  const y = b.children ?? [];
  return x === y || (x.length === y.length && x.every((c, i) => c === y[i]));
}

/**
 * The rows of a map made from the last one by replacing records whose children stayed (a rename,
 * a value): the last rows with the replaced records' rows made again. Null where that does not hold.
 */
function rowsAfterReplacement(map: NodeMap): EventRow[] | null {
  const base = last?.map.deref();
  if (!last || !base) return null;
  const ids = replacedIds(base, map);
  if (ids === null || ids.some((id) => !sameChildren(base[id], map[id]))) return null;
  const rows = last.rows.slice();
  for (const id of ids) {
    const at = last.places.get(id);
    if (at === undefined) return null;
    rows[at] = rowFor(map[id], rows[at].refs);
  }
  return rows;
}

function rowFor(n: TreeNode, refs: number): EventRow {
  const kept = rowOfNode.get(n);
  if (kept && kept.refs === refs) return kept;
  const row = makeRow(n, refs);
  rowOfNode.set(n, row);
  return row;
}

/**
 * The rows of the project's nodes in node order (the same array while the node map is the same):
 * after an edit that replaced some records, only their rows are made again.
 */
export function eventRows(project: Project): EventRow[] {
  const map = project.tree.nodes;
  if (last && last.map.deref() === map) return last.rows;
  const replaced = rowsAfterReplacement(map);
  const rows = replaced ?? allRows(map);
  // A replacement keeps every id in its place.
  last = { map: new WeakRef(map), rows, places: replaced && last ? last.places : new Map(rows.map((r, i) => [r.id, i])) };
  return rows;
}

function allRows(map: NodeMap): EventRow[] {
  const nodes = Object.values(map);
  const refs = new Map<string, number>();
  for (const n of nodes) for (const c of n.children ?? []) refs.set(c, (refs.get(c) ?? 0) + 1);
  return nodes.map((n) => rowFor(n, refs.get(n.id) ?? 0));
}

function makeRow(n: TreeNode, count: number): EventRow {
  const isLeaf = isProbLeaf(n);
  const probMode: ProbMode = isLeaf && n.probMode === "rate" ? "rate" : "fixed";
  const row: EventRow = {
    id: n.id,
    label: n.label,
    kind: n.kind,
    kindLabel: labelOf(eventKindLabels, n.kind),
    isLeaf,
    probMode,
    refs: count,
    missingProb: isLeaf && (probMode === "rate" ? typeof n.rate !== "number" : typeof n.prob !== "number"),
    shared: count > 1,
  };
  if (isLeaf && typeof n.prob === "number") row.prob = n.prob;
  if (isLeaf && typeof n.rate === "number") row.rate = n.rate;
  if (n.kind === "house") row.houseState = n.state;
  return row;
}

const KIND_ORDER: readonly NodeKind[] = ["top", "intermediate", "basic", "undeveloped", "conditional", "house"];
const labelCollator = new Intl.Collator("zh-Hans-CN");

function kindRank(kind: string): number {
  const i = KIND_ORDER.indexOf(kind as NodeKind);
  return i < 0 ? KIND_ORDER.length : i;
}

/** The value of a row that its order by the key reads (besides the id, which breaks ties). */
function sortField(key: string, row: EventRow): unknown {
  switch (key) {
    case "label":
      return row.label;
    case "kind":
      return row.kind;
    case "refs":
      return row.refs;
    case "prob":
      return row.prob;
    default:
      return null;
  }
}

/** The last order made for each key and direction: the rows, their positions in order, the order. */
const lastOrder = new Map<string, { rows: readonly EventRow[]; positions: readonly number[]; sorted: EventRow[] }>();

/**
 * Whether two arrays of rows hold the same ids in the same places with the same values of the
 * order's key, so that they sort to the same positions.
 */
function sameOrderInput(a: readonly EventRow[], b: readonly EventRow[], key: string): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i] && (a[i].id !== b[i].id || !Object.is(sortField(key, a[i]), sortField(key, b[i])))) return false;
  }
  return true;
}

/**
 * A sorted copy; ties by id ascending in both directions, rows without a probability last. The
 * same answer again for the last rows of each key and direction (do not change it); rows that
 * differ from those only in what the order does not read (a name, when sorted by id) take their
 * positions without sorting.
 */
export function sortEventRows(rows: readonly EventRow[], key: string, direction: SortDirection): EventRow[] {
  const name = key + " " + direction;
  const last = lastOrder.get(name);
  if (last?.rows === rows) return last.sorted;
  let positions: readonly number[];
  if (last && sameOrderInput(last.rows, rows, key)) positions = last.positions;
  else {
    const at = new Map(rows.map((r, i) => [r, i]));
    positions = sortRows(rows, key, direction).map((r) => at.get(r) ?? 0);
  }
  const sorted = positions.map((i) => rows[i]);
  lastOrder.set(name, { rows, positions, sorted });
  return sorted;
}

function sortRows(rows: readonly EventRow[], key: string, direction: SortDirection): EventRow[] {
  const sign = direction === "desc" ? -1 : 1;
  const ranks = naturalIdRanks(rows.map((r) => r.id));
  const byId = (a: EventRow, b: EventRow) => (ranks.get(a.id) ?? 0) - (ranks.get(b.id) ?? 0);
  const compare = (a: EventRow, b: EventRow): number => {
    switch (key) {
      case "label":
        return sign * labelCollator.compare(a.label, b.label) || byId(a, b);
      case "kind":
        return sign * (kindRank(a.kind) - kindRank(b.kind)) || byId(a, b);
      case "refs":
        return sign * (a.refs - b.refs) || byId(a, b);
      case "prob": {
        const pa = a.prob;
        const pb = b.prob;
        if (pa === undefined || pb === undefined) {
          if (pa !== pb) return pa === undefined ? 1 : -1;
          return byId(a, b);
        }
        return sign * (pa - pb) || byId(a, b);
      }
      default:
        return sign * byId(a, b);
    }
  };
  return [...rows].sort(compare);
}

/** The probability a leaf enters the analysis with: 1 − e^(−λT) in rate mode, else the fixed value. */
export function effectiveProb(mode: ProbMode | undefined, prob: number | undefined | null, rate: number | undefined | null, taskTime: number | undefined | null): number | null {
  if (mode === "rate") {
    if (typeof rate !== "number" || typeof taskTime !== "number") return null;
    return -Math.expm1(-rate * taskTime);
  }
  return typeof prob === "number" ? prob : null;
}

export const MIXED = "mixed";

/** The getter's value shared by every id, "mixed" when they differ, null for no ids. */
export function commonValue<T>(ids: readonly string[], get: (id: string) => T): T | typeof MIXED | null {
  if (ids.length === 0) return null;
  const first = get(ids[0]);
  for (let i = 1; i < ids.length; i++) if (!Object.is(get(ids[i]), first)) return MIXED;
  return first;
}
