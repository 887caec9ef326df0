// Pure snapping helpers for drags on the canvas: the moving set of a drag, alignment and
// equal-spacing candidates, the nearest candidate within a tolerance, keeping a node below its
// parent and snapping a dragged block to its neighbours. Needs ./layout. Never chooses tolerances
// and never changes a project: the canvas does both.
import { instanceKey, pathKey, type LayoutInstance } from "../picture/layout";
import type { NodePath } from "../document";

/** Keys of the instance at the path and of every instance drawn below it (marks included). */
export function subtreeKeys(instances: readonly LayoutInstance[], path: NodePath): Set<string> {
  const key = pathKey(path);
  const prefix = key + "/";
  const out = new Set<string>();
  for (const i of instances) {
    const k = pathKey(i.path);
    if (k === key || k.startsWith(prefix)) out.add(instanceKey(i));
  }
  return out;
}

/** The distinct centre xs and ys of the instances not excluded, in first-seen order. */
export function alignmentCandidates(
  instances: readonly LayoutInstance[],
  excluded: ReadonlySet<string>,
): { xs: number[]; ys: number[] } {
  const xs = new Set<number>();
  const ys = new Set<number>();
  for (const i of instances) {
    if (excluded.has(instanceKey(i))) continue;
    xs.add(i.x);
    ys.add(i.y);
  }
  return { xs: [...xs], ys: [...ys] };
}

/** The nearest candidate at most `tolerance` away (the earlier one on a tie), or null. */
export function nearestWithin(value: number, candidates: readonly number[], tolerance: number): number | null {
  let best: number | null = null;
  let bestD = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d <= tolerance && d < bestD) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

/** The larger of the proposed y and limit + half height. */
export function keepBelow(y: number, halfHeight: number, limit: number): number {
  return Math.max(y, limit + halfHeight);
}

/** A place where the dragged node would repeat a gap that two of its siblings already have. */
export interface SpacingGuide {
  /** Centre x the dragged node snaps to. */
  x: number;
  gap: number;
  /** The new gap's edges and row. */
  newL: number;
  newR: number;
  newY: number;
  dragSide: "L" | "R";
  /** The reference gap between two siblings. */
  refL: number;
  refR: number;
  refY: number;
  refLy: number;
  refRy: number;
}

/**
 * Equal-spacing guides among the siblings of the dragged node: for every distinct centre distance
 * of neighbouring siblings, a place at that distance right and left of each sibling.
 */
export function spacingCandidates(
  instances: readonly LayoutInstance[],
  draggedPath: NodePath,
  excluded: ReadonlySet<string>,
  halfWidth: (inst: LayoutInstance) => number,
  draggedHalfWidth: number,
): SpacingGuide[] {
  if (draggedPath.length < 2) return [];
  const depth = draggedPath.length;
  const parentKey = pathKey(draggedPath.slice(0, -1));
  const siblings = instances.filter(
    (i) => i.path.length === depth && pathKey(i.path.slice(0, -1)) === parentKey && !excluded.has(instanceKey(i)),
  );
  if (siblings.length < 2) return [];

  const sorted = siblings.slice().sort((a, b) => a.x - b.x);
  const gaps = new Map<number, [LayoutInstance, LayoutInstance]>();
  for (let k = 0; k + 1 < sorted.length; k++) {
    const d = sorted[k + 1].x - sorted[k].x;
    if (d > 0 && !gaps.has(d)) gaps.set(d, [sorted[k], sorted[k + 1]]);
  }

  const out: SpacingGuide[] = [];
  for (const o of siblings) {
    const hwO = halfWidth(o);
    for (const [d, [l, r]] of gaps) {
      const ref = {
        refL: l.x + halfWidth(l),
        refR: r.x - halfWidth(r),
        refY: l.y,
        refLy: l.y,
        refRy: r.y,
      };
      out.push({ x: o.x + d, gap: d, newL: o.x + hwO, newR: o.x + d - draggedHalfWidth, newY: o.y, dragSide: "R", ...ref });
      out.push({ x: o.x - d, gap: d, newL: o.x - d + draggedHalfWidth, newR: o.x - hwO, newY: o.y, dragSide: "L", ...ref });
    }
  }
  return out;
}

/** Result of snapping a dragged block: its new origin and the guides that caught it. */
export interface BlockSnap {
  x: number;
  y: number;
  guideV: number | null;
  guideH: number | null;
}

export interface BlockBox {
  x: number;
  y: number;
  width: number;
}

/**
 * Snaps a dragged block's left edge, middle or right edge to those of the other blocks and of the
 * main tree, and its head row to theirs, when closer than tolerance + 1.
 */
export function snapBlock(
  x: number,
  y: number,
  width: number,
  others: readonly BlockBox[],
  main: { width: number } | null | undefined,
  headerOffset: number,
  tolerance: number,
): BlockSnap {
  const limit = tolerance + 1;

  const vCands: number[] = [];
  for (const o of others) vCands.push(o.x, o.x + o.width / 2, o.x + o.width);
  if (main) vCands.push(0, main.width / 2, main.width);
  let bestV: { cand: number; anchor: number } | null = null;
  let bestVD = Infinity;
  for (const anchor of [x, x + width / 2, x + width]) {
    for (const cand of vCands) {
      const d = Math.abs(cand - anchor);
      if (d < limit && d < bestVD) {
        bestV = { cand, anchor };
        bestVD = d;
      }
    }
  }

  const hCands: { cand: number; y: number }[] = others.map((o) => ({ cand: o.y - headerOffset, y: o.y }));
  if (main) hCands.push({ cand: -headerOffset, y: 0 });
  const own = y - headerOffset;
  let bestH: { cand: number; y: number } | null = null;
  let bestHD = Infinity;
  for (const h of hCands) {
    const d = Math.abs(h.cand - own);
    if (d < limit && d < bestHD) {
      bestH = h;
      bestHD = d;
    }
  }

  return {
    x: bestV ? x + (bestV.cand - bestV.anchor) : x,
    y: bestH ? bestH.y : y,
    guideV: bestV ? bestV.cand : null,
    guideH: bestH ? bestH.cand : null,
  };
}
