// The scene the canvas draws, derived from a document and the display preferences: the layout, the
// trees to draw (main tree, transfer blocks, floating gates) with their instance lookups, the
// place count of every node, the probability map, the row label depths, the spare roles and the
// canvas bounds. Needs the project model, the layout and the node measures. Pure; the canvas
// memoises every part on its inputs so that camera moves never recompute it.
import type { AnalyzeResult } from "../analysis";
import { changedIds, isGateNode, lookupNode, replacedIds } from "../document";
import type { LayoutMode, NodeMap, NodePath, NodeSize, Project, TreeNode } from "../document";
import { canvasBounds, type Box } from "./camera";
import type { DragShift } from "./interaction/types";
import { allInstances, layoutTree, rowExtraFor, type DisplayMode, type InstanceLayout, type LayoutInstance, type LayoutMemo, type TreeLayout } from "../picture/layout";
import { instanceKey, type LayoutBlock } from "../picture/layoutTypes";
import { nodeOutlinePath } from "../picture/nodeGeometry";
import { measured, placeChange, type PlaceChange } from "../picture/subtreeLayout";
import { conditionWidthOf, gateWidthOf, labelCharsPerLine, leafLabelWidth, leafRadiusOf, nodeSizeOf, tierRadius } from "../picture/nodeSize";
import { labelLineCount } from "../picture/primitives";
import { keySet, LayeredMap, movedCounts } from "../picture/layeredMap";
import { notePlacesBefore } from "./placeChunks";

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

/**
 * The layout of the displayed project with the canvas's display settings; with the canvas's memo,
 * only the subtrees changed since the last layout are laid out again.
 */
export function canvasLayout({ project, displayMode, nameInCircle, probsShown }: LayoutInputs, memo?: LayoutMemo): TreeLayout {
  const layoutMode: LayoutMode = project.layoutMode ?? "standard";
  const rowExtra = rowExtraFor(nameInCircle, probsShown, tierRadius(nodeSizeOf(project)));
  return layoutTree(project, displayMode, layoutMode, false, rowExtra, nameInCircle, memo);
}

/** Place keys by path array: a layout gives each place the same path array from layout to layout. */
const pathKeys = new WeakMap<NodePath, string>();
const outKeys = new WeakMap<NodePath, string>();

/**
 * The key of a place in its tree (`instanceKey`: its path key, "::out" added for a transfer-out
 * copy), worked out once per path: a place that moves keeps its path, and its key.
 */
export function placeKey(inst: LayoutInstance): string {
  const keys = inst.xfer === "out" ? outKeys : pathKeys;
  let key = keys.get(inst.path);
  if (key === undefined) {
    key = instanceKey(inst);
    keys.set(inst.path, key);
  }
  return key;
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
  const lines = labelLineCount(node.label, labelCharsPerLine(leafLabelWidth(node, size)), 2);
  linesOf.set(node, { size, lines });
  return lines;
}

/** The label line count a place gives its row: a basic or undeveloped event drawn in full; else 0. */
function placeLines(inst: LayoutInstance, nodes: NodeMap, size: NodeSize): number {
  if (inst.transfer || inst.xfer) return 0;
  const node = lookupNode(nodes, inst.nodeId);
  if (!node || (node.kind !== "basic" && node.kind !== "undeveloped")) return 0;
  return cachedLabelLines(node, size);
}

/** Row → line count → number of places of the row with that count (counts above 0). */
type RowTally = ReadonlyMap<number, ReadonlyMap<number, number>>;

/** The row depths of a tree with the tally they were taken from. */
interface Rows {
  rows: Map<number, number>;
  tally: RowTally;
}

/** Per scene tree, the tally of its row depths. */
const rowTallies = new WeakMap<SceneTree, RowTally>();

function rowDepthOf(layout: InstanceLayout, nodes: NodeMap, size: NodeSize): Rows {
  const tally = new Map<number, Map<number, number>>();
  for (const inst of layout.instances) {
    const lines = placeLines(inst, nodes, size);
    if (lines <= 0) continue;
    const row = Math.round(inst.y);
    let t = tally.get(row);
    if (t === undefined) tally.set(row, (t = new Map()));
    t.set(lines, (t.get(lines) ?? 0) + 1);
  }
  const rows = new Map<number, number>();
  for (const [row, t] of tally) rows.set(row, Math.max(...t.keys()));
  return { rows, tally };
}

/**
 * Whether the records an edit replaced give every place that stays the same line count (unknown:
 * false); the places of an id that comes or goes come or go with it.
 */
function sameLines(prevNodes: NodeMap | null, nodes: NodeMap, size: NodeSize): boolean {
  if (prevNodes === null) return false;
  const replaced = changedIds(prevNodes, nodes);
  return (
    replaced !== null &&
    replaced.every((id) => {
      const a = lookupNode(prevNodes, id);
      const b = lookupNode(nodes, id);
      return a === undefined || b === undefined || sameLeafLines(a, b, size);
    })
  );
}

/**
 * The row depths after the places of `change` left and entered, from the depths before; null
 * where they must be measured afresh (no tally kept, or a place that stays changed its count).
 */
function rowDepthAfter(old: SceneTree, change: PlaceChange, prevNodes: NodeMap | null, nodes: NodeMap, size: NodeSize): Rows | null {
  const tally0 = rowTallies.get(old);
  if (tally0 === undefined || prevNodes === null || !sameLines(prevNodes, nodes, size)) return null;
  const tally = new Map(tally0);
  const copied = new Set<number>();
  const move = (inst: LayoutInstance, lines: number, d: number) => {
    if (lines <= 0) return;
    const row = Math.round(inst.y);
    if (!copied.has(row)) {
      copied.add(row);
      tally.set(row, new Map(tally.get(row)));
    }
    const t = tally.get(row) as Map<number, number>;
    const n = (t.get(lines) ?? 0) + d;
    if (n === 0) t.delete(lines);
    else t.set(lines, n);
  };
  for (const inst of change.gone) move(inst, placeLines(inst, prevNodes, size), -1);
  for (const inst of change.added) move(inst, placeLines(inst, nodes, size), 1);
  const rows = new Map(old.rowDepth);
  for (const row of copied) {
    const t = tally.get(row) as Map<number, number>;
    if (t.size === 0) {
      tally.delete(row);
      rows.delete(row);
    } else rows.set(row, Math.max(...t.keys()));
  }
  return { rows, tally };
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

/** The spare roles of each node map seen: an undo or redo goes back to a map seen before. */
const rolesByMap = new WeakMap<NodeMap, Map<string, SpareRoleTag>>();

function spareRolesOf(nodes: NodeMap, prevNodes: NodeMap | null): Map<string, SpareRoleTag> {
  let roles = rolesByMap.get(nodes);
  if (roles !== undefined) return roles;
  // An edit that touched no spare gate leaves the roles as they were.
  const before = prevNodes === null ? undefined : rolesByMap.get(prevNodes);
  const replaced = before === undefined ? null : changedIds(prevNodes!, nodes);
  const spare = (n: TreeNode | undefined) => isGateNode(n) && n?.gate?.type === "spare";
  if (replaced !== null && !replaced.some((id) => spare(lookupNode(prevNodes!, id)) || spare(lookupNode(nodes, id)))) {
    rolesByMap.set(nodes, before!);
    return before!;
  }
  roles = new Map<string, SpareRoleTag>();
  // Keys, then records: on a map of thousands of nodes a good deal faster than its values.
  for (const id of Object.keys(nodes)) {
    const n = nodes[id];
    if (!isGateNode(n) || n.gate?.type !== "spare") continue;
    (n.children ?? []).forEach((c, index) => {
      if (!roles!.has(c)) roles!.set(c, { role: index === 0 ? "primary" : "standby", index });
    });
  }
  rolesByMap.set(nodes, roles);
  return roles;
}

function sameMap<V>(a: ReadonlyMap<string, V>, b: ReadonlyMap<string, V>, same: (x: V, y: V) => boolean): boolean {
  if (a.size !== b.size) return false;
  for (const [k, v] of a) {
    const w = b.get(k);
    if (w === undefined || !same(v, w)) return false;
  }
  return true;
}

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const k of a) if (!b.has(k)) return false;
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

/**
 * The place index of a tree's new places from the index of its old ones and what changed between
 * them (the old index shared, not copied); null where a key is held twice (the full index keeps
 * the first place of a key).
 */
function byPathAfter(old: ReadonlyMap<string, LayoutInstance>, change: PlaceChange): ReadonlyMap<string, LayoutInstance> | null {
  // Where most places moved, the layered map folds the changes into a copy of its own.
  const gone = new Set<string>();
  for (const inst of change.gone) {
    const key = placeKey(inst);
    if (old.get(key) !== inst || gone.has(key)) return null;
    gone.add(key);
  }
  const added = new Map<string, LayoutInstance>();
  for (const inst of change.added) {
    const key = placeKey(inst);
    if (added.has(key) || (old.has(key) && !gone.has(key))) return null;
    added.set(key, inst);
  }
  return LayeredMap.of(old).with([...added], [...gone].filter((k) => !added.has(k)));
}

/** Node id → number of its instances, transfer-out copies included, of each scene: its drawn ids, counted. */
const drawnCounts = new WeakMap<Scene, ReadonlyMap<string, number>>();

/** The ids each scene's drawn ids gained over the drawn ids of the scene it was derived from. */
const entered = new WeakMap<ReadonlySet<string>, { from: ReadonlySet<string>; ids: ReadonlySet<string> }>();

interface Counted {
  placeCount: ReadonlyMap<string, number>;
  drawnIds: ReadonlySet<string>;
  drawn: ReadonlyMap<string, number>;
}

/** The counts and drawn ids of `prev` moved on by the places the trees lost and gained; null without `prev`'s counts. */
function countsAfter(prev: Scene, changes: readonly PlaceChange[]): Counted | null {
  const drawn0 = drawnCounts.get(prev);
  if (drawn0 === undefined) return null;
  const dPlace = new Map<string, number>();
  const dDrawn = new Map<string, number>();
  const tally = (list: readonly LayoutInstance[], sign: number) => {
    for (const inst of list) {
      const id = inst.nodeId;
      dDrawn.set(id, (dDrawn.get(id) ?? 0) + sign);
      if (inst.xfer !== "out") dPlace.set(id, (dPlace.get(id) ?? 0) + sign);
    }
  };
  for (const c of changes) {
    tally(c.gone, -1);
    tally(c.added, 1);
  }
  const drawn = movedCounts(drawn0, dDrawn);
  let comes = false;
  let goes = false;
  const gained = new Set<string>();
  for (const [id, d] of dDrawn) {
    if (d === 0 || drawn0.has(id) === drawn.has(id)) continue;
    if (drawn.has(id)) {
      comes = true;
      gained.add(id);
    } else goes = true;
  }
  let drawnIds = prev.drawnIds;
  if (comes || goes) {
    drawnIds = keySet(drawn);
    entered.set(drawnIds, { from: prev.drawnIds, ids: gained });
  }
  return { placeCount: movedCounts(prev.placeCount, dPlace), drawnIds, drawn };
}

/** The counts and drawn ids of all places, counted afresh; the previous scene's maps where they hold the same. */
function countsOf(all: readonly LayoutInstance[], prev: Scene | null): Counted {
  const counts = new Map<string, number>();
  const drawn = new Map<string, number>();
  for (const inst of all) {
    drawn.set(inst.nodeId, (drawn.get(inst.nodeId) ?? 0) + 1);
    if (inst.xfer === "out") continue;
    counts.set(inst.nodeId, (counts.get(inst.nodeId) ?? 0) + 1);
  }
  const ids = new Set(drawn.keys());
  // The previous scene's maps where they hold the same: views memoised on them stay as they are.
  const placeCount = prev !== null && sameMap(prev.placeCount, counts, (a, b) => a === b) ? prev.placeCount : counts;
  const drawnIds = prev !== null && sameSet(prev.drawnIds, ids) ? prev.drawnIds : ids;
  return { placeCount, drawnIds, drawn };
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
 * With the scene of another layout, each tree whose layout it drew keeps its place index, and the
 * counts, roles and drawn ids that came out the same are the previous scene's own.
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
      const depth = rowDepthOf(t.layout, nodes, size);
      if (sameRows(depth.rows, t.rowDepth)) {
        // Kept for its depths; its tally (of the records before) is taken afresh next time.
        rowTallies.delete(t);
        return t;
      }
      changed = true;
      const tree = { ...t, rowDepth: depth.rows };
      rowTallies.set(tree, depth.tally);
      return tree;
    });
    if (!changed) return prev;
    const next = { ...prev, trees };
    const drawn = drawnCounts.get(prev);
    if (drawn !== undefined) drawnCounts.set(next, drawn);
    return next;
  }
  // A tree whose layout the previous scene drew keeps its place index (and itself, rows alike); a
  // tree laid out again from the one it drew has its index and the counts moved on by what changed.
  const before = new Map(prev?.trees.map((t) => [t.key, t]));
  const changes: PlaceChange[] = [];
  let changesKnown = prev !== null;
  const treeOf = (key: string, kind: SceneTree["kind"], rootId: string, n: number, x: number, y: number, l: InstanceLayout): SceneTree => {
    const old = before.get(key);
    // A key met twice leaves the counts to be made afresh.
    if (!before.delete(key) && prev !== null && prev.trees.some((t) => t.key === key)) changesKnown = false;
    if (old === undefined || old.layout !== l) {
      const change = old === undefined ? { gone: [], added: l.instances } : placeChange(old.layout.instances, l.instances);
      const byPath = change !== null && old !== undefined ? byPathAfter(old.byPath, change) : null;
      if (change === null) changesKnown = false;
      else changes.push(change);
      if (old !== undefined) notePlacesBefore(l.instances, old.layout.instances);
      const depth = (change !== null && old !== undefined ? rowDepthAfter(old, change, prevNodes, nodes, size) : null) ?? rowDepthOf(l, nodes, size);
      const rows = old !== undefined && sameRows(depth.rows, old.rowDepth) ? old.rowDepth : depth.rows;
      const tree = { key, kind, rootId, n, x, y, layout: l, byPath: byPath ?? byPathOf(l), rowDepth: rows };
      rowTallies.set(tree, depth.tally);
      return tree;
    }
    // The same places: the same depths unless a record changed a count.
    const tally = rowTallies.get(old);
    const depth = tally !== undefined && sameLines(prevNodes, nodes, size) ? { rows: old.rowDepth, tally } : rowDepthOf(l, nodes, size);
    const rows = sameRows(depth.rows, old.rowDepth) ? old.rowDepth : depth.rows;
    if (rows === old.rowDepth && old.rootId === rootId && old.n === n && old.x === x && old.y === y) {
      rowTallies.set(old, depth.tally);
      return old;
    }
    const tree = { ...old, rootId, n, x, y, rowDepth: rows };
    rowTallies.set(tree, depth.tally);
    return tree;
  };
  const trees: SceneTree[] = [treeOf("main", "main", project.tree.topEventId, 0, 0, 0, layout.main)];
  for (const b of layout.blocks) trees.push(treeOf("block:" + b.nodeId, "block", b.nodeId, b.n, b.x, b.y, b.layout));
  for (const b of layout.floatingFDEPs) trees.push(treeOf("floating:" + b.nodeId, "floating", b.nodeId, 0, b.x, b.y, b.layout));
  for (const t of before.values()) changes.push({ gone: t.layout.instances, added: [] });

  const all = allInstances(layout);
  const counted = (changesKnown && prev !== null ? countsAfter(prev, changes) : null) ?? countsOf(all, prev);

  const roles = spareRolesOf(nodes, prevNodes);
  const spareRoles = prev !== null && sameMap(prev.spareRoles, roles, (a, b) => a.role === b.role && a.index === b.index) ? prev.spareRoles : roles;

  const scene: Scene = { layout, trees, all, placeCount: counted.placeCount, spareRoles, bounds: canvasBounds(layout), drawnIds: counted.drawnIds };
  drawnCounts.set(scene, counted.drawn);
  return scene;
}

/** The ids drawn now that were not drawn before (none for the first drawing). */
export function newNodeIds(previous: ReadonlySet<string> | null, current: ReadonlySet<string>): Set<string> {
  const out = new Set<string>();
  if (previous === null || previous === current) return out;
  // Drawn ids derived from the previous ones know what they gained.
  const known = entered.get(current);
  if (known !== undefined && known.from === previous) return new Set(known.ids);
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
