// The far-out drawing of a large tree: where no text is painted any more (see ./canvasStyles), each
// place is drawn as its outline, gate symbol and share badge (without its count), without the
// texts, tags and hover handlers of a full node, in runs of places (./placeChunks) memoised on the
// node map of the shapes. Typing a name or zooming within the far range then draws none of it
// again, and panning draws only the runs that come into view. Each outline carries the node's test
// id and id, so a press on it selects or drags the node as on a full node. Further out, below
// `SKETCH_ZOOM`, each run is one path of boxes under the outlines of the top levels. Needs the
// drawing primitives and the scene.
import { Fragment, memo, type ReactNode } from "react";
import { isGateNode, lookupNode } from "../document";
import type { NodeMap, NodeSize } from "../document";
import type { Box } from "./camera";
import type { SceneTree } from "./canvasScene";
import { LOD_TEXT_ZOOM, lodClasses } from "./canvasStyles";
import type { LayoutInstance } from "../picture/layout";
import { conditionWidthOf, gateWidthOf, leafRadiusOf } from "../picture/nodeSize";
import { palette } from "../picture/palette";
import { placeTiles, runShown, type PlaceRun } from "./placeChunks";
import { GateSymbol, NodeShape, TransferMark } from "./shapes";

/** Trees with fewer places are always drawn in full. */
export const FAR_MIN_PLACES = 500;

/** Whether the canvas draws far out at zoom k with this many places. */
export function drawsFar(k: number, places: number): boolean {
  return k < LOD_TEXT_ZOOM && places >= FAR_MIN_PLACES;
}

/** Below this zoom a gate box is a few pixels wide: each run is sketched as one path of boxes. */
export const SKETCH_ZOOM = 0.05;

/** How far a drawing may be scaled, either way, to show another zoom. */
const MAX_SHOWN_SCALE = 2;

/**
 * Whether the drawing made at zoom `drawn` may be scaled to show zoom `k` with this many places:
 * the same drawing (full, outlines or sketch; the same texts, shadows and grid) at less than
 * twice or half the size.
 */
export function sameZoomDrawing(k: number, drawn: number, places: number): boolean {
  if (k === drawn) return true;
  if (k > drawn * MAX_SHOWN_SCALE || k * MAX_SHOWN_SCALE < drawn || lodClasses(k) !== lodClasses(drawn)) return false;
  const far = drawsFar(k, places);
  return far === drawsFar(drawn, places) && (!far || (k < SKETCH_ZOOM) === (drawn < SKETCH_ZOOM));
}

/**
 * The outline of one place with its symbol, and its share badge and empty-gate mark: the parts of a
 * full node that are painted far out (texts are not), so the place takes the same room.
 */
function farPlace(inst: LayoutInstance, nodes: NodeMap, size: NodeSize, placeCount: ReadonlyMap<string, number>): ReactNode {
  const node = lookupNode(nodes, inst.nodeId);
  if (!node) return null;
  const { x, y } = inst;
  const key = (inst.xfer === "out" ? "o:" : "") + inst.path.join("/");
  const ids = { "data-testid": "node-" + inst.path.join("/"), "data-node-id": node.id };
  if (inst.xfer === "out" || inst.transfer) return <TransferMark key={key} cx={x} cy={y} direction={inst.xfer === "out" ? "down" : "up"} {...ids} />;
  const places = placeCount.get(node.id) ?? 0;
  const gate = isGateNode(node);
  const w = gate ? gateWidthOf(node, size) : conditionWidthOf(node, size);
  const r = leafRadiusOf(node, size);
  const type = node.gate?.type;
  const empty = gate && (node.children ?? []).length === 0;
  // A functional-dependency gate under another gate hangs from a dashed stub.
  const stub = type === "fdep" && inst.path.length > 1;
  const lone = places <= 1 && !empty && !stub;
  const own = lone ? ids : {};
  const shape =
    type === "fdep" ? (
      <rect x={x - w / 2} y={y - 24} width={w} height={48} rx={4} fill="#fff" stroke={palette.ink} strokeWidth={1.6} {...own} />
    ) : gate ? (
      <NodeShape kind={node.kind} cx={x} cy={y} width={w} {...own} />
    ) : (
      <NodeShape kind={node.kind} cx={x} cy={y} width={w} radius={r} pillHalfWidth={w / 2} {...own} />
    );
  const symbol = gate && type && type !== "fdep" ? <GateSymbol type={type} k={node.gate!.k} n={(node.children ?? []).length} cx={x} cy={y + 54} /> : null;
  if (lone) {
    return symbol ? (
      <Fragment key={key}>
        {shape}
        {symbol}
      </Fragment>
    ) : (
      <Fragment key={key}>{shape}</Fragment>
    );
  }
  const [px, py] = gate ? [x + w / 2, y - 24] : [x + r * Math.SQRT1_2, y - r * Math.SQRT1_2];
  return (
    <Fragment key={key}>
      <g {...ids}>
        {stub && <line x1={x} y1={y - 38} x2={x} y2={y - 24} stroke={palette.edge} strokeWidth={1.3} strokeDasharray="5 4" />}
        {empty && <rect x={x - w / 2 - 3} y={y - 27} width={w + 6} height={54} fill="none" stroke={palette.warn} strokeWidth={2} strokeDasharray="4 3" />}
        {shape}
        {places > 1 && <rect data-testid="share-badge" x={px - 15} y={py - 8} width={20} height={13} rx={6.5} fill={palette.accent} pointerEvents="none" />}
      </g>
      {symbol}
    </Fragment>
  );
}

const FarRun = memo(function FarRun({ run, nodes, size, placeCount }: { run: PlaceRun; nodes: NodeMap; size: NodeSize; placeCount: ReadonlyMap<string, number> }) {
  return <g>{run.items.map((inst) => farPlace(inst, nodes, size, placeCount))}</g>;
});

/**
 * A run sketched as one path: a box for each gate and leaf, no symbol, badge or hit target (a
 * place a few pixels wide is not aimed at; the top levels keep their outlines, see `FarTree`).
 */
const SketchRun = memo(function SketchRun({ run, nodes, size }: { run: PlaceRun; nodes: NodeMap; size: NodeSize }) {
  let d = "";
  for (const inst of run.items) {
    const node = lookupNode(nodes, inst.nodeId);
    if (!node) continue;
    const marked = inst.xfer === "out" || inst.transfer;
    const hw = marked ? 12 : isGateNode(node) ? gateWidthOf(node, size) / 2 : node.kind === "conditional" ? conditionWidthOf(node, size) / 2 : leafRadiusOf(node, size);
    const hh = marked ? 12 : isGateNode(node) ? 24 : node.kind === "conditional" ? 16 : hw;
    d += `M${inst.x - hw} ${inst.y - hh}h${2 * hw}v${2 * hh}h${-2 * hw}Z`;
  }
  return <path d={d} fill="#fff" stroke={palette.brand} strokeWidth={1.5} />;
});

/** Sketched, the places this near their tree's root keep their outlines, ids and hit targets. */
const TOP_LEVELS = 3;

/** The outlines of the tree's top levels over the sketch: the structure a user picks from. */
const TopLevels = memo(function TopLevels({ tree, nodes, size, placeCount }: { tree: SceneTree; nodes: NodeMap; size: NodeSize; placeCount: ReadonlyMap<string, number> }) {
  let root = Infinity;
  for (const inst of tree.layout.instances) root = Math.min(root, inst.path.length);
  const top = root + TOP_LEVELS - 1;
  return <g>{tree.layout.instances.map((inst) => (inst.path.length <= top ? farPlace(inst, nodes, size, placeCount) : null))}</g>;
});

/**
 * The outlines and symbols of the tree's places near the window (`nodes`: the shapes' map); with
 * `sketch`, boxes in one path a run.
 */
export const FarTree = memo(function FarTree({ tree, nodes, size, placeCount, window, sketch }: { tree: SceneTree; nodes: NodeMap; size: NodeSize; placeCount: ReadonlyMap<string, number>; window: Box | null; sketch: boolean }) {
  const runs = placeTiles(tree.layout.instances).filter((run) => runShown(run, tree.x, tree.y, window));
  if (sketch) {
    return (
      <g data-testid="far-drawing">
        {runs.map((run) => (
          <SketchRun key={run.id} run={run} nodes={nodes} size={size} />
        ))}
        <TopLevels tree={tree} nodes={nodes} size={size} placeCount={placeCount} />
      </g>
    );
  }
  return (
    <g data-testid="far-drawing">
      {runs.map((run) => (
        <FarRun key={run.id} run={run} nodes={nodes} size={size} placeCount={placeCount} />
      ))}
    </g>
  );
});
