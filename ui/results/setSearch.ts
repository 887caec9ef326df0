// Search of a set table's rows by event id, fast enough for every keystroke in a table of 100000
// sets: each row's ids are lower-cased and joined into one text once per list of rows, built in
// short slices between the page's other work from when the table is shown, so neither showing the
// table nor the first keystroke waits for all of it; the hits of the latest texts are kept, so
// typing on scans only the hits so far and deleting answers at once. Needs ./resultTexts' row type.
import type { SetRow, SetSort } from "./resultTexts";

// Ids never hold a line break, and a typed search never does: a text without it is found in the
// joined text exactly when one id holds it.
const SEPARATOR = "\n";
const SLICE_MS = 6;

/** A row's ids lower-cased and joined. */
export function rowText(row: SetRow): string {
  return row.set.join(SEPARATOR).toLowerCase();
}

/** Whether a row's joined text has an id holding the lower-cased needle. */
export function textMatches(text: string, needle: string): boolean {
  if (!needle.includes(SEPARATOR)) return text.includes(needle);
  return text.split(SEPARATOR).some((id) => id.includes(needle));
}

/** The texts of a list of rows, `texts[i]` of `rows[i]`, filled up to `built`. */
export interface SetSearchIndex {
  readonly rows: readonly SetRow[];
  readonly texts: string[];
  built: number;
}

const indexes = new WeakMap<readonly SetRow[], SetSearchIndex>();

/** The index of the rows, kept as long as the list of rows lives; maybe not yet fully built. */
export function searchIndexOf(rows: readonly SetRow[]): SetSearchIndex {
  let index = indexes.get(rows);
  if (!index) {
    index = { rows, texts: new Array<string>(rows.length), built: 0 };
    indexes.set(rows, index);
  }
  return index;
}

/** Builds on until the deadline (performance.now() milliseconds) or the end; answers whether it is whole. */
function buildUntil(index: SetSearchIndex, deadline: number): boolean {
  const { rows, texts } = index;
  while (index.built < rows.length) {
    const end = Math.min(rows.length, index.built + 256);
    for (let i = index.built; i < end; i++) texts[i] = rowText(rows[i]);
    index.built = end;
    if (performance.now() >= deadline) break;
  }
  return index.built === rows.length;
}

/**
 * Builds the rows' index in slices of a few milliseconds, each in its own task, so the page stays
 * responsive; answers a function that stops the building (what is built is kept).
 */
export function prepareSetSearch(rows: readonly SetRow[]): () => void {
  const index = searchIndexOf(rows);
  let timer: ReturnType<typeof setTimeout> | null = null;
  const slice = () => {
    timer = buildUntil(index, performance.now() + SLICE_MS) ? null : setTimeout(slice, 0);
  };
  if (index.built < rows.length) timer = setTimeout(slice, 0);
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/**
 * The positions in `rows` of the rows in the order of the sort (a stable sort: ties keep the
 * rows' order), as sortSets orders the rows themselves.
 */
export function sortedPositions(rows: readonly SetRow[], sort: SetSort): number[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  const value = sort.key === "prob" ? (r: SetRow) => r.prob ?? 0 : (r: SetRow) => r.set.length;
  const keys = rows.map(value);
  return Array.from(keys.keys()).sort((a, b) => sign * (keys[a] - keys[b]));
}

const CACHED_SEARCHES = 16;

/** Searches over one order of a list of rows, with the hits of the latest texts kept. */
export interface SetSearcher {
  readonly index: SetSearchIndex;
  /** The positions searched, in order (null: the rows' own order). */
  readonly order: Int32Array | null;
  readonly hits: Map<string, Int32Array>;
}

export function setSearcher(rows: readonly SetRow[], order: readonly number[] | null): SetSearcher {
  return { index: searchIndexOf(rows), order: order ? Int32Array.from(order) : null, hits: new Map() };
}

/**
 * The positions in the rows (in the searcher's order) of the rows with an id holding the trimmed
 * search text, in any case; null for an empty text (every row). A text seen lately answers at once;
 * one that holds a text seen lately scans only that text's hits (typing on narrows). Finishes the
 * index first if it is not yet whole.
 */
export function searchPositions(searcher: SetSearcher, search: string): Int32Array | null {
  const needle = search.trim().toLowerCase();
  if (needle === "") return null;
  const { index, order, hits } = searcher;
  const cached = hits.get(needle);
  if (cached) return cached;
  buildUntil(index, Infinity);
  let from: Int32Array | null = order;
  for (const [text, found] of hits) if (needle.includes(text) && (from === order || found.length < from!.length)) from = found;
  const n = from ? from.length : index.texts.length;
  const out = new Int32Array(n);
  let count = 0;
  const { texts } = index;
  if (!needle.includes(SEPARATOR)) {
    for (let k = 0; k < n; k++) {
      const i = from ? from[k] : k;
      if (texts[i].includes(needle)) out[count++] = i;
    }
  } else {
    for (let k = 0; k < n; k++) {
      const i = from ? from[k] : k;
      if (textMatches(texts[i], needle)) out[count++] = i;
    }
  }
  const found = out.slice(0, count);
  if (hits.size >= CACHED_SEARCHES) hits.delete(hits.keys().next().value!);
  hits.set(needle, found);
  return found;
}
