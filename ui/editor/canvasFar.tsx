// The far-out drawing of a large tree: where no text is painted any more (see ./canvasStyles), each
// place is drawn as its bare outline and gate symbol, without the texts, badges, tags and hover
// handlers of a full node, in runs of places (./placeChunks) memoised on the node map of the
// shapes. Typing a name or zooming within the far range then draws none of it again, and panning
// draws only the runs that come into view. Each outline carries the node's test id and id, so a
// press on it selects or drags the node as on a full node. Needs the drawing primitives and the
// scene.
import { memo, type ReactNode } from "react";
import { isGateNode, lookupNode } from "../document";
import type { NodeMap, NodeSize } from "../document";
import type { Box } from "./camera";
import type { SceneTree } from "./canvasScene";
import { LOD_TEXT_ZOOM } from "./canvasStyles";
import type { LayoutInstance } from "../picture/layout";
import { conditionWidthOf, gateWidthOf, leafRadiusOf } from "../picture/nodeSize";
import { palette } from "../picture/palette";
import { placeRuns, runShown, type PlaceRun } from "./placeChunks";
import { GateSymbol, NodeShape, TransferMark } from "./shapes";

/** Trees with fewer places are always drawn in full. */
export const FAR_MIN_PLACES = 500;

/** Whether the canvas draws far out at zoom k with this many places. */
export function drawsFar(k: number, places: number): boolean {
  return k < LOD_TEXT_ZOOM && places >= FAR_MIN_PLACES;
}

/** How far a place's outline and symbol reach from its centre. */
const FAR_REACH = 150;

function farPlace(inst: LayoutInstance, nodes: NodeMap, size: NodeSize): ReactNode {
  const node = lookupNode(nodes, inst.nodeId);
  if (!node) return null;
  const { x, y } = inst;
  const key = (inst.xfer === "out" ? "o:" : "") + inst.path.join("/");
  const ids = { "data-testid": "node-" + inst.path.join("/"), "data-node-id": node.id };
  if (inst.xfer === "out" || inst.transfer) return <TransferMark key={key} cx={x} cy={y} direction={inst.xfer === "out" ? "down" : "up"} {...ids} />;
  if (isGateNode(node)) {
    const w = gateWidthOf(node, size);
    const type = node.gate?.type;
    if (type === "fdep") {
      return <rect key={key} x={x - w / 2} y={y - 24} width={w} height={48} rx={4} fill="#fff" stroke={palette.ink} strokeWidth={1.6} {...ids} />;
    }
    return (
      <g key={key}>
        <NodeShape kind={node.kind} cx={x} cy={y} width={w} {...ids} />
        {type && <GateSymbol type={type} k={node.gate!.k} n={(node.children ?? []).length} cx={x} cy={y + 54} />}
      </g>
    );
  }
  const r = leafRadiusOf(node, size);
  const w = conditionWidthOf(node, size);
  return <NodeShape key={key} kind={node.kind} cx={x} cy={y} width={w} radius={r} pillHalfWidth={w / 2} {...ids} />;
}

const FarRun = memo(function FarRun({ run, nodes, size }: { run: PlaceRun; nodes: NodeMap; size: NodeSize }) {
  return <g>{run.items.map((inst) => farPlace(inst, nodes, size))}</g>;
});

const farRunCache = new WeakMap<SceneTree["layout"], PlaceRun[]>();

function farRuns(tree: SceneTree): PlaceRun[] {
  let runs = farRunCache.get(tree.layout);
  if (runs === undefined) {
    runs = placeRuns(
      tree.layout.instances,
      () => true,
      (inst, box) => box.add(inst.x, inst.y, FAR_REACH),
    );
    farRunCache.set(tree.layout, runs);
  }
  return runs;
}

/** The outlines and symbols of the tree's places near the window (`nodes`: the shapes' map). */
export const FarTree = memo(function FarTree({ tree, nodes, size, window }: { tree: SceneTree; nodes: NodeMap; size: NodeSize; window: Box | null }) {
  return (
    <g data-testid="far-drawing">
      {farRuns(tree)
        .filter((run) => runShown(run, tree.x, tree.y, window))
        .map((run) => (
          <FarRun key={run.id} run={run} nodes={nodes} size={size} />
        ))}
    </g>
  );
});
