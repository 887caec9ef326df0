// Resizing a node by its size handle: a box's width follows twice the pointer's horizontal move, a
// circle's radius the mean of both moves (screen pixels, not divided by the zoom); the value is
// even, kept within 72..280 or 18..60, and snaps to the size of another group of nodes within 5.
// Each move previews the size without an undo step; the release puts the document back as it was
// and commits the last value in one undo step. A gesture that ends without a release, or a release
// that never moved, leaves the document as it was.
import { lookupNode } from "../../document";
import { gateWidthOf, leafRadiusOf, nodeSizeOf } from "../../picture";
import { idle } from "./idle";
import { nearestSizeGroup, sizeFamilyOf, sizeGroups, type SizeGroup } from "./sizeGroups";
import type { Interaction, InteractionHost, PointerSample } from "./types";

export const SIZE_SNAP = 5;
export const WIDTH_RANGE = [72, 280] as const;
export const RADIUS_RANGE = [18, 60] as const;

export type SizeDimension = "width" | "radius";

/** What a size drag shows: the value and, while snapped, the group it matches. */
export interface SizeDrag {
  nodeId: string;
  dimension: SizeDimension;
  value: number;
  snapped: SizeGroup | null;
}

const even = (v: number) => 2 * Math.round(v / 2);

export function draggingHandle(host: InteractionHost, start: PointerSample, nodeId: string): Interaction {
  const project = host.project();
  const node = lookupNode(project.tree.nodes, nodeId);
  const family = sizeFamilyOf(node?.kind ?? "");
  if (!node || !family) return idle;
  const nodeSize = nodeSizeOf(project);
  const dimension: SizeDimension = family === "rect" ? "width" : "radius";
  const own = dimension === "width" ? node.width : node.radius;
  const startSize = dimension === "width" ? gateWidthOf(node, nodeSize) : leafRadiusOf(node, nodeSize);
  const groups = sizeGroups(project, family, nodeId, nodeSize);
  const [lo, hi] = dimension === "width" ? WIDTH_RANGE : RADIUS_RANGE;
  let drag: SizeDrag = { nodeId, dimension, value: startSize, snapped: null };
  let moved = false;
  const revert = () => {
    if (moved) host.previewNodeSize(nodeId, dimension, typeof own === "number" ? own : null);
  };
  const state: Interaction = {
    name: "draggingHandle",
    cursor: dimension === "width" ? "ew-resize" : "nwse-resize",
    get size() {
      return moved ? drag : undefined;
    },
    move(p) {
      const dx = p.x - start.x;
      const dy = p.y - start.y;
      if (!moved && dx === 0 && dy === 0) return state;
      const raw = dimension === "width" ? startSize + 2 * dx : startSize + (dx + dy) / 2;
      const value = Math.min(hi, Math.max(lo, even(raw)));
      const snapped = nearestSizeGroup(value, groups, SIZE_SNAP);
      drag = { nodeId, dimension, value: snapped ? snapped.size : value, snapped };
      moved = true;
      host.previewNodeSize(nodeId, dimension, drag.value);
      return state;
    },
    up() {
      if (!moved) return idle;
      revert();
      host.setNodeSize(nodeId, dimension, drag.value);
      return idle;
    },
    cancel() {
      revert();
      return idle;
    },
  };
  return state;
}
