// Subtree layout: the places of a subtree relative to its root, laid out as a tidy tree (children
// packed by their row contours, leaves of a double arrangement in two rows), with transfer marks
// where a break or a repeated subtree is cut. A laid-out subtree is an immutable piece that holds
// its children's pieces at offsets, so a parent moves a child without touching its places. A memo
// of the pieces by place lets the next layout take back every piece whose node records (its own,
// its children's, its condition's) are the same objects and whose children's pieces came back:
// an edit lays out again only the subtrees it changed and the path above them, and the places that
// stay where they were are given back as the same objects. Needs the project model, ./nodeSize
// and ./gateParts. Pure but for the memo the caller owns.
import { conditionOf, isGateNode, lookupNode, triggerOf } from "../document";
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
  /** Intermediate ids laid out in full so far (kept in the transfer display only, which reads it). */
  laidOut: Set<string>;
  /** This layout's number in its tree's memo (one more than the last layout's). */
  gen: number;
  /** Ids whose subtree may hold other records than at the last layout; null: any subtree may. */
  changed: ReadonlySet<string> | null;
  /** Places walked into (rather than given back whole), for the tests. */
  walked: number;
}

/** A place the piece draws itself: where it stands in the piece's frame, and what it drew last. */
interface Own {
  path: NodePath;
  nodeId: string;
  x: number;
  y: number;
  transfer?: true;
  xfer?: "out";
  /** The place object last written for it, given back while it stays where it was. */
  last: LayoutInstance | null;
}

/** A child piece placed in its parent's frame. */
interface Placed {
  piece: Piece;
  dx: number;
  dy: number;
}

/** In drawing order: a place of the piece itself, or a child piece. */
type Item = Own | Placed;

function isPlaced(item: Item): item is Placed {
  return (item as Placed).piece !== undefined;
}

/** A laid-out subtree, relative to its own frame; never changed once made. */
export interface Piece {
  items: readonly Item[];
  /** Per row, the left and right edges of what the subtree draws. */
  left: readonly number[];
  right: readonly number[];
  /** The x of the root place (of a double-row block: its least and greatest leaf x). */
  lo: number;
  hi: number;
  /** The number of places. */
  count: number;
}

/** `a` moved by `d`; a zero move leaves the number as it is. */
function moved(a: number, d: number): number {
  return d === 0 ? a : a + d;
}

function own(path: NodePath, nodeId: string, x: number, y: number): Own {
  return { path, nodeId, x, y, last: null };
}

function pieceOf(items: Item[], left: readonly number[], right: readonly number[], lo: number, hi: number): Piece {
  let count = 0;
  for (const it of items) count += isPlaced(it) ? it.piece.count : 1;
  return { items, left, right, lo, hi, count };
}

const FULL = 0;
const MARK_IN = 1;
const MARK_OUT = 2;

const NONE: readonly never[] = Object.freeze([]);

/** A double-row block of leaf children, with the leaves and leaf records it was made from. */
interface BlockMemo {
  piece: Piece;
  kids: readonly string[];
  deps: readonly (TreeNode | undefined)[];
}

/**
 * The memo of one place: the piece last laid out there and what it was made from: the node
 * record, the records of its ordinary children and its condition (`deps`, in that order), and the
 * child pieces in the order they were laid out (`subs`).
 */
export interface PlaceMemo {
  path: NodePath;
  mode: number;
  node: TreeNode | undefined;
  /** Of the record `node`: its ordinary children, condition and trigger. */
  kids: readonly string[];
  cond: string | undefined;
  trig: string | undefined;
  deps: readonly (TreeNode | undefined)[];
  subs: readonly Piece[];
  piece: Piece | null;
  /** The memos of the ordinary children, in `kids` order, and of the trigger. */
  kidMemos: readonly PlaceMemo[];
  trigMemo: PlaceMemo | null;
  block: BlockMemo | null;
  /**
   * The layout that last visited the place (`seen`) and the last that walked into it (`walked`);
   * a place given back whole is seen but not walked, and the places below it keep the state of
   * its last walk.
   */
  seen: number;
  walked: number;
  /** Where the visit counter stood when the piece was last laid out or taken back, and how far the piece moved it. */
  entry: number;
  visits: number;
  /**
   * Transfer display: the intermediate ids the piece lays out in full (its own among them), and
   * those it draws as marks because they were laid out before it.
   */
  full: readonly string[];
  before: readonly string[];
}

/** A layout number no place was visited by. */
const NEVER = -2;

export function placeMemo(path: NodePath): PlaceMemo {
  return { path, mode: -1, node: undefined, kids: NONE, cond: undefined, trig: undefined, deps: NONE, subs: NONE, piece: null, kidMemos: NONE, trigMemo: null, block: null, seen: NEVER, walked: NEVER, entry: 0, visits: 0, full: NONE, before: NONE };
}

/**
 * The memos of the node's new children: each child's own memo where it was a child before (by id),
 * a fresh one where it is new.
 */
function childMemos(m: PlaceMemo, kids: readonly string[], trig: string | undefined): void {
  const fresh = (id: string) => placeMemo([...m.path, id]);
  if (m.kidMemos.length === 0 && m.trigMemo === null) {
    m.kidMemos = kids.length === 0 ? NONE : kids.map(fresh);
    m.trigMemo = trig === undefined ? null : fresh(trig);
    return;
  }
  const old = new Map<string, PlaceMemo>();
  m.kids.forEach((id, i) => {
    if (!old.has(id)) old.set(id, m.kidMemos[i]);
  });
  if (m.trig !== undefined && m.trigMemo !== null && !old.has(m.trig)) old.set(m.trig, m.trigMemo);
  const memoOf = (id: string) => old.get(id) ?? fresh(id);
  m.kidMemos = kids.map(memoOf);
  m.trigMemo = trig === undefined ? null : memoOf(trig);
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

function markPiece(ctx: Ctx, m: PlaceMemo, leafHW: number, mode: number, entry: number): Piece {
  // The places below a mark are not visited: they keep no state the next walk may trust.
  m.seen = ctx.gen;
  m.walked = ctx.gen;
  m.entry = entry;
  m.visits = 1;
  m.full = NONE;
  const id = m.path[m.path.length - 1];
  m.before = mode === MARK_IN && ctx.transferMode && ctx.laidOut.has(id) ? [id] : NONE;
  if (m.mode === mode && m.piece !== null) return m.piece;
  const inst = own(m.path, m.path[m.path.length - 1], 0, 0);
  if (mode === MARK_IN) inst.transfer = true;
  else inst.xfer = "out";
  m.mode = mode;
  m.piece = pieceOf([inst], [-leafHW], [leafHW], 0, 0);
  return m.piece;
}

/** Merges the contours of `b`, moved right by `dx`, into the rows of `a` from row `at` on. */
function mergeContours(aLeft: number[], aRight: number[], bLeft: readonly number[], bRight: readonly number[], dx: number, at: number): void {
  for (let r = 0; r < bLeft.length; r++) {
    const l = moved(bLeft[r], dx);
    const rr = moved(bRight[r], dx);
    if (at + r < aLeft.length) {
      aLeft[at + r] = Math.min(aLeft[at + r], l);
      aRight[at + r] = Math.max(aRight[at + r], rr);
    } else {
      aLeft.push(l);
      aRight.push(rr);
    }
  }
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The new piece's own places take over the place objects of the old piece's own places of the
 * same node and mark, so a place laid out again where it stood stays the same object.
 */
function carryLast(items: readonly Item[], old: Piece | null): void {
  if (old === null) return;
  for (const it of items) {
    if (isPlaced(it)) continue;
    for (const o of old.items) {
      if (isPlaced(o) || o.nodeId !== it.nodeId || o.transfer !== it.transfer || o.xfer !== it.xfer) continue;
      it.last = o.last;
      break;
    }
  }
}

/** The leaves of a double-row block side by side, every second one on the lower row. */
function doubleBlock(ctx: Ctx, path: NodePath, leaves: readonly string[], records: readonly (TreeNode | undefined)[], old: Piece | null): Piece {
  const { sibGap } = ctx.spacing;
  const tier = ctx.idOnly ? 28 : tierRadius(ctx.size);
  let maxR = 0;
  for (const r of records) maxR = Math.max(maxR, rowLeafRadius(ctx, r));
  const drop = ctx.rowExtra + 1.5 * Math.max(0, maxR - tier);
  const items: Own[] = [];
  const left = [Infinity, Infinity];
  const right = [-Infinity, -Infinity];
  let x = 0;
  let prevHw = 0;
  let lo = Infinity;
  let hi = -Infinity;
  leaves.forEach((id, i) => {
    const hw = halfWidth(ctx, records[i]);
    if (i > 0) x += (prevHw + hw) / 2 + sibGap / 2;
    prevHw = hw;
    const row = i % 2;
    items.push(own([...path, id], id, x, row === 1 ? drop : 0));
    left[row] = Math.min(left[row], x - hw);
    right[row] = Math.max(right[row], x + hw);
    lo = Math.min(lo, x);
    hi = Math.max(hi, x);
  });
  carryLast(items, old);
  return pieceOf(items, left, right, lo, hi);
}

/** The block of the leaf children: the memo's while its leaves and their records are the same. */
function blockOf(ctx: Ctx, m: PlaceMemo, kids: readonly string[], deps: readonly (TreeNode | undefined)[]): Piece {
  const leaves: string[] = [];
  const records: (TreeNode | undefined)[] = [];
  kids.forEach((c, i) => {
    if (!isLeafKind(deps[i])) return;
    leaves.push(c);
    records.push(deps[i]);
  });
  const b = m.block;
  if (b !== null && sameList(leaves, b.kids) && sameList(records, b.deps)) return b.piece;
  const piece = doubleBlock(ctx, m.path, leaves, records, b?.piece ?? null);
  m.block = { piece, kids: leaves, deps: records };
  return piece;
}

/** Whether the records of the node's children and condition are those the memo's piece was made from. */
function sameDeps(ctx: Ctx, m: PlaceMemo): boolean {
  const deps = m.deps;
  const kids = m.kids;
  for (let i = 0; i < kids.length; i++) if (deps[i] !== lookupNode(ctx.nodes, kids[i])) return false;
  return m.cond === undefined || deps[kids.length] === lookupNode(ctx.nodes, m.cond);
}

/**
 * Whether the memo's piece, laid out from the same records, comes out the same where the walk
 * now stands: the visit limit cuts it the same way (it cuts nothing either time, or the counter
 * stands where it stood), and in the transfer display none of its own intermediate ids (but the
 * place's own) has been laid out before it, and every id it drew as a mark for that reason has.
 */
function sameRun(ctx: Ctx, m: PlaceMemo, entry: number, id: string): boolean {
  if (entry !== m.entry && (m.entry + m.visits > MAX_VISITED || entry + m.visits > MAX_VISITED)) return false;
  if (!ctx.transferMode) return true;
  for (const f of m.full) if (f !== id && ctx.laidOut.has(f)) return false;
  for (const b of m.before) if (!ctx.laidOut.has(b)) return false;
  return true;
}

/**
 * The transfer display's lists of a place walked into: its own id where it is laid out in full,
 * and what the child places it visited lay out in full or draw as marks laid out before.
 */
function transferLists(m: PlaceMemo, own: string | null, visited: readonly PlaceMemo[]): void {
  const full: string[] = own === null ? [] : [own];
  let marks = false;
  for (const k of visited) {
    for (const f of k.full) full.push(f);
    if (k.before.length > 0) marks = true;
  }
  let before: readonly string[] = NONE;
  if (marks) {
    const inside = new Set(full);
    const out: string[] = [];
    for (const k of visited) for (const b of k.before) if (!inside.has(b)) out.push(b);
    before = out;
  }
  m.full = full;
  m.before = before;
}

/**
 * The piece of the subtree at the memo's place, its node's record `node`, laid out in the order
 * the places are counted: the node, its ordinary children (a double-row block counted where its
 * first leaf stands), then a functional-dependency gate's trigger subtree. `current` is the
 * layout whose state the memo holds when it was visited then (the number its parent was last
 * walked by; `NEVER` when the parent was not current itself). A place whose memo is current,
 * whose subtree the edit did not change and that the visit limit and transfer marks cut the same
 * way is given back whole, the counter moved past it, without walking below it.
 */
export function layoutSub(ctx: Ctx, m: PlaceMemo, node: TreeNode | undefined, current: number): Piece {
  const entry = ctx.counter++;
  const { spacing } = ctx;
  const path = m.path;
  const id = path[path.length - 1];
  const intermediate = node?.kind === "intermediate";

  if (intermediate && ctx.breaks.has(id) && id !== ctx.blockRoot) return markPiece(ctx, m, spacing.leafHW, MARK_OUT, entry);
  if (intermediate) {
    if ((ctx.transferMode && ctx.laidOut.has(id)) || ctx.counter > MAX_VISITED || path.length > MAX_PATH) {
      return markPiece(ctx, m, spacing.leafHW, MARK_IN, entry);
    }
    if (ctx.transferMode) ctx.laidOut.add(id);
  }

  const fresh = current !== NEVER && m.seen === current;
  if (fresh && m.mode === FULL && m.piece !== null && m.node === node && ctx.changed !== null && !ctx.changed.has(id) && sameRun(ctx, m, entry, id)) {
    ctx.counter = entry + m.visits;
    if (ctx.transferMode) for (const f of m.full) ctx.laidOut.add(f);
    m.seen = ctx.gen;
    m.entry = entry;
    return m.piece;
  }
  ctx.walked++;
  // The places below hold the state of this place's last walk, when it was current.
  const below = fresh ? m.walked : NEVER;
  m.seen = ctx.gen;
  m.walked = ctx.gen;
  const visited: PlaceMemo[] | null = ctx.transferMode ? [] : null;
  const piece = walkedPiece(ctx, m, node, below, visited);
  m.entry = entry;
  m.visits = ctx.counter - entry;
  if (visited !== null) transferLists(m, intermediate ? id : null, visited);
  return piece;
}

/** The piece of a place walked into: the memo's while its records and child pieces are the same. */
function walkedPiece(ctx: Ctx, m: PlaceMemo, node: TreeNode | undefined, below: number, visited: PlaceMemo[] | null): Piece {
  const { spacing } = ctx;
  const path = m.path;
  const id = path[path.length - 1];
  const same = m.mode === FULL && m.node === node && sameDeps(ctx, m);
  if (!same) {
    const gate = isGateNode(node);
    const kids = gate ? ordinaryChildren(node) : NONE;
    const trig = gate ? triggerOf(node) : undefined;
    if (m.node !== node || m.mode === -1) childMemos(m, kids, trig);
    const cond = gate ? conditionOf(node) : undefined;
    let deps: readonly (TreeNode | undefined)[] = NONE;
    if (kids.length > 0 || cond !== undefined) {
      const d: (TreeNode | undefined)[] = [];
      for (const c of kids) d.push(lookupNode(ctx.nodes, c));
      if (cond !== undefined) d.push(lookupNode(ctx.nodes, cond));
      deps = d;
    }
    m.node = node;
    m.kids = kids.length === 0 ? NONE : kids;
    m.cond = cond;
    m.trig = trig;
    m.deps = deps;
    m.mode = FULL;
  }
  const { deps, kids, trig } = m;

  // The child pieces, laid out (or taken back) in counting order.
  let subs: readonly Piece[] = NONE;
  let useBlock = false;
  const fdepTrigger = trig !== undefined && node?.gate?.type === "fdep";
  if (kids.length > 0 || fdepTrigger) {
    if (ctx.double && node?.gate?.type !== "fdep") {
      let leaves = 0;
      for (let i = 0; i < kids.length; i++) if (isLeafKind(deps[i])) leaves++;
      useBlock = leaves >= DOUBLE_MIN_LEAVES;
      // Each leaf of the block is a visited place, as it would be laid out on its own; counted
      // where the first leaf stands.
      if (useBlock) subs = laidOutChildren(ctx, m, leaves, below, visited);
    }
    if (!useBlock) subs = laidOutChildren(ctx, m, 0, below, visited);
  }

  if (same && m.piece !== null && sameList(subs, m.subs)) return m.piece;
  m.subs = subs;

  const hw = halfWidth(ctx, node);
  let x = 0;
  const items: Item[] = [];
  let left: number[];
  let right: number[];
  let s = 0;

  if (kids.length === 0) {
    items.push(own(path, id, 0, 0));
    left = [-hw];
    right = [hw];
  } else {
    let maxR = 0;
    for (let i = 0; i < kids.length; i++) maxR = Math.max(maxR, rowLeafRadius(ctx, deps[i]));
    const rowDist = Math.max(spacing.rowGap, ROW_BASE + maxR);

    // The parts in child order, packed left to right: child pieces, and the block where its
    // first leaf stands. Row 0 of the contours is the node's own row.
    const placed: Placed[] = [];
    let blockIndex = -1;
    left = [0];
    right = [0];
    for (let i = 0; i < kids.length; i++) {
      let p: Piece;
      if (useBlock && isLeafKind(deps[i])) {
        if (blockIndex >= 0) continue;
        blockIndex = placed.length;
        p = blockOf(ctx, m, kids, deps);
      } else p = subs[s++];
      let shift = 0;
      if (placed.length > 0) {
        const common = Math.min(left.length - 1, p.left.length);
        for (let r = 0; r < common; r++) shift = Math.max(shift, right[r + 1] + spacing.sibGap - p.left[r]);
      }
      placed.push({ piece: p, dx: shift, dy: rowDist });
      mergeContours(left, right, p.left, p.right, shift, placed.length === 1 ? left.length : 1);
    }

    if (blockIndex >= 0) {
      let lo = Infinity;
      let hi = -Infinity;
      for (const p of placed) {
        lo = Math.min(lo, moved(p.piece.lo, p.dx));
        hi = Math.max(hi, moved(p.piece.hi, p.dx));
      }
      x = (lo + hi) / 2;
    } else {
      const last = placed[placed.length - 1];
      x = (placed[0].piece.lo + moved(last.piece.lo, last.dx)) / 2;
    }

    items.push(own(path, id, x, 0));
    for (const p of placed) items.push(p);
    left[0] = x - hw;
    right[0] = x + hw;
  }

  // The condition sits right of the gate at a fixed distance from its left edge.
  const cond = m.cond;
  if (cond !== undefined) {
    const c = ctx.idOnly ? spacing.condHW : conditionWidthOf(deps[kids.length], ctx.size) / 2;
    const cx = x + spacing.condDX - spacing.condHW + c;
    items.push(own([...path, cond], cond, cx, CONDITION_DY));
    const edge = cx + c;
    right[0] = Math.max(right[0], edge);
    if (right.length > 1) right[1] = Math.max(right[1], edge);
  }

  if (trig !== undefined) {
    if (fdepTrigger) {
      // The trigger's whole subtree stands left of the gate's subtree.
      const t = subs[s];
      const common = Math.min(left.length, t.right.length);
      let move = Infinity;
      for (let r = 0; r < common; r++) move = Math.min(move, left[r] - spacing.sibGap - t.right[r]);
      items.push({ piece: t, dx: move, dy: 0 });
      mergeContours(left, right, t.left, t.right, move, 0);
    } else {
      items.push(own([...path, trig], trig, x - spacing.condDX, CONDITION_DY));
      const edge = x - spacing.condDX - spacing.condHW;
      left[0] = Math.min(left[0], edge);
      if (left.length > 1) left[1] = Math.min(left[1], edge);
    }
  }

  carryLast(items, m.piece);
  m.piece = pieceOf(items, left, right, x, x);
  return m.piece;
}

/**
 * The pieces of the node's children that are laid out on their own, in counting order: the
 * ordinary children (when `blockLeaves` > 0, without the leaves, which count where the first one
 * stands), then a functional-dependency gate's trigger subtree.
 */
function laidOutChildren(ctx: Ctx, m: PlaceMemo, blockLeaves: number, below: number, visited: PlaceMemo[] | null): Piece[] {
  const { kids, deps, kidMemos } = m;
  const subs: Piece[] = [];
  let counted = false;
  for (let i = 0; i < kids.length; i++) {
    if (blockLeaves > 0 && isLeafKind(deps[i])) {
      if (!counted) ctx.counter += blockLeaves;
      counted = true;
      continue;
    }
    subs.push(layoutSub(ctx, kidMemos[i], deps[i], below));
    visited?.push(kidMemos[i]);
  }
  if (m.trigMemo !== null && m.node?.gate?.type === "fdep") {
    subs.push(layoutSub(ctx, m.trigMemo, lookupNode(ctx.nodes, m.trig), below));
    visited?.push(m.trigMemo);
  }
  return subs;
}

/**
 * Lists the piece's own places in drawing order with their coordinates in the frame of the piece
 * at depth 0, `dxs` and `dys` holding the child moves on the way down. Each coordinate is summed
 * from the place up, as the whole layout has always summed it, so any layout of a tree gives the
 * very same numbers however much of it a memo gave back.
 */
function collect(piece: Piece, dxs: number[], dys: number[], depth: number, owns: Own[], xs: Float64Array, ys: Float64Array): void {
  for (const it of piece.items) {
    if (isPlaced(it)) {
      dxs[depth] = it.dx;
      dys[depth] = it.dy;
      collect(it.piece, dxs, dys, depth + 1, owns, xs, ys);
      continue;
    }
    let x = it.x;
    let y = it.y;
    for (let j = depth - 1; j >= 0; j--) {
      x = moved(x, dxs[j]);
      y = moved(y, dys[j]);
    }
    xs[owns.length] = x;
    ys[owns.length] = y;
    owns.push(it);
  }
}

/**
 * The piece's places with the smallest x at 0, measured; a place that stands where it stood last
 * time is given back as the same object.
 */
export function placesOf(piece: Piece): InstanceLayout {
  const owns: Own[] = [];
  const xs = new Float64Array(piece.count);
  const ys = new Float64Array(piece.count);
  collect(piece, [], [], 0, owns, xs, ys);
  let minX = Infinity;
  for (let k = 0; k < owns.length; k++) minX = Math.min(minX, xs[k]);
  const out: LayoutInstance[] = [];
  const made = new Uint8Array(owns.length);
  for (let k = 0; k < owns.length; k++) {
    const it = owns[k];
    const x = xs[k] - minX;
    const y = ys[k];
    let inst = it.last;
    if (inst === null || !Object.is(inst.x, x) || !Object.is(inst.y, y)) {
      inst = { path: it.path, nodeId: it.nodeId, x, y };
      if (it.transfer) inst.transfer = true;
      if (it.xfer) inst.xfer = it.xfer;
      it.last = inst;
      made[k] = 1;
    }
    out.push(inst);
  }
  madeAnew.set(out, made);
  return measured(out);
}

/** Per list of places `placesOf` gave: which of them it made as new objects (1) rather than gave back. */
const madeAnew = new WeakMap<readonly LayoutInstance[], Uint8Array>();

/** The places two lists of one tree differ by. */
export interface PlaceChange {
  gone: LayoutInstance[];
  added: LayoutInstance[];
}

/**
 * What changed from the places `before` to the places `after` that `placesOf` gave later for the
 * same tree: the places given back keep their order, so one pass over both lists, guided by which
 * of `after` were made anew, finds the places gone and added. Null when `after` was not made by
 * `placesOf` or does not follow from `before` that way (the caller then works from `after` alone).
 */
export function placeChange(before: readonly LayoutInstance[], after: readonly LayoutInstance[]): PlaceChange | null {
  const made = madeAnew.get(after);
  if (made === undefined) return null;
  const gone: LayoutInstance[] = [];
  const added: LayoutInstance[] = [];
  let i = 0;
  for (let j = 0; j < after.length; j++) {
    const inst = after[j];
    if (made[j] === 1) {
      added.push(inst);
      continue;
    }
    while (i < before.length && before[i] !== inst) gone.push(before[i++]);
    if (i === before.length) return null;
    i++;
  }
  while (i < before.length) gone.push(before[i++]);
  return { gone, added };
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
