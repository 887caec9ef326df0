// Subtree layout: the places of a subtree relative to its root, laid out as a tidy tree (children
// packed by their row contours, leaves of a double arrangement in two rows), with transfer marks
// where a break or a repeated subtree is cut. Needs the project model, ./nodeSize and ./gateParts.
// Pure.
import { conditionOf, lookupNode, triggerOf } from "../document";
import type { NodeMap, NodePath, NodeSize, TreeNode } from "../document";
import { ordinaryChildren } from "./gateParts";
import { conditionWidthOf, layoutHalfWidth, leafRadiusOf, tierRadius } from "./nodeSize";
import { CONDITION_DY, DOUBLE_MIN_LEAVES, emptyLayout, MAX_PATH, MAX_VISITED, ROW_BASE, type InstanceLayout, type LayoutInstance, type LayoutSpacing } from "./layoutTypes";

function isLeafKind(node: TreeNode | undefined): boolean {
  const k = node?.kind;
  return k === "basic" || k === "undeveloped" || k === "conditional" || k === "house";
}

export interface Ctx {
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
export interface Sub {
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

export function layoutSub(ctx: Ctx, path: NodePath): Sub {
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
export function normalised(instances: LayoutInstance[]): InstanceLayout {
  if (instances.length === 0) return emptyLayout();
  let minX = Infinity;
  for (const i of instances) minX = Math.min(minX, i.x);
  for (const i of instances) i.x -= minX;
  return measured(instances);
}

export function measured(instances: LayoutInstance[]): InstanceLayout {
  if (instances.length === 0) return emptyLayout();
  let w = -Infinity;
  let h = -Infinity;
  for (const i of instances) {
    w = Math.max(w, i.x);
    h = Math.max(h, i.y);
  }
  return { instances, width: w, height: h };
}

