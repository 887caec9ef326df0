// The size groups a size handle snaps to: the other nodes of the dragged node's shape family (the
// boxes of top, intermediate and conditional nodes by width; the circles of basic, undeveloped and
// house events by radius), grouped by their effective size in the order of the project's nodes.
import type { NodeSize, Project } from "../../document";
import { gateWidthOf, leafRadiusOf } from "../../picture";

export type SizeFamily = "rect" | "circle";

export interface SizeGroup {
  size: number;
  ids: string[];
}

const RECT = new Set(["top", "intermediate", "conditional"]);
const CIRCLE = new Set(["basic", "undeveloped", "house"]);

/** The family of a node kind, or null for a kind without a size handle. */
export function sizeFamilyOf(kind: string): SizeFamily | null {
  return RECT.has(kind) ? "rect" : CIRCLE.has(kind) ? "circle" : null;
}

export function sizeGroups(project: Project, family: SizeFamily, excludedId: string, nodeSize: NodeSize): SizeGroup[] {
  const kinds = family === "rect" ? RECT : CIRCLE;
  const groups = new Map<number, SizeGroup>();
  for (const n of Object.values(project.tree.nodes)) {
    if (n.id === excludedId || !kinds.has(n.kind)) continue;
    const size = family === "rect" ? gateWidthOf(n, nodeSize) : leafRadiusOf(n, nodeSize);
    const g = groups.get(size);
    if (g) g.ids.push(n.id);
    else groups.set(size, { size, ids: [n.id] });
  }
  return [...groups.values()];
}

/** The group whose size is nearest the value within the tolerance (the earlier on a tie), or null. */
export function nearestSizeGroup(value: number, groups: readonly SizeGroup[], tolerance: number): SizeGroup | null {
  let best: SizeGroup | null = null;
  let bestD = Infinity;
  for (const g of groups) {
    const d = Math.abs(g.size - value);
    if (d <= tolerance && d < bestD) {
      best = g;
      bestD = d;
    }
  }
  return best;
}
