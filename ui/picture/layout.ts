// Tree layout: where every drawn place of every node goes. Offers `layoutTree` (main tree, transfer
// blocks, floating functional-dependency gates) in the standard, compact, double and free
// arrangements, the id-only variant, free-position seeding and the arrangement of transfer blocks,
// and the layout memo with which a caller that lays out one document again and again (the canvas)
// has each layout lay out only the subtrees that changed since the last. Needs the project model,
// ./nodeSize, ./layoutTypes and ./subtreeLayout. Pure and synchronous but for the memo the caller
// owns: never changes its inputs, never throws on a missing node; a layout made with a memo is the
// layout made without.
import { isGateNode, lookupNode, ownValue, pathKey, triggerOf } from "../document";
import type { LayoutMode, NodeMap, NodePath, NodeSize, Point, Project } from "../document";
import { layoutHalfWidth, nodeSizeOf } from "./nodeSize";
import { COMPACT_SPACING, DEFAULT_ROW_EXTRA, emptyLayout, ID_ONLY_SPACING, instanceKey, SEED_DX, SEED_DY, STANDARD_SPACING, type DisplayMode, type InstanceLayout, type LayoutBlock, type LayoutInstance, type LayoutSpacing, type TreeLayout } from "./layoutTypes";
import { layoutSub, measured, placeMemo, placesOf, type Ctx, type PlaceMemo } from "./subtreeLayout";
import { changedSubtrees, createSubtreeChanges, type SubtreeChanges } from "./subtreeChanges";

export * from "./layoutTypes";

// ---------------------------------------------------------------------------------------------
// Whole layout

interface LayoutSettings {
  spacing: LayoutSpacing;
  idOnly: boolean;
  size: NodeSize;
  double: boolean;
  free: boolean;
  transferMode: boolean;
  rowExtra: number;
  nameInCircle: boolean;
}

function settingsFor(
  project: Project,
  displayMode: DisplayMode,
  layoutMode: LayoutMode,
  idOnly: boolean,
  rowExtra: number,
  nameInCircle: boolean,
): LayoutSettings {
  const mode: LayoutMode = idOnly ? "standard" : layoutMode;
  const spacing = idOnly
    ? ID_ONLY_SPACING
    : mode === "compact" || mode === "double"
      ? COMPACT_SPACING
      : STANDARD_SPACING;
  return {
    spacing,
    idOnly,
    size: idOnly ? "standard" : nodeSizeOf(project),
    double: mode === "double",
    free: mode === "free",
    transferMode: displayMode === "transfer",
    rowExtra: Number.isFinite(rowExtra) ? rowExtra : DEFAULT_ROW_EXTRA,
    nameInCircle,
  };
}

/** The memos of one tree (main, block or floating gate) by the settings it was laid out with. */
interface TreeMemo {
  key: string;
  root: PlaceMemo;
  /** The number of the tree's last layout. */
  gen: number;
}

/**
 * What the last layouts made with it were made from: hand the same memo to each layout of one
 * document (one memo per caller; each layout keeps the memos of the trees it drew and drops the rest).
 */
export interface LayoutMemo {
  trees: Map<string, TreeMemo>;
  used: Set<string>;
  /** Which subtrees each node map changed from the one before. */
  changes: SubtreeChanges;
  /** The places the last layout walked into rather than gave back whole, over all its trees. */
  walked: number;
}

export function createLayoutMemo(): LayoutMemo {
  return { trees: new Map(), used: new Set(), changes: createSubtreeChanges(), walked: 0 };
}

function settingsKey(s: LayoutSettings, path: NodePath, breaks: readonly string[], blockRoot: string | null): string {
  const sp = s.spacing;
  return JSON.stringify([sp.gateHW, sp.topHW, sp.leafHW, sp.sibGap, sp.condDX, sp.condHW, sp.rowGap, s.idOnly, s.size, s.double, s.transferMode, s.rowExtra, s.nameInCircle, path, breaks, blockRoot]);
}

/** The memo of the tree at `path`, fresh when the tree or its settings differ from the last; its layout number moved on. */
function treeMemo(memo: LayoutMemo | undefined, slot: string, s: LayoutSettings, path: NodePath, breaks: readonly string[], blockRoot: string | null): TreeMemo {
  if (memo === undefined) return { key: "", root: placeMemo(path), gen: 0 };
  const key = settingsKey(s, path, breaks, blockRoot);
  memo.used.add(slot);
  const last = memo.trees.get(slot);
  if (last !== undefined && last.key === key) {
    last.gen += 1;
    return last;
  }
  const tree = { key, root: placeMemo(path), gen: 0 };
  memo.trees.set(slot, tree);
  return tree;
}

/** Drops the memos of the trees the last layout did not draw. */
function dropUnused(memo: LayoutMemo | undefined): void {
  if (memo === undefined) return;
  for (const slot of [...memo.trees.keys()]) if (!memo.used.has(slot)) memo.trees.delete(slot);
  memo.used.clear();
}

/** One tree: the main tree (slot "main"), a transfer block or a floating gate (slot by its root). */
function layOut(
  project: Project,
  s: LayoutSettings,
  path: NodePath,
  breakIds: readonly string[],
  blockRoot: string | null,
  memo: LayoutMemo | undefined,
  slot: string,
): InstanceLayout {
  const breaks = new Set(breakIds);
  const tree = treeMemo(memo, slot, s, path, breakIds, blockRoot);
  const ctx: Ctx = {
    nodes: project.tree.nodes,
    spacing: s.spacing,
    idOnly: s.idOnly,
    size: s.size,
    nameInCircle: s.nameInCircle,
    rowExtra: s.rowExtra,
    double: s.double,
    transferMode: s.transferMode,
    breaks,
    blockRoot,
    counter: 0,
    laidOut: new Set(),
    gen: tree.gen,
    changed: memo === undefined ? null : changedSubtrees(memo.changes, project.tree.nodes),
    walked: 0,
  };
  const piece = layoutSub(ctx, tree.root, lookupNode(ctx.nodes, path[path.length - 1]), tree.gen - 1);
  if (memo !== undefined) memo.walked += ctx.walked;
  return placesOf(piece);
}

/** The keys of `breaks` whose node is intermediate, in the map's order. */
function breaksInForce(project: Project): string[] {
  const breaks = project.breaks;
  if (!breaks) return [];
  return Object.keys(breaks).filter((id) => lookupNode(project.tree.nodes, id)?.kind === "intermediate");
}

/** The first path from the top to the node found breadth first along gate children, or null. */
function pathFromTop(nodes: NodeMap, top: string, target: string): NodePath | null {
  const parent = new Map<string, string | null>([[top, null]]);
  const queue: string[] = [top];
  for (let head = 0; head < queue.length; head++) {
    const id = queue[head];
    if (id === target) {
      const path: string[] = [];
      for (let at: string | null = id; at !== null; at = parent.get(at) ?? null) path.push(at);
      return path.reverse();
    }
    const node = lookupNode(nodes, id);
    if (!isGateNode(node)) continue;
    for (const c of node?.children ?? []) {
      if (parent.has(c)) continue;
      parent.set(c, id);
      queue.push(c);
    }
  }
  return null;
}

/** Whether the instance is the trigger of the functional-dependency gate directly above it. */
export function isTriggerInstance(inst: LayoutInstance, nodes: NodeMap): boolean {
  if (inst.path.length < 2) return false;
  const gate = lookupNode(nodes, inst.path[inst.path.length - 2]);
  return gate?.gate?.type === "fdep" && triggerOf(gate) === inst.nodeId;
}

/** The last copy of each automatic place moved to a free position. */
const freeCopies = new WeakMap<LayoutInstance, LayoutInstance>();

/**
 * The place at (x, y): the place itself where it stands there, else its copy there (the same copy
 * as last time while the place and the position stay).
 */
function placedAt(inst: LayoutInstance, x: number, y: number): LayoutInstance {
  if (Object.is(inst.x, x) && Object.is(inst.y, y)) return inst;
  const last = freeCopies.get(inst);
  if (last !== undefined && Object.is(last.x, x) && Object.is(last.y, y)) return last;
  const copy = { ...inst, x, y };
  freeCopies.set(inst, copy);
  return copy;
}

/**
 * Free arrangement: each instance goes to its stored position (by instance key), else to its
 * automatic one; a trigger keeps its automatic offset from its gate's final position.
 */
function withFreePositions(
  layout: InstanceLayout,
  origin: Point,
  stored: Record<string, Point> | undefined,
  nodes: NodeMap,
): InstanceLayout {
  const finals = new Map<string, Point>();
  const autos = new Map<string, Point>();
  const out: LayoutInstance[] = [];
  for (const inst of layout.instances) {
    const auto = { x: inst.x + origin.x, y: inst.y + origin.y };
    const key = instanceKey(inst);
    let pos: Point = auto;
    const gateKey = inst.path.length >= 2 ? pathKey(inst.path.slice(0, -1)) : "";
    if (isTriggerInstance(inst, nodes) && finals.has(gateKey)) {
      const gateFinal = finals.get(gateKey) as Point;
      const gateAuto = autos.get(gateKey) as Point;
      pos = { x: gateFinal.x + auto.x - gateAuto.x, y: gateFinal.y + auto.y - gateAuto.y };
    } else {
      const s = ownValue(stored, key);
      if (s && Number.isFinite(s.x) && Number.isFinite(s.y)) pos = { x: s.x, y: s.y };
    }
    finals.set(key, pos);
    autos.set(key, auto);
    out.push(placedAt(inst, pos.x, pos.y));
  }
  return measured(out);
}

function finiteOr0(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/**
 * Lays out the project: the main tree under the top event, one block per transfer break that can be
 * reached from the top (by ascending number), and one block per floating gate.
 */
export function layoutTree(
  project: Project,
  displayMode: DisplayMode = "full",
  layoutMode: LayoutMode = "standard",
  idOnly = false,
  rowExtra: number = DEFAULT_ROW_EXTRA,
  nameInCircle = false,
  memo?: LayoutMemo,
): TreeLayout {
  const nodes = project.tree.nodes;
  const top = project.tree.topEventId;
  if (memo !== undefined) memo.walked = 0;
  if (!lookupNode(nodes, top)) {
    dropUnused(memo);
    return { main: emptyLayout(), blocks: [], floatingFDEPs: [] };
  }

  const s = settingsFor(project, displayMode, layoutMode, idOnly, rowExtra, nameInCircle);
  const breakIds = breaksInForce(project);

  const main = layOut(project, s, [top], breakIds, null, memo, "main");

  const blocks: LayoutBlock[] = [];
  for (const id of breakIds) {
    const path = pathFromTop(nodes, top, id);
    if (!path) continue;
    const entry = ownValue(project.breaks, id);
    blocks.push({
      nodeId: id,
      n: finiteOr0(entry?.n),
      x: finiteOr0(entry?.x),
      y: finiteOr0(entry?.y),
      layout: layOut(project, s, path, breakIds, id, memo, "block:" + id),
    });
  }
  blocks.sort((a, b) => a.n - b.n);

  const floatingFDEPs: LayoutBlock[] = [];
  for (const id of Object.keys(project.floatingRoots ?? {})) {
    if (!lookupNode(nodes, id)) continue;
    const entry = ownValue(project.floatingRoots, id);
    floatingFDEPs.push({
      nodeId: id,
      n: 0,
      x: finiteOr0(entry?.x),
      y: finiteOr0(entry?.y),
      layout: layOut(project, s, [id], breakIds, id, memo, "floating:" + id),
    });
  }
  dropUnused(memo);

  if (!s.free || idOnly) return { main, blocks, floatingFDEPs };

  const stored = project.layout;
  const free = (b: LayoutBlock): LayoutBlock => ({
    ...b,
    x: 0,
    y: 0,
    layout: withFreePositions(b.layout, b, stored, nodes),
  });
  return {
    main: withFreePositions(main, { x: 0, y: 0 }, stored, nodes),
    blocks: blocks.map(free),
    floatingFDEPs: floatingFDEPs.map(free),
  };
}

/** The main tree alone, a broken-out node drawn in full where it stands. */
export function mainTreeLayout(
  project: Project,
  displayMode: DisplayMode = "full",
  layoutMode: LayoutMode = "standard",
  rowExtra: number = DEFAULT_ROW_EXTRA,
  nameInCircle = false,
  memo?: LayoutMemo,
): InstanceLayout {
  const top = project.tree.topEventId;
  if (memo !== undefined) memo.walked = 0;
  if (!lookupNode(project.tree.nodes, top)) return emptyLayout();
  const s = settingsFor(project, displayMode, layoutMode, false, rowExtra, nameInCircle);
  const main = layOut(project, s, [top], [], null, memo, "main");
  dropUnused(memo);
  return s.free ? withFreePositions(main, { x: 0, y: 0 }, project.layout, project.tree.nodes) : main;
}

/** Every instance with absolute coordinates: main tree, then transfer blocks, then floating gates. */
export function allInstances(layout: TreeLayout): LayoutInstance[] {
  const out = layout.main.instances.slice();
  for (const b of [...layout.blocks, ...layout.floatingFDEPs]) {
    for (const i of b.layout.instances) out.push({ ...i, x: i.x + b.x, y: i.y + b.y });
  }
  return out;
}

/** The drop of the second row of a double-row block for the given display settings. */
export function rowExtraFor(nameInCircle: boolean, showProbs: boolean, radius = 28): number {
  const base = nameInCircle ? (showProbs ? 62 : 45) : showProbs ? 89 : 60;
  return base + 12 + 2 * radius - 28;
}

/**
 * A complete free-position map: stored positions stay; a new place under a stored parent goes 130
 * right of its rightmost stored sibling, or 120 below the parent when no sibling is stored; any
 * other place takes its automatic position. Only stored positions count as anchors.
 */
export function seedFreePositions(
  instances: readonly LayoutInstance[],
  stored: Record<string, Point> | undefined,
): Record<string, Point> {
  const parentKeyOf = (i: LayoutInstance): string | null =>
    i.path.length >= 2 ? pathKey(i.path.slice(0, -1)) : null;

  // The rightmost stored sibling of each parent path (first on a tie).
  const rightmost = new Map<string, Point>();
  for (const i of instances) {
    const pk = parentKeyOf(i);
    if (pk === null) continue;
    const s = ownValue(stored, instanceKey(i));
    if (!s) continue;
    const best = rightmost.get(pk);
    if (!best || s.x > best.x) rightmost.set(pk, s);
  }

  const order = instances.map((inst, index) => ({ inst, index }));
  order.sort((a, b) => a.inst.path.length - b.inst.path.length || a.index - b.index);

  const out = Object.create(null) as Record<string, Point>;
  for (const { inst } of order) {
    const key = instanceKey(inst);
    const own = ownValue(stored, key);
    if (own) {
      out[key] = { x: own.x, y: own.y };
      continue;
    }
    const pk = parentKeyOf(inst);
    const parent = pk === null ? undefined : ownValue(stored, pk);
    if (pk !== null && parent) {
      const sib = rightmost.get(pk);
      out[key] = sib ? { x: sib.x + SEED_DX, y: sib.y } : { x: parent.x, y: parent.y + SEED_DY };
      continue;
    }
    out[key] = { x: inst.x, y: inst.y };
  }
  return out;
}

/** Start of the transfer blocks right of the main tree, the gap between blocks, and the grid. */
export const BLOCKS_DX = 140;
export const BLOCKS_GAP = 60;
export const BLOCKS_GRID = 20;

const toGrid = (v: number): number => Math.round(v / BLOCKS_GRID) * BLOCKS_GRID;

/** New origins of the transfer blocks, side by side right of the main tree and top-aligned. */
export function arrangeBlocks(project: Project, displayMode: DisplayMode = "full"): Record<string, Point> {
  const layout = layoutTree(project, displayMode, project.layoutMode ?? "standard");
  const out = Object.create(null) as Record<string, Point>;
  if (layout.blocks.length === 0) return out;
  const size = nodeSizeOf(project);
  const hw = (id: string): number => {
    const node = lookupNode(project.tree.nodes, id);
    return node ? layoutHalfWidth(node, size, false) : 42;
  };
  let cursor = toGrid(layout.main.width + BLOCKS_DX);
  for (const b of layout.blocks) {
    let lo = Infinity;
    let hi = -Infinity;
    for (const i of b.layout.instances) {
      const h = hw(i.nodeId);
      lo = Math.min(lo, i.x - h);
      hi = Math.max(hi, i.x + h);
    }
    if (!Number.isFinite(lo)) {
      lo = 0;
      hi = 0;
    }
    const ox = cursor - lo;
    out[b.nodeId] = { x: toGrid(ox), y: 0 };
    cursor = ox + hi + BLOCKS_GAP;
  }
  return out;
}

