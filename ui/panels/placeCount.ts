// How many places of the main tree draw a node, in the standard arrangement of the full tree
// without transfer breaks: a node drawn in more than one place is shared. Needs the layout. Pure
// but for the last count kept while edits change labels alone, and the layout memo through which
// a structural edit lays out only the subtrees it changed: the counts are then moved on by the
// places that left and entered rather than counted again.
import { labelBlind, type Project } from "../document";
import { createLayoutMemo, mainTreeLayout, type LayoutInstance } from "../picture";
import { movedCounts } from "../picture/layeredMap";
import { placeChange } from "../picture/subtreeLayout";

const memo = createLayoutMemo();

/** The places last counted and their counts. */
let last: { places: readonly LayoutInstance[]; counts: ReadonlyMap<string, number> } | null = null;

/** Node id → number of places drawn in the main tree; typing a name counts nothing again. */
export const placeCounts = labelBlind((project: Project): ReadonlyMap<string, number> => {
  const places = mainTreeLayout(project, "full", "standard", undefined, undefined, memo).instances;
  const change = last === null ? null : placeChange(last.places, places);
  let counts: ReadonlyMap<string, number>;
  if (last !== null && change !== null) {
    const deltas = new Map<string, number>();
    for (const inst of change.gone) deltas.set(inst.nodeId, (deltas.get(inst.nodeId) ?? 0) - 1);
    for (const inst of change.added) deltas.set(inst.nodeId, (deltas.get(inst.nodeId) ?? 0) + 1);
    counts = movedCounts(last.counts, deltas);
  } else {
    const fresh = new Map<string, number>();
    for (const inst of places) fresh.set(inst.nodeId, (fresh.get(inst.nodeId) ?? 0) + 1);
    counts = fresh;
  }
  last = { places, counts };
  return counts;
});
