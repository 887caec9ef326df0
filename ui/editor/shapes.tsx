// The drawing primitives as React components for the canvas, the pickers and the dialogs. Needs
// React and ./primitives, so the canvas and the static picture draw the very same geometry. Extra
// props (class names, filters, handlers, test ids) go onto the component's root element.
import type { ReactNode, SVGProps } from "react";
import {
  gateSymbolEl,
  idMarkupParts,
  nodeShapeEl,
  transferMarkEl,
  type NodeShapeGeometry,
  type ShapeStyle,
} from "../picture/primitives";
import { num, toReact, toReactNodes } from "../picture/svgMarkup";

type Extra<E extends SVGElement> = Omit<SVGProps<E>, "type" | "direction" | "color" | "width" | "radius" | "cx" | "cy">;

export interface GateSymbolProps extends Extra<SVGGElement> {
  type: string;
  k?: number;
  /** The denominator of a vote gate (its number of children). */
  n?: number;
  cx: number;
  cy: number;
  color?: string;
}

/**
 * The gate symbol centred on (cx, cy). The symbol is placed by a `transform` attribute, and a CSS
 * transform (the appearing animation's scale) would replace it and draw the symbol at the origin,
 * so the extra props go onto an outer group that carries no placement of its own.
 */
export function GateSymbol({ type, k, n, cx, cy, color, ...extra }: GateSymbolProps) {
  return (
    <g {...extra}>
      <g transform={`translate(${num(cx)} ${num(cy)})`}>{symbolParts(type, k, n, color)}</g>
    </g>
  );
}

/**
 * The parts of a symbol at the origin, built once for each type, threshold, count and colour:
 * React elements are values, so every symbol of a kind shares them.
 */
const symbolCache = new Map<string, ReactNode[]>();

function symbolParts(type: string, k: number | undefined, n: number | undefined, color: string | undefined): ReactNode[] {
  const key = type + "\u0000" + k + "\u0000" + n + "\u0000" + color;
  let parts = symbolCache.get(key);
  if (parts === undefined) {
    parts = toReactNodes(gateSymbolEl(type, k, n, 0, 0, color).children);
    symbolCache.set(key, parts);
  }
  return parts;
}

export interface NodeShapeProps extends Extra<SVGElement>, ShapeStyle, NodeShapeGeometry {
  kind: string;
  cx: number;
  cy: number;
}

/** The outline of a node of the kind centred on (cx, cy). */
export function NodeShape({ kind, cx, cy, selected, color, dashed, width, radius, pillHalfWidth, ...extra }: NodeShapeProps) {
  return toReact(nodeShapeEl(kind, cx, cy, { selected, color, dashed }, { width, radius, pillHalfWidth }), extra);
}

export interface TransferMarkProps extends Extra<SVGPathElement> {
  cx: number;
  cy: number;
  selected?: boolean;
  direction?: "up" | "down";
  color?: string;
}

/** A transfer triangle centred on (cx, cy). */
export function TransferMark({ cx, cy, selected, direction = "up", color, ...extra }: TransferMarkProps) {
  return toReact(transferMarkEl(cx, cy, direction, { selected, color }), extra);
}

/** The text content of an id: its trailing number smaller and lowered, for use inside `<text>`. */
export function idMarkup(id: string): ReactNode {
  return toReactNodes(idMarkupParts(id));
}
