// Tree layout: where every drawn place of every node goes. Offers `layoutTree` (main tree, transfer
// blocks, floating functional-dependency gates) in the standard, compact, double and free
// arrangements, the id-only variant, free-position seeding and the arrangement of transfer blocks.
// Needs the project model and ./nodeSize. Pure and synchronous: never changes its inputs, never
// throws on a missing node; callers memoise the results.
import { conditionOf, isGateNode, lookupNode, ownValue, pathKey, triggerOf, OUT_SUFFIX } from "../document";
import type { LayoutMode, NodeMap, NodePath, NodeSize, Point, Project, TreeNode } from "../document";
import { ordinaryChildren } from "./gateParts";
import { conditionWidthOf, layoutHalfWidth, leafRadiusOf, nodeSizeOf, tierRadius } from "./nodeSize";

export type DisplayMode = "full" | "transfer";

/** One drawn place of a node. */
export interface LayoutInstance {
  /** Ids from the root of its tree down to the node. */
  path: NodePath;
  nodeId: string;
  /** Centre of the node. */
  x: number;
  y: number;
  /** A transfer-in mark: an intermediate node drawn without its subtree. */
  transfer?: boolean;
  /** "out" for the transfer-out mark of a broken-out node inside another tree. */
  xfer?: "out";
}

/** Instances with the largest centre x and y (0 when there are none). */
export interface InstanceLayout {
  instances: LayoutInstance[];
  width: number;
  height: number;
}

/** A transfer block or a floating gate: its root, number, origin and layout relative to the origin. */
export interface LayoutBlock {
  nodeId: string;
  n: number;
  x: number;
  y: number;
  layout: InstanceLayout;
}

export interface TreeLayout {
  main: InstanceLayout;
  /** Transfer blocks by ascending number. */
  blocks: LayoutBlock[];
  /** Floating functional-dependency gates (number 0). */
  floatingFDEPs: LayoutBlock[];
}

export interface LayoutSpacing {
  gateHW: number;
  topHW: number;
  leafHW: number;
  sibGap: number;
  condDX: number;
  condHW: number;
  rowGap: number;
}

export const STANDARD_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 60, topHW: 60, leafHW: 42, sibGap: 16, condDX: 102, condHW: 56, rowGap: 120,
};
export const COMPACT_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 60, topHW: 60, leafHW: 42, sibGap: 10, condDX: 102, condHW: 56, rowGap: 120,
};
export const ID_ONLY_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 30, topHW: 30, leafHW: 34, sibGap: 12, condDX: 56, condHW: 20, rowGap: 120,
};

/** A condition event sits this far below its gate's centre. */
export const CONDITION_DY = 54;
/** Least number of leaf children that a double-row block needs. */
export const DOUBLE_MIN_LEAVES = 5;
/** Base of the row distance, to which the largest leaf radius of the row is added. */
export const ROW_BASE = 92;
/** Past this many visited instances in one tree, intermediate nodes become transfer-in marks. */
export const MAX_VISITED = 6000;
/** Paths longer than this are cut by a transfer-in mark. */
export const MAX_PATH = 500;
/** Default drop of the second row of a double-row block. */
export const DEFAULT_ROW_EXTRA = 129;
/** Seeded free positions: right of the rightmost placed sibling, or below the parent. */
export const SEED_DX = 130;
export const SEED_DY = 120;

export function instanceKey(inst: LayoutInstance): string {
  return inst.xfer === "out" ? pathKey(inst.path) + OUT_SUFFIX : pathKey(inst.path);
}

export { pathKey };

function emptyLayout(): InstanceLayout {
  return { instances: [], width: 0, height: 0 };
}

function isLeafKind(node: TreeNode | undefined): boolean {
  const k = node?.kind;
  return k === "basic" || k === "undeveloped" || k === "conditional" || k === "house";
}

// ---------------------------------------------------------------------------------------------
// Subtree layout

interface Ctx {
  nodes: NodeMap;
  spacing: LayoutSpacing;
  idOnly: boolean;
  size: NodeSize;
  nameInCircle: boolean;
  rowExtra: number;
  double: boolean;
  transferMode: boolean;
  /** Breaks in force: their places outside their own block are transfer-out marks. */
  breaks: ReadonlySet<string>;
  blockRoot: string | null;
  counter: number;
  laidOut: Set<string>;
}

/** A laid-out subtree: instances relative to its root, and per row the left and right edges. */
interface Sub {
  inst: LayoutInstance[];
  left: number[];
  right: number[];
}

function halfWidth(ctx: Ctx, node: TreeNode | undefined): number {
  if (ctx.idOnly) {
    if (node?.kind === "top") return ctx.spacing.topHW;
    if (node?.kind === "intermediate") return ctx.spacing.gateHW;
    return ctx.spacing.leafHW;
  }
  return layoutHalfWidth(node, ctx.size, ctx.nameInCircle);
}

/** The leaf radius that widens rows: basic, undeveloped and house events only. */
function rowLeafRadius(ctx: Ctx, node: TreeNode | undefined): number {
  if (ctx.idOnly) return 0;
  const k = node?.kind;
  return k === "basic" || k === "undeveloped" || k === "house" ? leafRadiusOf(node, ctx.size) : 0;
}

function mark(path: NodePath, leafHW: number, kind: "in" | "out"): Sub {
  const inst: LayoutInstance = { path, nodeId: path[path.length - 1], x: 0, y: 0 };
  if (kind === "in") inst.transfer = true;
  else inst.xfer = "out";
  return { inst: [inst], left: [-leafHW], right: [leafHW] };
}

function shiftX(sub: Sub, dx: number): void {
  if (dx === 0) return;
  for (const i of sub.inst) i.x += dx;
  for (let r = 0; r < sub.left.length; r++) sub.left[r] += dx;
  for (let r = 0; r < sub.right.length; r++) sub.right[r] += dx;
}

/** Merges the contours of `b` into `a`, row by row. */
function mergeContours(aLeft: number[], aRight: number[], bLeft: readonly number[], bRight: readonly number[]): void {
  for (let r = 0; r < bLeft.length; r++) {
    if (r < aLeft.length) {
      aLeft[r] = Math.min(aLeft[r], bLeft[r]);
      aRight[r] = Math.max(aRight[r], bRight[r]);
    } else {
      aLeft.push(bLeft[r]);
      aRight.push(bRight[r]);
    }
  }
}

function doubleBlock(ctx: Ctx, path: NodePath, leaves: readonly string[]): Sub {
  const { sibGap } = ctx.spacing;
  // Each leaf of the block is a visited instance, as it would be laid out on its own.
  ctx.counter += leaves.length;
  const tier = ctx.idOnly ? 28 : tierRadius(ctx.size);
  let maxR = 0;
  for (const id of leaves) maxR = Math.max(maxR, rowLeafRadius(ctx, lookupNode(ctx.nodes, id)));
  const drop = ctx.rowExtra + 1.5 * Math.max(0, maxR - tier);
  const inst: LayoutInstance[] = [];
  const left = [Infinity, Infinity];
  const right = [-Infinity, -Infinity];
  let x = 0;
  let prevHw = 0;
  leaves.forEach((id, i) => {
    const hw = halfWidth(ctx, lookupNode(ctx.nodes, id));
    if (i > 0) x += (prevHw + hw) / 2 + sibGap / 2;
    prevHw = hw;
    const row = i % 2;
    inst.push({ path: [...path, id], nodeId: id, x, y: row === 1 ? drop : 0 });
    left[row] = Math.min(left[row], x - hw);
    right[row] = Math.max(right[row], x + hw);
  });
  return { inst, left, right };
}

function layoutSub(ctx: Ctx, path: NodePath): Sub {
  ctx.counter++;
  const { spacing } = ctx;
  const id = path[path.length - 1];
  const node = lookupNode(ctx.nodes, id);
  const intermediate = node?.kind === "intermediate";

  if (intermediate && ctx.breaks.has(id) && id !== ctx.blockRoot) return mark(path, spacing.leafHW, "out");
  if (intermediate) {
    if ((ctx.transferMode && ctx.laidOut.has(id)) || ctx.counter > MAX_VISITED || path.length > MAX_PATH) {
      return mark(path, spacing.leafHW, "in");
    }
    ctx.laidOut.add(id);
  }

  const hw = halfWidth(ctx, node);
  const kids = ordinaryChildren(node);
  let x = 0;
  let inst: LayoutInstance[];
  let left: number[];
  let right: number[];

  if (kids.length === 0) {
    inst = [{ path, nodeId: id, x: 0, y: 0 }];
    left = [-hw];
    right = [hw];
  } else {
    let maxR = 0;
    for (const c of kids) maxR = Math.max(maxR, rowLeafRadius(ctx, lookupNode(ctx.nodes, c)));
    const rowDist = Math.max(spacing.rowGap, ROW_BASE + maxR);

    const leafKids = kids.filter((c) => isLeafKind(lookupNode(ctx.nodes, c)));
    const useBlock = ctx.double && node?.gate?.type !== "fdep" && leafKids.length >= DOUBLE_MIN_LEAVES;

    const parts: Sub[] = [];
    let blockIndex = -1;
    for (const c of kids) {
      const child = lookupNode(ctx.nodes, c);
      if (useBlock && isLeafKind(child)) {
        if (blockIndex < 0) {
          blockIndex = parts.length;
          parts.push(doubleBlock(ctx, path, leafKids));
        }
        continue;
      }
      parts.push(layoutSub(ctx, [...path, c]));
    }

    const first = parts[0];
    const jl = first.left.slice();
    const jr = first.right.slice();
    for (let k = 1; k < parts.length; k++) {
      const p = parts[k];
      const common = Math.min(jr.length, p.left.length);
      let shift = 0;
      for (let r = 0; r < common; r++) shift = Math.max(shift, jr[r] + spacing.sibGap - p.left[r]);
      shiftX(p, shift);
      mergeContours(jl, jr, p.left, p.right);
    }

    if (blockIndex >= 0) {
      let lo = Infinity;
      let hi = -Infinity;
      parts.forEach((p, k) => {
        const direct = k === blockIndex ? p.inst : [p.inst[0]];
        for (const i of direct) {
          lo = Math.min(lo, i.x);
          hi = Math.max(hi, i.x);
        }
      });
      x = (lo + hi) / 2;
    } else {
      x = (parts[0].inst[0].x + parts[parts.length - 1].inst[0].x) / 2;
    }

    inst = [{ path, nodeId: id, x, y: 0 }];
    for (const p of parts) {
      for (const i of p.inst) {
        i.y += rowDist;
        inst.push(i);
      }
    }
    left = [x - hw, ...jl];
    right = [x + hw, ...jr];
  }

  // The condition sits right of the gate at a fixed distance from its left edge.
  const cond = conditionOf(node);
  if (cond !== undefined) {
    const c = ctx.idOnly ? spacing.condHW : conditionWidthOf(lookupNode(ctx.nodes, cond), ctx.size) / 2;
    const cx = x + spacing.condDX - spacing.condHW + c;
    inst.push({ path: [...path, cond], nodeId: cond, x: cx, y: CONDITION_DY });
    const edge = cx + c;
    right[0] = Math.max(right[0], edge);
    if (right.length > 1) right[1] = Math.max(right[1], edge);
  }

  const trig = triggerOf(node);
  if (trig !== undefined) {
    if (node?.gate?.type === "fdep") {
      // The trigger's whole subtree stands left of the gate's subtree.
      const t = layoutSub(ctx, [...path, trig]);
      const common = Math.min(left.length, t.right.length);
      let move = Infinity;
      for (let r = 0; r < common; r++) move = Math.min(move, left[r] - spacing.sibGap - t.right[r]);
      shiftX(t, move);
      for (const i of t.inst) inst.push(i);
      mergeContours(left, right, t.left, t.right);
    } else {
      inst.push({ path: [...path, trig], nodeId: trig, x: x - spacing.condDX, y: CONDITION_DY });
      const edge = x - spacing.condDX - spacing.condHW;
      left[0] = Math.min(left[0], edge);
      if (left.length > 1) left[1] = Math.min(left[1], edge);
    }
  }

  return { inst, left, right };
}

/** Moves the instances so that the smallest x is 0, and measures them. */
function normalised(instances: LayoutInstance[]): InstanceLayout {
  if (instances.length === 0) return emptyLayout();
  let minX = Infinity;
  for (const i of instances) minX = Math.min(minX, i.x);
  for (const i of instances) i.x -= minX;
  return measured(instances);
}

function measured(instances: LayoutInstance[]): InstanceLayout {
  if (instances.length === 0) return emptyLayout();
  let w = -Infinity;
  let h = -Infinity;
  for (const i of instances) {
    w = Math.max(w, i.x);
    h = Math.max(h, i.y);
  }
  return { instances, width: w, height: h };
}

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

function layOut(
  project: Project,
  s: LayoutSettings,
  path: NodePath,
  breaks: ReadonlySet<string>,
  blockRoot: string | null,
): InstanceLayout {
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
  };
  return normalised(layoutSub(ctx, path).inst);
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
    out.push({ ...inst, x: pos.x, y: pos.y });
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
): TreeLayout {
  const nodes = project.tree.nodes;
  const top = project.tree.topEventId;
  if (!lookupNode(nodes, top)) return { main: emptyLayout(), blocks: [], floatingFDEPs: [] };

  const s = settingsFor(project, displayMode, layoutMode, idOnly, rowExtra, nameInCircle);
  const breakIds = breaksInForce(project);
  const breakSet = new Set(breakIds);

  const main = layOut(project, s, [top], breakSet, null);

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
      layout: layOut(project, s, path, breakSet, id),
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
      layout: layOut(project, s, [id], breakSet, id),
    });
  }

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
): InstanceLayout {
  const top = project.tree.topEventId;
  if (!lookupNode(project.tree.nodes, top)) return emptyLayout();
  const s = settingsFor(project, displayMode, layoutMode, false, rowExtra, nameInCircle);
  const main = layOut(project, s, [top], new Set(), null);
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
