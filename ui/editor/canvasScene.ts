// The scene the canvas draws, derived from a document and the display preferences: the layout, the
// trees to draw (main tree, transfer blocks, floating gates) with their instance lookups, the
// place count of every node, the probability map, the row label depths, the spare roles and the
// canvas bounds. Needs the project model, the layout and the node measures. Pure; the canvas
// memoises every part on its inputs so that camera moves never recompute it.
import type { AnalyzeResult } from "../analysis";
import { isGateNode, lookupNode, replacedIds } from "../document";
import type { LayoutMode, NodeMap, NodeSize, Project, TreeNode } from "../document";
import { canvasBounds, type Box } from "./camera";
import type { DragShift } from "./interaction/types";
import { allInstances, layoutTree, rowExtraFor, type DisplayMode, type InstanceLayout, type LayoutInstance, type TreeLayout } from "../picture/layout";
import { instanceKey, type LayoutBlock } from "../picture/layoutTypes";
import { nodeOutlinePath } from "../picture/nodeGeometry";
import { measured } from "../picture/subtreeLayout";
import { conditionWidthOf, gateWidthOf, labelCharsPerLine, leafLabelWidth, leafRadiusOf, nodeSizeOf, tierRadius } from "../picture/nodeSize";
import { wrapLabel } from "../picture/primitives";

/** One tree to draw: the main tree at the origin, or a block at its position. */
export interface SceneTree {
  /** "main", or "block:" / "floating:" followed by the root id. */
  key: string;
  kind: "main" | "block" | "floating";
  /** The block's root id (the top id for the main tree). */
  rootId: string;
  /** Transfer number of a block (0 for the main tree and floating gates). */
  n: number;
  x: number;
  y: number;
  layout: InstanceLayout;
  /** The instance at each path key (transfer-out marks under the key + "::out"). */
  byPath: ReadonlyMap<string, LayoutInstance>;
  /** Row (instance y rounded, in the tree's own coordinates) → largest label line count of its basic and undeveloped events. */
  rowDepth: ReadonlyMap<number, number>;
}

export interface SpareRoleTag {
  role: "primary" | "standby";
  index: number;
}

export interface LayoutInputs {
  project: Project;
  displayMode: DisplayMode;
  nameInCircle: boolean;
  /** Probability annotations are shown: the preference is on and the result holds node probabilities. */
  probsShown: boolean;
}

/** The layout of the displayed project with the canvas's display settings. */
export function canvasLayout({ project, displayMode, nameInCircle, probsShown }: LayoutInputs): TreeLayout {
  const layoutMode: LayoutMode = project.layoutMode ?? "standard";
  const rowExtra = rowExtraFor(nameInCircle, probsShown, tierRadius(nodeSizeOf(project)));
  return layoutTree(project, displayMode, layoutMode, false, rowExtra, nameInCircle);
}

const placeKeys = new WeakMap<LayoutInstance, string>();

/**
 * The key of a place in its tree (`instanceKey`: its path key, "::out" added for a transfer-out
 * copy), worked out once per place object: places kept from layout to layout are keyed once.
 */
export function placeKey(inst: LayoutInstance): string {
  let key = placeKeys.get(inst);
  if (key === undefined) {
    key = instanceKey(inst);
    placeKeys.set(inst, key);
  }
  return key;
}

function samePlace(a: LayoutInstance, b: LayoutInstance): boolean {
  if (a.x !== b.x || a.y !== b.y || a.nodeId !== b.nodeId || a.transfer !== b.transfer || a.xfer !== b.xfer) return false;
  return a.path.length === b.path.length && a.path.every((id, i) => id === b.path[i]);
}

function keepInstances(prev: InstanceLayout | undefined, next: InstanceLayout): InstanceLayout {
  if (!prev) return next;
  const old = new Map<string, LayoutInstance>();
  for (const i of prev.instances) old.set(placeKey(i), i);
  let same = prev.instances.length === next.instances.length && prev.width === next.width && prev.height === next.height;
  const instances = next.instances.map((i, k) => {
    const o = old.get(placeKey(i));
    const kept = o !== undefined && samePlace(o, i) ? o : i;
    if (kept !== prev.instances[k]) same = false;
    return kept;
  });
  return same ? prev : { ...next, instances };
}

function keepBlocks(prev: readonly LayoutBlock[], next: LayoutBlock[]): LayoutBlock[] {
  const old = new Map(prev.map((b) => [b.nodeId, b]));
  return next.map((b) => {
    const o = old.get(b.nodeId);
    const layout = keepInstances(o?.layout, b.layout);
    return o && layout === o.layout && o.n === b.n && o.x === b.x && o.y === b.y ? o : { ...b, layout };
  });
}

/**
 * `next` with every place that `prev` drew the same way given back as `prev`'s own object (and
 * whole layouts where nothing changed), so views memoised on a place skip it: a drag lays the
 * tree out on every move but moves only a few of its places.
 */
export function keepUnchangedPlaces(prev: TreeLayout | null, next: TreeLayout): TreeLayout {
  if (prev === null) return next;
  return { main: keepInstances(prev.main, next.main), blocks: keepBlocks(prev.blocks, next.blocks), floatingFDEPs: keepBlocks(prev.floatingFDEPs, next.floatingFDEPs) };
}

function shiftInstances(layout: InstanceLayout, keys: ReadonlySet<string>, dx: number, dy: number): InstanceLayout {
  if (!layout.instances.some((i) => keys.has(instanceKey(i)))) return layout;
  return measured(layout.instances.map((i) => (keys.has(instanceKey(i)) ? { ...i, x: i.x + dx, y: i.y + dy } : i)));
}

/**
 * The layout with the places of `keys` moved by (dx, dy): what a free-layout drag previews, with
 * each tree's extent measured again but nothing laid out again (a free layout's places are
 * independent of each other but for triggers, which `keys` holds with their gates).
 */
export function shiftedLayout(layout: TreeLayout, keys: ReadonlySet<string>, dx: number, dy: number): TreeLayout {
  const block = (b: LayoutBlock): LayoutBlock => {
    const l = shiftInstances(b.layout, keys, dx, dy);
    return l === b.layout ? b : { ...b, layout: l };
  };
  return { main: shiftInstances(layout.main, keys, dx, dy), blocks: layout.blocks.map(block), floatingFDEPs: layout.floatingFDEPs.map(block) };
}

/** The places as drawn and the extent they give: the scene's, or a drag's shifted ones. */
export function shownPlaces(scene: Scene, shift: DragShift | null): { all: LayoutInstance[]; bounds: Box } {
  if (!shift) return { all: scene.all, bounds: scene.bounds };
  const l = shiftedLayout(scene.layout, shift.keys, shift.dx, shift.dy);
  return { all: allInstances(l), bounds: canvasBounds(l) };
}

/** `node_id` → `prob` of the result's node probabilities (empty without a result). */
export function probabilityMap(result: AnalyzeResult | null | undefined): ReadonlyMap<string, number> {
  const map = new Map<string, number>();
  for (const np of result?.node_probabilities ?? []) map.set(np.node_id, np.prob);
  return map;
}

/** Number of label lines of an event whose name is drawn under its shape, by node record and size. */
const linesOf = new WeakMap<TreeNode, { size: NodeSize; lines: number }>();

function cachedLabelLines(node: TreeNode, size: NodeSize): number {
  const hit = linesOf.get(node);
  if (hit && hit.size === size) return hit.lines;
  const lines = wrapLabel(node.label, labelCharsPerLine(leafLabelWidth(node, size)), 2).length;
  linesOf.set(node, { size, lines });
  return lines;
}

function rowDepthOf(layout: InstanceLayout, nodes: NodeMap, size: NodeSize): Map<number, number> {
  const rows = new Map<number, number>();
  for (const inst of layout.instances) {
    if (inst.transfer || inst.xfer) continue;
    const node = lookupNode(nodes, inst.nodeId);
    if (!node || (node.kind !== "basic" && node.kind !== "undeveloped")) continue;
    const row = Math.round(inst.y);
    const lines = cachedLabelLines(node, size);
    if (lines > (rows.get(row) ?? 0)) rows.set(row, lines);
  }
  return rows;
}

/** Whether two records of a node give its row the same label depth. */
function sameLeafLines(a: TreeNode | undefined, b: TreeNode | undefined, size: NodeSize): boolean {
  const lines = (n: TreeNode | undefined) => (n && (n.kind === "basic" || n.kind === "undeveloped") ? cachedLabelLines(n, size) : 0);
  return lines(a) === lines(b);
}

function sameRows(a: ReadonlyMap<number, number>, b: ReadonlyMap<number, number>): boolean {
  if (a.size !== b.size) return false;
  for (const [row, n] of a) if (b.get(row) !== n) return false;
  return true;
}

function byPathOf(layout: InstanceLayout): Map<string, LayoutInstance> {
  const m = new Map<string, LayoutInstance>();
  for (const inst of layout.instances) {
    const key = placeKey(inst);
    if (!m.has(key)) m.set(key, inst);
  }
  return m;
}

export interface Scene {
  layout: TreeLayout;
  /** Main tree, then transfer blocks, then floating gates. */
  trees: SceneTree[];
  /** `allInstances` of the layout: absolute coordinates, main tree first. */
  all: LayoutInstance[];
  /** Node id → number of its instances that are not transfer-out copies, over all trees. */
  placeCount: ReadonlyMap<string, number>;
  /** Node id → its role under the first spare gate (node order) that holds it. */
  spareRoles: ReadonlyMap<string, SpareRoleTag>;
  /** The world rectangle around everything drawn. */
  bounds: Box;
  /** The ids drawn. */
  drawnIds: ReadonlySet<string>;
}

/**
 * Every derived part of a drawing that depends on the layout alone. With the scene of the same
 * layout object (an edit that changed no shape, see ./canvasShape), only the row label depths are
 * measured again, and the scene, or each of its trees, is given back where they did not change.
 */
export function deriveScene(project: Project, layout: TreeLayout, prev: Scene | null = null, prevNodes: NodeMap | null = null): Scene {
  const nodes = project.tree.nodes;
  const size = nodeSizeOf(project);
  if (prev !== null && prev.layout === layout) {
    // Made from the map `prev` was derived from: only the replaced records can change a depth.
    const replaced = prevNodes === null ? null : replacedIds(prevNodes, nodes);
    if (replaced !== null && replaced.every((id) => sameLeafLines(lookupNode(prevNodes!, id), lookupNode(nodes, id), size))) return prev;
    let changed = false;
    const trees = prev.trees.map((t) => {
      const rowDepth = rowDepthOf(t.layout, nodes, size);
      if (sameRows(rowDepth, t.rowDepth)) return t;
      changed = true;
      return { ...t, rowDepth };
    });
    return changed ? { ...prev, trees } : prev;
  }
  const trees: SceneTree[] = [];
  const main = layout.main;
  trees.push({
    key: "main",
    kind: "main",
    rootId: project.tree.topEventId,
    n: 0,
    x: 0,
    y: 0,
    layout: main,
    byPath: byPathOf(main),
    rowDepth: rowDepthOf(main, nodes, size),
  });
  for (const b of layout.blocks) {
    trees.push({ key: "block:" + b.nodeId, kind: "block", rootId: b.nodeId, n: b.n, x: b.x, y: b.y, layout: b.layout, byPath: byPathOf(b.layout), rowDepth: rowDepthOf(b.layout, nodes, size) });
  }
  for (const b of layout.floatingFDEPs) {
    trees.push({ key: "floating:" + b.nodeId, kind: "floating", rootId: b.nodeId, n: 0, x: b.x, y: b.y, layout: b.layout, byPath: byPathOf(b.layout), rowDepth: rowDepthOf(b.layout, nodes, size) });
  }

  const all = allInstances(layout);
  const placeCount = new Map<string, number>();
  const drawnIds = new Set<string>();
  for (const inst of all) {
    drawnIds.add(inst.nodeId);
    if (inst.xfer === "out") continue;
    placeCount.set(inst.nodeId, (placeCount.get(inst.nodeId) ?? 0) + 1);
  }

  const spareRoles = new Map<string, SpareRoleTag>();
  for (const n of Object.values(nodes)) {
    if (!isGateNode(n) || n.gate?.type !== "spare") continue;
    (n.children ?? []).forEach((c, index) => {
      if (!spareRoles.has(c)) spareRoles.set(c, { role: index === 0 ? "primary" : "standby", index });
    });
  }

  return { layout, trees, all, placeCount, spareRoles, bounds: canvasBounds(layout), drawnIds };
}

/** The ids drawn now that were not drawn before (none for the first drawing). */
export function newNodeIds(previous: ReadonlySet<string> | null, current: ReadonlySet<string>): Set<string> {
  const out = new Set<string>();
  if (previous === null) return out;
  for (const id of current) if (!previous.has(id)) out.add(id);
  return out;
}

export const ENTER_STEP_MS = 60;
export const ENTER_MAX_MS = 720;

/**
 * The entrance delays of the instances of new ids: ranked by y, then x, 60 ms per rank, at most
 * 720 ms; keyed by instance key.
 */
export function entranceDelays(all: readonly LayoutInstance[], fresh: ReadonlySet<string>): Map<string, number> {
  const list = all.filter((i) => fresh.has(i.nodeId));
  list.sort((a, b) => a.y - b.y || a.x - b.x);
  const out = new Map<string, number>();
  list.forEach((inst, rank) => {
    const key = placeKey(inst);
    if (!out.has(key)) out.set(key, Math.min(ENTER_MAX_MS, ENTER_STEP_MS * rank));
  });
  return out;
}

/** The first instance of a node that is not a transfer-out copy (focus and framing target). */
export function firstFocusInstance(all: readonly LayoutInstance[], nodeId: string): LayoutInstance | undefined {
  return all.find((i) => i.nodeId === nodeId && i.xfer !== "out");
}

/**
 * The orbit of the thinking comet: the outline of the target's first drawn instance (absolute
 * coordinates); none when the target is not drawn.
 */
export function cometOrbit(project: Project, all: readonly LayoutInstance[], targetId: string): string | null {
  const inst = all.find((i) => i.nodeId === targetId && !i.transfer && i.xfer !== "out");
  const node = lookupNode(project.tree.nodes, targetId);
  if (!inst || !node) return null;
  const size = nodeSizeOf(project);
  const w = node.kind === "conditional" ? conditionWidthOf(node, size) : gateWidthOf(node, size);
  return nodeOutlinePath(node.kind, inst.x, inst.y, { radius: leafRadiusOf(node, size), boxW: w, condHW: w / 2 });
}

/**
 * Where the proposal bar's top centre goes, in world coordinates: under the drawn candidates, at
 * their mean x and 48 below the lowest one's tier radius; none when no candidate is drawn.
 */
export function proposalBarAnchor(all: readonly LayoutInstance[], ghostIds: ReadonlySet<string>, radius: number): { x: number; y: number } | null {
  let n = 0;
  let sx = 0;
  let maxY = -Infinity;
  for (const i of all) {
    if (!ghostIds.has(i.nodeId)) continue;
    n += 1;
    sx += i.x;
    maxY = Math.max(maxY, i.y);
  }
  return n === 0 ? null : { x: sx / n, y: maxY + radius + 48 };
}
