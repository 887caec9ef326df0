// The layers of one drawn tree on the canvas: edges with order badges, gate symbols, nodes and the
// handle of a block, plus the glows of flashed nodes and the drawing's shared definitions. Needs the
// scene, the drawing primitives and ./canvasNode. Each layer is a memoised component of the scene
// and a few display values, drawn a tile of places at a time (./placeChunks): moving the camera
// adds and drops whole tiles, and an edit draws again only the tiles holding the records it replaced.
import { Fragment, memo, type ReactNode } from "react";
import { conditionOf, isGateNode, lookupNode, replacedIds, triggerOf } from "../document";
import type { NodeMap, NodeSize, TreeNode } from "../document";
import type { CandidateState } from "./canvasController";
import { NodeView, type NodeHandlers, type SpareTag } from "./canvasNode";
import type { Box } from "./camera";
import { placeKey, type SceneTree } from "./canvasScene";
import { CANVAS_ID_FONT } from "./canvasStyles";
import type { LayoutInstance } from "../picture/layout";
import { conditionWidthOf, gateWidthOf, leafRadiusOf } from "../picture/nodeSize";
import { palette } from "../picture/palette";
import { edgePath } from "../picture/primitives";
import { GateSymbol, TransferMark } from "./shapes";
import { placeRuns, placesBefore, placeTiles, runShown, samePlaces, type PlaceRun } from "./placeChunks";

/** The key of an instance inside its tree: its path key, "::out" added for a transfer-out copy. */
export const instKey = placeKey;

/** The place of a child under a gate's place (not a transfer-out copy, whose key is its path's). */
function childInstance(tree: SceneTree, gate: LayoutInstance, childId: string): LayoutInstance | undefined {
  const key = placeKey(gate) + "/" + childId;
  return tree.byPath.get(key) ?? tree.byPath.get(key + "::out");
}

function isMark(inst: LayoutInstance): boolean {
  return inst.transfer === true || inst.xfer === "out";
}

function childTop(child: LayoutInstance, node: TreeNode | undefined, size: NodeSize): number {
  if (isMark(child)) return child.y - 17;
  if (isGateNode(node)) return child.y - 24;
  return child.y - leafRadiusOf(node, size);
}

/** A gate instance that gets edges and a symbol: a gate drawn with its subtree. */
function drawnGate(inst: LayoutInstance, nodes: NodeMap): TreeNode | undefined {
  if (isMark(inst)) return undefined;
  const node = lookupNode(nodes, inst.nodeId);
  return isGateNode(node) && node!.gate ? node : undefined;
}

const ORDERED = new Set(["pand", "seq", "spare"]);

export interface TreeLayerProps {
  tree: SceneTree;
  nodes: NodeMap;
  size: NodeSize;
  /** Entrance delays by instance key (instances of new ids). */
  delays: ReadonlyMap<string, number>;
}

/** World window of the drawn nodes (none: all), and the part of a drag's split drawn. */
export interface Culled {
  window: Box | null;
  split?: DragSplit;
}

/** Whether the place belongs to the drawn part of the split (every place without one). */
function inPart(inst: LayoutInstance, split?: DragSplit): boolean {
  return !split || split.keys.has(instKey(inst)) === (split.part === "moving");
}

/** Where a piece of the edge layer is drawn while a drag shifts some places (see `DragSplit`). */
type EdgePart = "static" | "moving" | "cross";

/**
 * A layer split by a drag: `static` draws the places that stay, `moving` the moved places (at their
 * old places, under the drag's transform). In the edge layer `static` and `moving` draw the pieces
 * between two places of their kind, and `cross`
 * (`CrossEdges`) those that join a moved place to one that stays. A gate's stem goes with the gate,
 * an order badge with its edge.
 */
export interface DragSplit {
  keys: ReadonlySet<string>;
  part: "static" | "moving";
}

interface EdgeSink {
  still: string;
  animated: ReactNode[];
  badges: ReactNode[];
}

interface Placed {
  x: number;
  y: number;
}

/**
 * The edge pieces of one drawn gate kept by `keep` (null: the stem; else the child of the edge,
 * line or badge), each end placed by `at`.
 */
function gateEdges(
  tree: SceneTree,
  inst: LayoutInstance,
  node: TreeNode,
  nodes: NodeMap,
  size: NodeSize,
  delays: ReadonlyMap<string, number>,
  keep: (child: LayoutInstance | null) => boolean,
  at: (i: LayoutInstance) => Placed,
  sink: EdgeSink,
): void {
  const stroke = EDGE_STROKE;
  const { x, y } = at(inst);
  const type = node.gate!.type;
  const fdep = type === "fdep";
  const gateDelay = delays.get(instKey(inst));
  if (!fdep && keep(null)) {
    const stem = `M${x} ${y + 24} V${y + 38}`;
    if (gateDelay === undefined) sink.still += stem;
    else sink.animated.push(<path key={"stem:" + instKey(inst)} d={stem} {...stroke} className="tovra-enter-fade" style={{ animationDelay: gateDelay + "ms" }} />);
  }
  const start = fdep ? y + 24 : type === "or" || type === "vote" ? y + 64 : y + 70;
  const bus = fdep ? y + 38 : y + 84;
  const cond = conditionOf(node);
  const trig = triggerOf(node);
  let order = 0;
  for (const c of node.children ?? []) {
    if (c === cond) continue;
    const ci = childInstance(tree, inst, c);
    const cnode = lookupNode(nodes, c);
    const kept = ci !== undefined && keep(ci);
    const cp = kept ? at(ci) : null;
    if (ORDERED.has(type)) {
      order += 1;
      if (cp && cnode) {
        const top = isGateNode(cnode) ? cp.y - 24 : cp.y - leafRadiusOf(cnode, size);
        sink.badges.push(
          <g key={"badge:" + instKey(ci!)} data-testid="order-badge" pointerEvents="none">
            <circle cx={cp.x} cy={top - 12} r={7} fill={palette.seq} />
            <text x={cp.x} y={top - 12} textAnchor="middle" dominantBaseline="central" fontSize={8} fontWeight="bold" fill="#fff">
              {order}
            </text>
          </g>,
        );
      }
    }
    if (c === trig || !cp) continue;
    const d = edgePath(x, start, bus, cp.x, childTop({ ...ci!, ...cp }, cnode, size));
    const delay = delays.get(instKey(ci!));
    if (delay === undefined) sink.still += d;
    else sink.animated.push(<path key={"edge:" + instKey(ci!)} d={d} {...stroke} className="tovra-enter-fade" style={{ animationDelay: delay + "ms" }} />);
  }
  if (cond !== undefined) {
    const ci = childInstance(tree, inst, cond);
    if (ci && keep(ci)) {
      const cp = at(ci);
      sink.still += `M${x + 16} ${y + 54} L${cp.x - conditionWidthOf(lookupNode(nodes, cond), size) / 2} ${cp.y}`;
    }
  }
  if (fdep && trig !== undefined) {
    const ti = childInstance(tree, inst, trig);
    const tnode = lookupNode(nodes, trig);
    if (ti && keep(ti)) {
      const tp = at(ti);
      const right = isGateNode(tnode) ? tp.x + gateWidthOf(tnode, size) / 2 : tp.x + leafRadiusOf(tnode, size);
      sink.still += `M${x - gateWidthOf(node, size) / 2} ${y} L${right} ${tp.y}`;
    }
  }
}

const EDGE_STROKE = { stroke: palette.edge, strokeWidth: 1.3, fill: "none" } as const;
const AS_LAID_OUT = (i: LayoutInstance): Placed => i;

function edgeGroup(sink: EdgeSink, testId?: string): ReactNode {
  return (
    <g data-testid={testId}>
      {sink.still !== "" && <path d={sink.still} {...EDGE_STROKE} />}
      {sink.animated}
      {sink.badges}
    </g>
  );
}

/** Which part a piece between `gate` and `child` (null: the gate's own stem) belongs to. */
function partOf(keys: ReadonlySet<string>, gate: LayoutInstance, child: LayoutInstance | null): EdgePart {
  const g = keys.has(instKey(gate));
  if (child === null) return g ? "moving" : "static";
  const c = keys.has(instKey(child));
  return g === c ? (g ? "moving" : "static") : "cross";
}

/**
 * Edges, condition and trigger lines, stems, and the order badges after all edges; with a split,
 * only the pieces of its part.
 */
export const TreeEdges = memo(function TreeEdges({ tree, nodes, size, delays, split, window = null }: TreeLayerProps & Partial<Culled>) {
  if (!split) return <EdgeRuns tree={tree} nodes={nodes} size={size} delays={delays} window={window} />;
  const sink: EdgeSink = { still: "", animated: [], badges: [] };
  for (const inst of tree.layout.instances) {
    const node = drawnGate(inst, nodes);
    if (!node) continue;
    // Every piece of the static part has its gate among the places that stay, and so on.
    if (!inPart(inst, split)) continue;
    const keep = split ? (child: LayoutInstance | null) => partOf(split.keys, inst, child) === split.part : () => true;
    gateEdges(tree, inst, node, nodes, size, delays, keep, AS_LAID_OUT, sink);
  }
  return edgeGroup(sink);
});

/** The edge runs of a laid-out tree, for the place index, node map and size they were drawn with. */
interface EdgeRuns {
  byPath: SceneTree["byPath"];
  nodes: NodeMap;
  size: NodeSize;
  runs: PlaceRun[];
}

/** How far an edge piece or badge reaches from the gate or child place it joins. */
const EDGE_REACH = 160;

/** The edge runs of each tree's list of places. */
const edgeRunCache = new WeakMap<readonly LayoutInstance[], EdgeRuns>();

/** Each run's edge pieces without entrance delays, made when the run is first drawn. */
const runSinks = new WeakMap<PlaceRun, EdgeSink>();

/** The run of the edges before an edit with the same gates, whose pieces the run may take back. */
const runBefore = new WeakMap<PlaceRun, { run: PlaceRun; from: EdgeRuns }>();

function runEdges(tree: SceneTree, run: PlaceRun, nodes: NodeMap, size: NodeSize, delays: ReadonlyMap<string, number>): EdgeSink {
  const sink: EdgeSink = { still: "", animated: [], badges: [] };
  for (const inst of run.items) gateEdges(tree, inst, drawnGate(inst, nodes)!, nodes, size, delays, ALL_PIECES, AS_LAID_OUT, sink);
  return sink;
}

/** Whether every gate of the run has the same record, and every child of it the same place, as in `from`. */
function sameEdges(tree: SceneTree, run: PlaceRun, nodes: NodeMap, from: EdgeRuns): boolean {
  const old = { byPath: from.byPath } as SceneTree;
  for (const inst of run.items) {
    const node = drawnGate(inst, nodes);
    if (node === undefined || node !== drawnGate(inst, from.nodes)) return false;
    const ends = [...(node.children ?? []), conditionOf(node), triggerOf(node)];
    for (const c of ends) if (c !== undefined && childInstance(tree, inst, c) !== childInstance(old, inst, c)) return false;
  }
  return true;
}

/** The run's edge pieces: those of its run before the edit where its gates and their children stand as they stood. */
function runSink(tree: SceneTree, run: PlaceRun, nodes: NodeMap, size: NodeSize): EdgeSink {
  let sink = runSinks.get(run);
  if (sink !== undefined) return sink;
  const before = runBefore.get(run);
  runBefore.delete(run);
  const kept = before === undefined ? undefined : runSinks.get(before.run);
  sink = kept !== undefined && sameEdges(tree, run, nodes, before!.from) ? kept : runEdges(tree, run, nodes, size, NO_DELAYS);
  runSinks.set(run, sink);
  return sink;
}

/**
 * The runs of the tree's drawn gates, each with the box its edges reach; a list of places laid out
 * again from another notes, per run with the same gates, the run before, so that drawing it takes
 * back the pieces where they stay.
 */
function edgeRuns(tree: SceneTree, nodes: NodeMap, size: NodeSize): PlaceRun[] {
  const instances = tree.layout.instances;
  const hit = edgeRunCache.get(instances);
  if (hit && hit.nodes === nodes && hit.size === size && hit.byPath === tree.byPath) return hit.runs;
  const runs = placeRuns(
    instances,
    (inst) => drawnGate(inst, nodes) !== undefined,
    (inst, box) => {
      box.add(inst.x, inst.y, EDGE_REACH);
      for (const c of drawnGate(inst, nodes)!.children ?? []) {
        const ci = childInstance(tree, inst, c);
        if (ci) box.add(ci.x, ci.y, EDGE_REACH);
      }
    },
  );
  const placesThen = placesBefore(instances);
  const from = hit ?? (placesThen === undefined ? undefined : edgeRunCache.get(placesThen));
  // The runs before forget the runs they came from: one step back is kept, never a chain.
  if (from !== undefined) for (const r of from.runs) runBefore.delete(r);
  if (from !== undefined && from.size === size) {
    const byId = new Map(from.runs.map((r) => [r.id, r]));
    for (const run of runs) {
      const o = byId.get(run.id);
      // Only runs drawn before: a run never drawn holds no pieces, and no chain of runs stays alive.
      if (o !== undefined && runSinks.has(o) && samePlaces(o.items, run.items)) runBefore.set(run, { run: o, from });
    }
  }
  edgeRunCache.set(instances, { byPath: tree.byPath, nodes, size, runs });
  return runs;
}

const ALL_PIECES = () => true;

/**
 * The edges of the runs of gates near the window: the same pieces as one path of the whole tree,
 * cut by runs so that a large tree draws only what the camera may see, and an edit that keeps
 * the shapes (`nodes` is the node map of the shapes) draws none again. While new places enter,
 * the runs shown are drawn with their pieces fading in. The badges come after every path, as in
 * the single path.
 */
const EdgeRuns = memo(function EdgeRuns({ tree, nodes, size, delays, window }: { tree: SceneTree; nodes: NodeMap; size: NodeSize; delays: ReadonlyMap<string, number>; window: Box | null }) {
  const shown = edgeRuns(tree, nodes, size)
    .filter((run) => runShown(run, tree.x, tree.y, window))
    .map((run) => ({ id: run.id, sink: delays.size === 0 ? runSink(tree, run, nodes, size) : runEdges(tree, run, nodes, size, delays) }));
  return (
    <g>
      {shown.map(({ id, sink }) => sink.still !== "" && <path key={id} d={sink.still} {...EDGE_STROKE} />)}
      {shown.map(({ id, sink }) => sink.animated.length > 0 && <Fragment key={id}>{sink.animated}</Fragment>)}
      {shown.map(({ id, sink }) => sink.badges.length > 0 && <Fragment key={id}>{sink.badges}</Fragment>)}
    </g>
  );
});

/** The gates of the tree with a piece joining a moved place to one that stays. */
export function crossingGates(tree: SceneTree, nodes: NodeMap, keys: ReadonlySet<string>): LayoutInstance[] {
  const out: LayoutInstance[] = [];
  for (const inst of tree.layout.instances) {
    const node = drawnGate(inst, nodes);
    if (!node) continue;
    const moved = keys.has(instKey(inst));
    for (const c of node.children ?? []) {
      const ci = childInstance(tree, inst, c);
      if (ci && keys.has(instKey(ci)) !== moved) {
        out.push(inst);
        break;
      }
    }
  }
  return out;
}

/**
 * The pieces that join a moved place to one that stays, drawn at the drag's offset: the only
 * edges drawn again on every move of a drag.
 */
export function CrossEdges({ tree, nodes, size, gates, keys, dx, dy }: { tree: SceneTree; nodes: NodeMap; size: NodeSize; gates: readonly LayoutInstance[]; keys: ReadonlySet<string>; dx: number; dy: number }) {
  const sink: EdgeSink = { still: "", animated: [], badges: [] };
  const at = (i: LayoutInstance): Placed => (keys.has(instKey(i)) ? { x: i.x + dx, y: i.y + dy } : i);
  for (const inst of gates) {
    const node = drawnGate(inst, nodes)!;
    gateEdges(tree, inst, node, nodes, size, NO_DELAYS, (child) => child !== null && partOf(keys, inst, child) === "cross", at, sink);
  }
  return edgeGroup(sink, "drag-cross-edges");
}

const NO_DELAYS: ReadonlyMap<string, number> = new Map();

/** A gate symbol drawn again only when its own values change. */
const PlacedSymbol = memo(GateSymbol);

/**
 * Whether a tile drawn from `a` draws the same as from `b`: the same values but for the node map,
 * where only the records of the tile's own places count, and a drag's split with the same keys.
 * An edit of one node then draws again only the tile (or tiles) holding its places.
 */
export function sameTile<P extends { run: PlaceRun; nodes: NodeMap; split?: DragSplit }>(a: P, b: P): boolean {
  for (const key of Object.keys(a) as (keyof P)[]) {
    if (key !== "nodes" && key !== "split" && a[key] !== b[key]) return false;
  }
  if (a.split?.keys !== b.split?.keys || a.split?.part !== b.split?.part) return false;
  if (a.nodes === b.nodes) return true;
  // An edit records the ids it replaced: only those can change a record.
  const replaced = replacedIds(a.nodes, b.nodes);
  if (replaced !== null) {
    const ids = tileIds(a.run);
    return !replaced.some((id) => ids.has(id));
  }
  for (const inst of a.run.items) if (lookupNode(a.nodes, inst.nodeId) !== lookupNode(b.nodes, inst.nodeId)) return false;
  return true;
}

function holdsAny(run: PlaceRun, ids: ReadonlySet<string>): boolean {
  const own = tileIds(run);
  for (const id of ids) if (own.has(id)) return true;
  return false;
}

const idsByTile = new WeakMap<PlaceRun, ReadonlySet<string>>();

/** The node ids drawn in a tile. */
function tileIds(run: PlaceRun): ReadonlySet<string> {
  let ids = idsByTile.get(run);
  if (ids === undefined) idsByTile.set(run, (ids = new Set(run.items.map((i) => i.nodeId))));
  return ids;
}

/** The tiles of the tree's places whose drawing meets the window (all without one). */
function shownTiles(tree: SceneTree, window: Box | null): PlaceRun[] {
  const tiles = placeTiles(tree.layout.instances);
  return window === null ? tiles : tiles.filter((run) => runShown(run, tree.x, tree.y, window));
}

interface SymbolTileProps {
  run: PlaceRun;
  nodes: NodeMap;
  delays: ReadonlyMap<string, number>;
  split?: DragSplit;
}

const SymbolTile = memo(function SymbolTile({ run, nodes, delays, split }: SymbolTileProps) {
  const out: ReactNode[] = [];
  for (const inst of run.items) {
    if (!inPart(inst, split)) continue;
    const node = drawnGate(inst, nodes);
    if (!node || node.gate!.type === "fdep") continue;
    const delay = delays.get(instKey(inst));
    out.push(
      <PlacedSymbol
        key={instKey(inst)}
        data-testid={"gate-sym-" + inst.path.join(" ")}
        type={node.gate!.type}
        k={node.gate!.k}
        n={(node.children ?? []).length}
        cx={inst.x}
        cy={inst.y + 54}
        filter="url(#nodeShadow)"
        className={delay === undefined ? undefined : "tovra-enter"}
        style={delay === undefined ? undefined : { animationDelay: delay + "ms" }}
      />,
    );
  }
  return <g>{out}</g>;
}, sameTile);

/** The gate symbols of the tree's gates (functional-dependency gates have none), a tile at a time. */
export const TreeSymbols = memo(function TreeSymbols({ tree, nodes, delays, window, split }: TreeLayerProps & Culled) {
  return (
    <g>
      {shownTiles(tree, window).map((run) => (
        <SymbolTile key={run.id} run={run} nodes={nodes} delays={delays} split={split} />
      ))}
    </g>
  );
});

/** The interaction state that decides how each node looks. */
export interface NodeLook {
  selectedKeys: ReadonlySet<string>;
  /** The last ids of the selected paths. */
  selectedIds: ReadonlySet<string>;
  /** The last id of the primary selection. */
  selectedId: string | null;
  /** The hovered instance of this tree. */
  hovered: LayoutInstance | null;
  probs: ReadonlyMap<string, number>;
  showProbs: boolean;
  nameInCircle: boolean;
  /** New id → old id of the running flash. */
  flashOld: ReadonlyMap<string, string>;
  flashKey: number;
  ghostStates: ReadonlyMap<string, CandidateState>;
  breaksN: ReadonlyMap<string, number>;
  floatingRoots: ReadonlySet<string>;
  placeCount: ReadonlyMap<string, number>;
  spareRoles: ReadonlyMap<string, SpareTag>;
}

export interface TreeNodesProps extends TreeLayerProps, Culled {
  look: NodeLook;
  handlers: NodeHandlers;
  /** Far out (./canvasFar draws the outlines): only the nodes that look unlike their outline. */
  far?: boolean;
}

const standing = new WeakMap<NodeLook, ReadonlySet<string>>();

/** The ids whose nodes the far-out drawing draws in full: selected, linked, flashed or proposed. */
function standingOut(look: NodeLook): ReadonlySet<string> {
  let ids = standing.get(look);
  if (ids !== undefined) return ids;
  const out = new Set<string>();
  for (const id of look.selectedIds) out.add(id);
  if (look.selectedId !== null) out.add(look.selectedId);
  for (const id of look.flashOld.keys()) out.add(id);
  for (const id of look.ghostStates.keys()) out.add(id);
  standing.set(look, (ids = out));
  return ids;
}

interface NodeTileProps {
  run: PlaceRun;
  tree: SceneTree;
  nodes: NodeMap;
  size: NodeSize;
  delays: ReadonlyMap<string, number>;
  look: NodeLook;
  handlers: NodeHandlers;
  split?: DragSplit;
  /** Far out: the ids drawn (and the hovered place); none: every place. */
  only: ReadonlySet<string> | null;
}

/** The nodes of one tile; a node without a record in the project is skipped. */
const NodeTile = memo(function NodeTile({ run, tree, nodes, size, delays, look, handlers, split, only }: NodeTileProps) {
  const out: ReactNode[] = [];
  for (const inst of run.items) {
    if (only !== null && !only.has(inst.nodeId) && look.hovered !== inst) continue;
    if (!inPart(inst, split)) continue;
    const node = lookupNode(nodes, inst.nodeId);
    if (!node) continue;
    const key = instKey(inst);
    const selected = inst.xfer !== "out" && look.selectedKeys.has(placeKey(inst));
    const old = look.flashOld.get(node.id);
    const rowDepth = tree.rowDepth.get(Math.round(inst.y));
    out.push(
      <NodeView
        key={key}
        inst={inst}
        node={node}
        size={size}
        nameInCircle={look.nameInCircle}
        selected={selected}
        hovered={look.hovered === inst}
        linked={!selected && inst.xfer !== "out" && look.selectedId === node.id}
        places={look.placeCount.get(node.id) ?? 0}
        prob={look.showProbs ? look.probs.get(node.id) : undefined}
        rowDepth={rowDepth}
        breakN={look.breaksN.get(node.id)}
        spare={look.spareRoles.get(node.id)}
        floatingRoot={inst.path.length === 1 && look.floatingRoots.has(node.id)}
        ghost={look.ghostStates.get(node.id)}
        tagFlash={old === undefined ? undefined : { oldId: old, key: look.flashKey }}
        flashing={old !== undefined}
        enterDelay={delays.get(key)}
        handlers={handlers}
      />,
    );
  }
  return out.length === 0 ? null : <g>{out}</g>;
}, sameTile);

/**
 * The nodes of the tree in the tiles that meet the drawing window, one memoised group a tile: a
 * camera move adds and drops whole tiles, and an edit of a node draws again only its tiles.
 */
export const TreeNodes = memo(function TreeNodes({ tree, nodes, size, delays, look, handlers, window, split, far }: TreeNodesProps) {
  const only = far ? standingOut(look) : null;
  let tiles = shownTiles(tree, window);
  // Far out, only the tiles holding a node drawn in full.
  if (only !== null) tiles = tiles.filter((run) => (look.hovered !== null && run.items.includes(look.hovered)) || holdsAny(run, only));
  return (
    <g>
      {tiles.map((run) => (
        <NodeTile key={run.id} run={run} tree={tree} nodes={nodes} size={size} delays={delays} look={look} handlers={handlers} split={split} only={only} />
      ))}
    </g>
  );
});

/** The handle of a transfer block or floating FDEP tree, in the block's own coordinates. */
export const BlockHandle = memo(function BlockHandle({ tree }: { tree: SceneTree }) {
  const root = tree.layout.instances.find((i) => i.nodeId === tree.rootId && i.xfer !== "out");
  const x = root ? root.x : tree.layout.width / 2;
  const top = (root ? root.y : 0) - 24;
  if (tree.kind === "block") {
    const cy = top - 33;
    return (
      <g data-testid={"block-handle-" + tree.rootId} style={{ cursor: "grab" }}>
        <line x1={x} y1={top} x2={x} y2={top - 16} stroke={palette.brand} strokeWidth={1.3} />
        <TransferMark cx={x} cy={cy} direction="up" />
        <text x={x} y={cy + 17 * 0.32} textAnchor="middle" dominantBaseline="central" fontSize={12} fontWeight="bold" fill={palette.ink} fontFamily={CANVAS_ID_FONT}>
          {tree.n}
        </text>
      </g>
    );
  }
  return (
    <g data-testid={"block-handle-" + tree.rootId} style={{ cursor: "grab" }}>
      <line x1={x} y1={top - 14} x2={x} y2={top} stroke={palette.edge} strokeWidth={1.3} strokeDasharray="4 3" />
      <rect x={x - 12} y={top - 18} width={24} height={18} fill="transparent" />
    </g>
  );
});

/** Half the box of a flashed node for its glow. */
function glowHalfBox(node: TreeNode | undefined, size: NodeSize): [number, number] {
  if (!node) return [56, 24];
  if (isGateNode(node)) return [gateWidthOf(node, size) / 2, 24];
  if (node.kind === "conditional") return [conditionWidthOf(node, size) / 2, 16];
  const r = leafRadiusOf(node, size);
  if (node.kind === "house") return [(22 * r) / 28, r];
  return [r, r];
}

/** The glows under the gate symbols of every drawn instance of a flashed node (absolute coordinates). */
export const FlashGlows = memo(function FlashGlows({
  all,
  nodes,
  size,
  flashed,
  flashKey,
}: {
  all: readonly LayoutInstance[];
  nodes: NodeMap;
  size: NodeSize;
  flashed: ReadonlySet<string>;
  flashKey: number;
}) {
  if (flashed.size === 0) return null;
  const out: ReactNode[] = [];
  all.forEach((inst, i) => {
    if (!flashed.has(inst.nodeId)) return;
    const [hw, hh] = glowHalfBox(lookupNode(nodes, inst.nodeId), size);
    out.push(<ellipse key={flashKey + ":" + i} cx={inst.x} cy={inst.y} rx={hw + 16} ry={hh + 16} fill="url(#renumGlowGrad)" className="tovra-node-glow" pointerEvents="none" />);
  });
  return <g>{out}</g>;
});

/** The definitions every drawing shares: dot grid, shadows, glows and the flash gradient. */
export function CanvasDefs() {
  return (
    <defs>
      <pattern id="dotgrid" width={22} height={22} patternUnits="userSpaceOnUse">
        <circle cx={11} cy={11} r={1} fill={palette.grid} />
      </pattern>
      <filter id="nodeShadow" x="-20%" y="-20%" width="140%" height="150%">
        <feDropShadow dx={0} dy={1} stdDeviation={1.4} floodColor="#16202E" floodOpacity={0.14} />
      </filter>
      <filter id="nodeHoverGlow" x="-30%" y="-30%" width="160%" height="160%">
        <feDropShadow dx={0} dy={0} stdDeviation={3.5} floodColor={palette.accent} floodOpacity={0.42} />
      </filter>
      <filter id="cometGlow" x="-150%" y="-150%" width="400%" height="400%">
        <feGaussianBlur stdDeviation={2} />
      </filter>
      <radialGradient id="renumGlowGrad">
        <stop offset="0%" stopColor={palette.accent} stopOpacity={0.5} />
        <stop offset="55%" stopColor={palette.accent} stopOpacity={0.26} />
        <stop offset="100%" stopColor={palette.accent} stopOpacity={0} />
      </radialGradient>
    </defs>
  );
}
