// The geometry of node outlines that the canvas draws around and along nodes: the outline path of a
// node (the comet's orbit), outlines grown by a distance (highlights and cues), and where the
// long-press ring and the radius handle sit. Needs ./svgMarkup for number text. Pure.
import { num } from "./svgMarkup";

const SQRT_HALF = Math.SQRT1_2;

/** The rounded rectangle from the top edge just after the top left corner, clockwise. */
export function roundedRectPath(cx: number, cy: number, halfW: number, halfH: number, r: number): string {
  const L = cx - halfW;
  const R = cx + halfW;
  const T = cy - halfH;
  const B = cy + halfH;
  const a = `A${num(r)} ${num(r)} 0 0 1`;
  return (
    `M${num(L + r)} ${num(T)} H${num(R - r)} ${a} ${num(R)} ${num(T + r)} ` +
    `V${num(B - r)} ${a} ${num(R - r)} ${num(B)} ` +
    `H${num(L + r)} ${a} ${num(L)} ${num(B - r)} ` +
    `V${num(T + r)} ${a} ${num(L + r)} ${num(T)} Z`
  );
}

function polygonPath(points: readonly (readonly [number, number])[]): string {
  return points.map(([x, y], i) => `${i === 0 ? "M" : "L"}${num(x)} ${num(y)}`).join(" ") + " Z";
}

function circlePath(x: number, y: number, r: number): string {
  const a = `A${num(r)} ${num(r)} 0 1 1`;
  return `M${num(x - r)} ${num(y)} ${a} ${num(x + r)} ${num(y)} ${a} ${num(x - r)} ${num(y)} Z`;
}

export interface OutlineSize {
  /** Leaf radius (default 28). */
  radius?: number;
  /** Gate box width. */
  boxW?: number;
  /** Half width of a conditional event's box (default 56). */
  condHW?: number;
}

/** The outline of a node centred at (x, y) as one closed path; the thinking comet travels along it. */
export function nodeOutlinePath(kind: string, x: number, y: number, { radius = 28, boxW = 112, condHW = 56 }: OutlineSize = {}): string {
  const r = radius;
  switch (kind) {
    case "top":
    case "intermediate":
      return roundedRectPath(x, y, boxW / 2, 24, 4);
    case "undeveloped":
      return polygonPath([
        [x, y - r],
        [x + r + 6, y],
        [x, y + r],
        [x - r - 6, y],
      ]);
    case "house": {
      const s = r / 28;
      return polygonPath([
        [x, y - r],
        [x + 22 * s, y - 8 * s],
        [x + 22 * s, y + r],
        [x - 22 * s, y + r],
        [x - 22 * s, y - 8 * s],
      ]);
    }
    case "conditional":
      return roundedRectPath(x, y, condHW, 16, 16);
    default:
      return circlePath(x, y, r);
  }
}

/**
 * A node's outline grown by the distance d: gate boxes grown on every side with the given corner
 * radius (0 for square corners), circles, diamonds, pentagons and stadiums grown by d.
 */
export function grownOutlinePath(
  kind: string,
  x: number,
  y: number,
  d: number,
  { radius = 28, boxW = 112, condHW = 56, corner = 5 }: OutlineSize & { corner?: number } = {},
): string {
  const r = radius;
  switch (kind) {
    case "top":
    case "intermediate":
      return roundedRectPath(x, y, boxW / 2 + d, 24 + d, corner);
    case "undeveloped":
      return polygonPath([
        [x, y - r - d],
        [x + r + 6 + d, y],
        [x, y + r + d],
        [x - r - 6 - d, y],
      ]);
    case "house": {
      const s = r / 28;
      return polygonPath([
        [x, y - r - d],
        [x + 22 * s + d, y - 8 * s],
        [x + 22 * s + d, y + r + d],
        [x - 22 * s - d, y + r + d],
        [x - 22 * s - d, y - 8 * s],
      ]);
    }
    case "conditional":
      return roundedRectPath(x, y, condHW + d, 16 + d, 16 + d);
    default:
      return circlePath(x, y, r + d);
  }
}

/** The outline around a transfer-in mark used for the linked highlight. */
export function transferHighlightPath(x: number, y: number): string {
  return polygonPath([
    [x, y - 19],
    [x + 22, y + 19],
    [x - 22, y + 19],
  ]);
}

/** Where the long-press ring is drawn: 11 outside the node's upper right. */
export function chargeRingAnchor(kind: string, x: number, y: number, { boxW = 112, radius = 28 }: { boxW?: number; radius?: number } = {}): { x: number; y: number } {
  if (kind === "top" || kind === "intermediate") return { x: x + boxW / 2 + 13, y: y - 33 };
  if (kind === "undeveloped") {
    // The upper right edge runs from (x, y - r) to (x + r + 6, y); go 11 out along its normal.
    const ex = radius + 6;
    const ey = radius;
    const len = Math.hypot(ex, ey);
    return { x: x + ex / 2 + (11 * ey) / len, y: y - ey / 2 - (11 * ex) / len };
  }
  return { x: x + (radius + 11) * SQRT_HALF, y: y - (radius + 11) * SQRT_HALF };
}

/** Where the radius handle of a round node sits. */
export function radiusHandleAnchor(kind: string, x: number, y: number, radius: number): { x: number; y: number } {
  if (kind === "undeveloped") return { x: x + (radius + 6) / 2, y: y + radius / 2 };
  if (kind === "house") {
    const s = radius / 28;
    return { x: x + 22 * s, y: y + (radius - 8 * s) / 2 };
  }
  return { x: x + 0.71 * radius, y: y + 0.71 * radius };
}
