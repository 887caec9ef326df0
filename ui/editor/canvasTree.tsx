// The layers of one drawn tree on the canvas: edges with order badges, gate symbols, nodes and the
// handle of a block, plus the glows of flashed nodes and the drawing's shared definitions. Needs the
// scene, the drawing primitives and ./canvasNode. Each layer is a memoised component of the scene
// and a few display values, so moving the camera redraws none of them.
import { memo, type ReactNode } from "react";
import { conditionOf, isGateNode, lookupNode, pathKey, triggerOf } from "../document";
import type { NodeMap, NodePath, NodeSize, TreeNode } from "../document";
import type { CandidateState } from "./canvasController";
import { NodeView, type NodeHandlers, type SpareTag } from "./canvasNode";
import type { Box } from "./camera";
import type { SceneTree } from "./canvasScene";
import { CANVAS_ID_FONT } from "./canvasStyles";
import type { LayoutInstance } from "../picture/layout";
import { conditionWidthOf, gateWidthOf, leafRadiusOf } from "../picture/nodeSize";
import { palette } from "../picture/palette";
import { edgePath } from "../picture/primitives";
import { GateSymbol, TransferMark } from "./shapes";

/** The key of an instance inside its tree: its path key, "::out" added for a transfer-out copy. */
export function instKey(inst: LayoutInstance): string {
  return inst.xfer === "out" ? pathKey(inst.path) + "::out" : pathKey(inst.path);
}

function childInstance(tree: SceneTree, path: NodePath, childId: string): LayoutInstance | undefined {
  const key = pathKey([...path, childId]);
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

/** World window of the drawn nodes (none: all). */
export interface Culled {
  window: Box | null;
}

/** How far a node's drawing reaches from its centre, at most (box, tags, labels, badges). */
const NODE_REACH = 240;

/** Whether an instance of the tree is drawn with the window (in absolute coordinates). */
function inWindow(inst: LayoutInstance, tree: SceneTree, window: Box | null): boolean {
  if (window === null) return true;
  const x = inst.x + tree.x;
  const y = inst.y + tree.y;
  return x >= window.x - NODE_REACH && x <= window.x + window.w + NODE_REACH && y >= window.y - NODE_REACH && y <= window.y + window.h + NODE_REACH;
}

/** Edges, condition and trigger lines, stems, and the order badges after all edges. */
export const TreeEdges = memo(function TreeEdges({ tree, nodes, size, delays }: TreeLayerProps) {
  const stroke = { stroke: palette.edge, strokeWidth: 1.3, fill: "none" } as const;
  let still = "";
  const animated: ReactNode[] = [];
  const badges: ReactNode[] = [];
  for (const inst of tree.layout.instances) {
    const node = drawnGate(inst, nodes);
    if (!node) continue;
    const { x, y } = inst;
    const type = node.gate!.type;
    const fdep = type === "fdep";
    const gateDelay = delays.get(instKey(inst));
    if (!fdep) {
      const stem = `M${x} ${y + 24} V${y + 38}`;
      if (gateDelay === undefined) still += stem;
      else animated.push(<path key={"stem:" + instKey(inst)} d={stem} {...stroke} className="tovra-enter-fade" style={{ animationDelay: gateDelay + "ms" }} />);
    }
    const start = fdep ? y + 24 : type === "or" || type === "vote" ? y + 64 : y + 70;
    const bus = fdep ? y + 38 : y + 84;
    const cond = conditionOf(node);
    const trig = triggerOf(node);
    let order = 0;
    for (const c of node.children ?? []) {
      if (c === cond) continue;
      const ci = childInstance(tree, inst.path, c);
      const cnode = lookupNode(nodes, c);
      if (ORDERED.has(type)) {
        order += 1;
        if (ci && cnode) {
          const top = isGateNode(cnode) ? ci.y - 24 : ci.y - leafRadiusOf(cnode, size);
          badges.push(
            <g key={"badge:" + instKey(ci)} data-testid="order-badge" pointerEvents="none">
              <circle cx={ci.x} cy={top - 12} r={7} fill={palette.seq} />
              <text x={ci.x} y={top - 12} textAnchor="middle" dominantBaseline="central" fontSize={8} fontWeight="bold" fill="#fff">
                {order}
              </text>
            </g>,
          );
        }
      }
      if (c === trig || !ci) continue;
      const d = edgePath(x, start, bus, ci.x, childTop(ci, cnode, size));
      const delay = delays.get(instKey(ci));
      if (delay === undefined) still += d;
      else animated.push(<path key={"edge:" + instKey(ci)} d={d} {...stroke} className="tovra-enter-fade" style={{ animationDelay: delay + "ms" }} />);
    }
    if (cond !== undefined) {
      const ci = childInstance(tree, inst.path, cond);
      if (ci) still += `M${x + 16} ${y + 54} L${ci.x - conditionWidthOf(lookupNode(nodes, cond), size) / 2} ${ci.y}`;
    }
    if (fdep && trig !== undefined) {
      const ti = childInstance(tree, inst.path, trig);
      const tnode = lookupNode(nodes, trig);
      if (ti) {
        const right = isGateNode(tnode) ? ti.x + gateWidthOf(tnode, size) / 2 : ti.x + leafRadiusOf(tnode, size);
        still += `M${x - gateWidthOf(node, size) / 2} ${y} L${right} ${ti.y}`;
      }
    }
  }
  return (
    <g>
      {still !== "" && <path d={still} {...stroke} />}
      {animated}
      {badges}
    </g>
  );
});

/** The gate symbols of the tree's gates (functional-dependency gates have none). */
export const TreeSymbols = memo(function TreeSymbols({ tree, nodes, delays, window }: TreeLayerProps & Culled) {
  const out: ReactNode[] = [];
  for (const inst of tree.layout.instances) {
    if (!inWindow(inst, tree, window)) continue;
    const node = drawnGate(inst, nodes);
    if (!node || node.gate!.type === "fdep") continue;
    const delay = delays.get(instKey(inst));
    out.push(
      <GateSymbol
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
});

/** The interaction state that decides how each node looks. */
export interface NodeLook {
  selectedKeys: ReadonlySet<string>;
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
}

/**
 * The nodes of the tree inside the drawing window; a node without a record in the project is
 * skipped. Nodes far outside the view are left out, so a camera move repaints only what is near it.
 */
export const TreeNodes = memo(function TreeNodes({ tree, nodes, size, delays, look, handlers, window }: TreeNodesProps) {
  const out: ReactNode[] = [];
  for (const inst of tree.layout.instances) {
    if (!inWindow(inst, tree, window)) continue;
    const node = lookupNode(nodes, inst.nodeId);
    if (!node) continue;
    const key = instKey(inst);
    const selected = inst.xfer !== "out" && look.selectedKeys.has(pathKey(inst.path));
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
  return <g>{out}</g>;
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
