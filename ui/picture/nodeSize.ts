// Node measures shared by the layout, the canvas and the static picture: box widths, leaf radii,
// label widths and the room a node takes on its row. Needs the project model. Pure.
import type { NodeSize, Project, TreeNode } from "../document";

const GATE_WIDTH: Readonly<Record<NodeSize, number>> = { narrow: 96, standard: 112, wide: 140, xwide: 172 };
const LEAF_RADIUS: Readonly<Record<NodeSize, number>> = { narrow: 24, standard: 28, wide: 36, xwide: 46 };

export const MIN_WIDTH = 72;
export const MAX_WIDTH = 280;
export const MIN_RADIUS = 18;
export const MAX_RADIUS = 60;
/** A conditional event counts with this radius wherever a radius is asked for. */
export const CONDITION_RADIUS = 28;
/** Height of a gate box. */
export const GATE_BOX_HEIGHT = 48;

function isNodeSize(v: unknown): v is NodeSize {
  return typeof v === "string" && Object.hasOwn(GATE_WIDTH, v);
}

/** The project's size class ("standard" when unset or unknown). */
export function nodeSizeOf(project: Project): NodeSize {
  return isNodeSize(project.nodeSize) ? project.nodeSize : "standard";
}

function sizeOrStandard(size: NodeSize | undefined): NodeSize {
  return isNodeSize(size) ? size : "standard";
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

function ownLength(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined;
}

/** The drawn box width of a gate: its own `width` or the class width, clamped to 72..280. */
export function gateWidthOf(node: TreeNode | undefined, size: NodeSize): number {
  return clamp(ownLength(node?.width) ?? GATE_WIDTH[sizeOrStandard(size)], MIN_WIDTH, MAX_WIDTH);
}

/** The drawn width of a conditional event's rounded box (same rule as gates). */
export function conditionWidthOf(node: TreeNode | undefined, size: NodeSize): number {
  return gateWidthOf(node, size);
}

/** The class's leaf radius. */
export function tierRadius(size: NodeSize): number {
  return LEAF_RADIUS[sizeOrStandard(size)];
}

/** The radius of a leaf symbol: 28 for a conditional event, else its own or the class radius, clamped to 18..60. */
export function leafRadiusOf(node: TreeNode | undefined, size: NodeSize): number {
  if (node?.kind === "conditional") return CONDITION_RADIUS;
  return clamp(ownLength(node?.radius) ?? tierRadius(size), MIN_RADIUS, MAX_RADIUS);
}

/** The width of the label box under a round node. */
export function leafLabelWidth(node: TreeNode | undefined, size: NodeSize): number {
  return (112 * leafRadiusOf(node, size)) / 28;
}

/** Characters per label line in a box of this width. */
export function labelCharsPerLine(width: number): number {
  return Math.max(2, Math.floor((width - 4) / 13.25));
}

function isGateKind(node: TreeNode | undefined): boolean {
  return node?.kind === "top" || node?.kind === "intermediate";
}

/** Half the room a node takes on its row. */
export function layoutHalfWidth(node: TreeNode | undefined, size: NodeSize, nameInCircle: boolean): number {
  if (isGateKind(node)) return gateWidthOf(node, size) / 2 + 4;
  if (node?.kind === "conditional") return conditionWidthOf(node, size) / 2 + 4;
  if (nameInCircle) return leafRadiusOf(node, size) + 14;
  return 42 + Math.max(0, (leafLabelWidth(node, size) - 112) / 2);
}
