// How many places of the main tree draw a node, in the standard arrangement of the full tree
// without transfer breaks: a node drawn in more than one place is shared. Needs the layout. Pure
// but for the last count kept while edits change labels alone, and the layout memo through which
// a structural edit lays out only the subtrees it changed.
import { labelBlind, type Project } from "../document";
import { createLayoutMemo, mainTreeLayout } from "../picture";

const memo = createLayoutMemo();

/** Node id → number of places drawn in the main tree; typing a name counts nothing again. */
export const placeCounts = labelBlind((project: Project): Map<string, number> => {
  const counts = new Map<string, number>();
  for (const inst of mainTreeLayout(project, "full", "standard", undefined, undefined, memo).instances) {
    counts.set(inst.nodeId, (counts.get(inst.nodeId) ?? 0) + 1);
  }
  return counts;
});
