// Moving nodes in the free layout. The press takes a snapshot of every drawn instance; the moving
// set is the pressed instance's drawn subtree (Alt: the instance alone; a trigger moves with its
// FDEP gate). Each move snaps the root to the x and y of the other instances and to the gaps its
// siblings already keep (6 screen pixels), keeps it below its parent's bus (and, alone, above its
// children), and previews the shifted positions; the release rounds each axis without a guide to
// the grid of 20 and stores every moving position in one undo step. A release without movement
// still lands on the grid and selects the node. While the pointer moves, the canvas draws the moved
// places shifted by the offset (`shift`, with the triggers that follow a moved FDEP gate) and lays
// nothing out again; the release stores the places and the layout runs once.
import { isGateNode, lookupNode, pathKey, type NodeMap, type NodeSize, type Point, type Project } from "../../document";
import { gateWidthOf, instanceKey, isTriggerInstance, leafRadiusOf, type LayoutInstance } from "../../picture";
import { alignmentCandidates, keepBelow, nearestWithin, spacingCandidates, subtreeKeys, type SpacingGuide } from "../snapping";
import { idle } from "./idle";
import type { DragGuides, DragShift, Interaction, InteractionHost, PointerSample } from "./types";

export const GRID = 20;
export const POSITION_SNAP_PX = 6;
export const PARENT_GAP = 8;


function isFdep(nodes: NodeMap, id: string): boolean {
  return lookupNode(nodes, id)?.gate?.type === "fdep";
}

/** Half the height above the centre: 24 for gates, 16 for conditional events, else the radius. */
function topHalf(nodes: NodeMap, id: string, size: NodeSize): number {
  const n = lookupNode(nodes, id);
  if (n && isGateNode(n)) return 24;
  if (n?.kind === "conditional") return 16;
  return leafRadiusOf(n, size);
}

function halfWidth(nodes: NodeMap, id: string, size: NodeSize): number {
  const n = lookupNode(nodes, id);
  if (n && (isGateNode(n) || n.kind === "conditional")) return gateWidthOf(n, size) / 2;
  return leafRadiusOf(n, size);
}

/** The bus of a gate below its centre: 84, or 38 for an FDEP gate. */
function busOffset(nodes: NodeMap, id: string): number {
  return isFdep(nodes, id) ? 38 : 84;
}

/** The y range the root may take: below the parent's bus, and above its children when moved alone. */
function yLimits(all: readonly LayoutInstance[], root: LayoutInstance, moving: ReadonlySet<string>, project: Project, nodeSize: NodeSize) {
  const nodes = project.tree.nodes;
  let min = -Infinity;
  let max = Infinity;
  if (root.path[0] !== project.tree.topEventId || root.xfer === "out") return { min, max };
  const parentKey = root.path.length >= 2 ? pathKey(root.path.slice(0, -1)) : null;
  const half = topHalf(nodes, root.nodeId, nodeSize);
  if (parentKey !== null) {
    const parent = all.find((i) => i.xfer !== "out" && pathKey(i.path) === parentKey);
    if (parent) min = parent.y + busOffset(nodes, parent.nodeId) + PARENT_GAP + half;
  }
  if (moving.size === 1) {
    const own = pathKey(root.path);
    for (const c of all) {
      if (c.path.length !== root.path.length + 1 || pathKey(c.path.slice(0, -1)) !== own) continue;
      max = Math.min(max, c.y - topHalf(nodes, c.nodeId, nodeSize) - PARENT_GAP - busOffset(nodes, root.nodeId));
    }
  }
  return { min, max };
}

/** The keys of the moved places and of every trigger drawn at its moved FDEP gate's place. */
function drawnMoving(all: readonly LayoutInstance[], moving: ReadonlySet<string>, nodes: NodeMap): Set<string> {
  const out = new Set(moving);
  // Parents come before their children in the layout's order, so a trigger of a trigger follows too.
  for (const i of all) {
    if (out.has(instanceKey(i)) || !isTriggerInstance(i, nodes)) continue;
    if (out.has(pathKey(i.path.slice(0, -1)))) out.add(instanceKey(i));
  }
  return out;
}

function clampY(y: number, lim: { min: number; max: number }): number {
  const below = lim.min === -Infinity ? y : keepBelow(y, 0, lim.min);
  return Math.min(below, Math.max(lim.max, lim.min));
}

export function draggingNode(host: InteractionHost, start: PointerSample, pressed: LayoutInstance, nodeSize: NodeSize): Interaction {
  const project = host.project();
  const nodes = project.tree.nodes;
  const all = host.instances().slice();
  const root = isTriggerInstance(pressed, nodes) ? (all.find((i) => i.xfer !== "out" && pathKey(i.path) === pathKey(pressed.path.slice(0, -1))) ?? pressed) : pressed;
  const moving = start.alt ? new Set([instanceKey(root)]) : subtreeKeys(all, root.path);
  const movingInstances = all.filter((i) => moving.has(instanceKey(i)));
  const cands = alignmentCandidates(all, moving);
  const spacing = spacingCandidates(all, root.path, moving, (i) => halfWidth(nodes, i.nodeId, nodeSize), halfWidth(nodes, root.nodeId, nodeSize));
  const limits = yLimits(all, root, moving, project, nodeSize);

  const drawn = drawnMoving(all, moving, nodes);
  let offset = { dx: 0, dy: 0 };
  let shift: DragShift | undefined;
  let guides: DragGuides = { x: null, y: null, gap: null };
  let moved = false;

  function positions(): Record<string, Point> {
    const out: Record<string, Point> = {};
    for (const i of movingInstances) out[instanceKey(i)] = { x: i.x + offset.dx, y: i.y + offset.dy };
    return out;
  }

  const state: Interaction = {
    name: "draggingNode",
    cursor: "grabbing",
    get guides() {
      return guides;
    },
    get shift() {
      return shift;
    },
    display(p: Project): Project {
      if (!moved) return p;
      return { ...p, layout: { ...p.layout, ...positions() } };
    },
    move(p) {
      if (p.x === start.x && p.y === start.y && !moved) return state;
      moved = true;
      const k = host.camera().k;
      const u = POSITION_SNAP_PX / k;
      const dx = (p.x - start.x) / k;
      const dy = (p.y - start.y) / k;
      const wantX = root.x + dx;
      const wantY = root.y + dy;
      let x = wantX;
      let gx: number | null = nearestWithin(wantX, cands.xs, u);
      let gap: SpacingGuide | null = null;
      let bestGap = Infinity;
      for (const s of spacing) {
        const d = Math.abs(s.x - wantX);
        if (d <= u && d < bestGap) {
          bestGap = d;
          gap = s;
        }
      }
      if (gap && (gx === null || bestGap <= Math.abs(gx - wantX))) gx = null;
      else gap = null;
      if (gap) x = gap.x;
      else if (gx !== null) x = gx;
      const gy = nearestWithin(wantY, cands.ys, u);
      const y = clampY(gy ?? wantY, limits);
      offset = { dx: x - root.x, dy: y - root.y };
      shift = { keys: drawn, dx: offset.dx, dy: offset.dy };
      guides = { x: gx, y: gy !== null && Math.abs(y - gy) <= 0.5 ? gy : null, gap: gap && { ...gap, dragY: y } };
      return state;
    },
    up() {
      const x = guides.x !== null || guides.gap ? root.x + offset.dx : Math.round((root.x + offset.dx) / GRID) * GRID;
      let y = guides.y !== null ? root.y + offset.dy : Math.round((root.y + offset.dy) / GRID) * GRID;
      y = clampY(y, limits);
      offset = { dx: x - root.x, dy: y - root.y };
      host.setFreePositions(positions());
      if (!moved) {
        if (start.mod) host.toggleSelect(pressed.path);
        else host.selectPath(pressed.path);
      }
      return idle;
    },
    cancel: () => idle,
  };
  return state;
}
