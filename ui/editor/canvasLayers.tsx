// The drawn layers of the scene's trees (edges, gate symbols, nodes, block handles), memoised on
// the scene, and their composition under a free-layout drag: each layer is split into the places
// that stay and the moved ones, drawn whole at their old places under one transform, so a move of
// the drag draws again only that transform and the few edges joining the two parts.
import type { ReactNode } from "react";
import type { NodeMap, NodeSize } from "../document";
import type { Box } from "./camera";
import type { Scene, SceneTree } from "./canvasScene";
import { BlockHandle, CrossEdges, crossingGates, instKey, TreeEdges, TreeNodes, TreeSymbols, type DragSplit, type NodeLook } from "./canvasTree";
import type { NodeHandlers } from "./canvasNode";
import { FarTree } from "./canvasFar";
import type { LayoutInstance } from "../picture/layout";
import type { DragShift } from "./interaction/types";

/** The drawn layers of one tree; `moved` holds those of a drag's moved places. */
export interface TreeParts {
  tree: SceneTree;
  handle: ReactNode;
  edges: ReactNode;
  symbols: ReactNode;
  nodes: ReactNode;
  moved?: { handle: ReactNode; edges: ReactNode; symbols: ReactNode; nodes: ReactNode; crossing: LayoutInstance[] };
}

export interface TreeLayerInputs {
  scene: Scene;
  nodes: NodeMap;
  /** The node map the layout drew the shapes of: edges, symbols and the far drawing read it. */
  shapeNodes: NodeMap;
  /** Far out on a large tree: outlines (./canvasFar) instead of full nodes. */
  far: boolean;
  /** Further out still: the outlines sketched as boxes. */
  sketch: boolean;
  size: NodeSize;
  delays: ReadonlyMap<string, number>;
  lookFor(tree: SceneTree): NodeLook;
  handlersByTree: ReadonlyMap<string, NodeHandlers>;
  /** The drawing window of the places that stay (none: all). */
  window: Box | null;
  /** The keys of the places a drag moves (none: no drag). */
  dragKeys: ReadonlySet<string> | null;
}

const NO_DELAYS: ReadonlyMap<string, number> = new Map();

/** The layers of every tree of the scene: the main tree first, then the blocks. */
export function treeLayers({ scene, nodes, shapeNodes, far, sketch, size, delays, lookFor, handlersByTree, window, dragKeys }: TreeLayerInputs): TreeParts[] {
  const still: DragSplit | undefined = dragKeys ? { keys: dragKeys, part: "static" } : undefined;
  const moved: DragSplit | undefined = dragKeys ? { keys: dragKeys, part: "moving" } : undefined;
  // The moved places are drawn anew: no entrance animation runs again.
  const d = dragKeys ? NO_DELAYS : delays;
  return scene.trees.map((tree) => {
    const root = tree.kind === "main" ? undefined : tree.layout.instances.find((i) => i.nodeId === tree.rootId && i.xfer !== "out");
    const handle = tree.kind === "main" ? null : <BlockHandle tree={tree} />;
    const handleMoves = !!dragKeys && root !== undefined && dragKeys.has(instKey(root));
    const look = lookFor(tree);
    const handlers = handlersByTree.get(tree.key)!;
    return {
      tree,
      handle: handleMoves ? null : handle,
      edges: <TreeEdges tree={tree} nodes={shapeNodes} size={size} delays={d} window={window} split={still} />,
      symbols: far ? <FarTree tree={tree} nodes={shapeNodes} size={size} placeCount={scene.placeCount} window={window} sketch={sketch} /> : <TreeSymbols tree={tree} nodes={shapeNodes} size={size} delays={d} window={window} split={still} />,
      nodes: <TreeNodes tree={tree} nodes={nodes} size={size} delays={d} look={look} handlers={handlers} window={window} split={still} far={far} />,
      // The moved places are drawn whatever the window: a drag may bring them into view.
      moved: moved && {
        handle: handleMoves ? handle : null,
        edges: <TreeEdges tree={tree} nodes={shapeNodes} size={size} delays={d} window={null} split={moved} />,
        symbols: <TreeSymbols tree={tree} nodes={shapeNodes} size={size} delays={d} window={null} split={moved} />,
        nodes: <TreeNodes tree={tree} nodes={nodes} size={size} delays={d} look={look} handlers={handlers} window={null} split={moved} />,
        crossing: crossingGates(tree, nodes, moved.keys),
      },
    };
  });
}

function TreeDrawing({ parts: p, shift, nodes, size, glows }: { parts: TreeParts; shift: DragShift | null; nodes: NodeMap; size: NodeSize; glows?: ReactNode }) {
  const by = shift ? `translate(${shift.dx} ${shift.dy})` : undefined;
  return (
    <>
      {p.handle}
      {p.moved?.handle && <g transform={by}>{p.moved.handle}</g>}
      {p.edges}
      {p.moved && <g transform={by}>{p.moved.edges}</g>}
      {p.moved && shift && p.moved.crossing.length > 0 && <CrossEdges tree={p.tree} nodes={nodes} size={size} gates={p.moved.crossing} keys={shift.keys} dx={shift.dx} dy={shift.dy} />}
      {glows}
      {p.symbols}
      {p.moved && <g transform={by}>{p.moved.symbols}</g>}
      {p.nodes}
      {p.moved && <g transform={by}>{p.moved.nodes}</g>}
    </>
  );
}

/**
 * The trees in drawing order: the main tree (with `glows` above its edges), then each block in its
 * own group; a drag's moved parts under its offset.
 */
export function DrawnTrees({ layers, shift, nodes, size, glows }: { layers: TreeParts[]; shift: DragShift | null; nodes: NodeMap; size: NodeSize; glows: ReactNode }) {
  if (layers.length === 0) return null;
  const [main, ...blocks] = layers;
  return (
    <>
      <TreeDrawing parts={main} shift={shift} nodes={nodes} size={size} glows={glows} />
      {blocks.map((p) => (
        <g key={p.tree.key} transform={`translate(${p.tree.x} ${p.tree.y})`}>
          <TreeDrawing parts={p} shift={shift} nodes={nodes} size={size} />
        </g>
      ))}
    </>
  );
}
