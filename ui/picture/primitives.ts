// How a fault tree looks: gate symbols, event shapes, transfer marks, orthogonal edges, label
// wrapping and id text, as SVG elements (./svgMarkup) that the canvas turns into React elements and
// the static picture into markup. Needs ./palette and the id format. Pure; geometry only, no
// interaction.
import { splitIdNumber } from "../document";
import { palette } from "./palette";
import { h, num, type SvgChild, type SvgEl } from "./svgMarkup";

/** The label font stack of pictures and symbol texts. */
export const LABEL_FONT = '-apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
/** The id font stack. */
export const ID_FONT = "ui-monospace, Menlo, Consolas, monospace";

export const SELECTED_STROKE = "#C2338B";
export const SELECTED_FILL = "#FBEDF5";
export const SHAPE_FILL = "#fff";

/** The gate symbol's centre lies this far below the box centre. */
export const SYMBOL_DY = 54;
/** Half height of a gate box. */
export const BOX_HALF_HEIGHT = 24;
/** Half height of a transfer mark (34 high, 38 wide). */
export const MARK_HALF_HEIGHT = 17;
export const MARK_HALF_WIDTH = 19;

const AND_PATH = "M-16 16 C-16 -6 -10 -16 0 -16 C10 -16 16 -6 16 16 Z";
const OR_PATH = "M-16 16 C-16 -6 -10 -16 0 -16 C10 -16 16 -6 16 16 Q0 4 -16 16 Z";

function outline(d: string, color: string): SvgEl {
  return h("path", { d, fill: SHAPE_FILL, stroke: color, "stroke-width": 1.6, "stroke-linejoin": "round" });
}

function box(x: number, w: number, color: string): SvgEl {
  return h("rect", { x, y: -16, width: w, height: 32, rx: 3, fill: SHAPE_FILL, stroke: color, "stroke-width": 1.6 });
}

function symbolText(text: string, x: number, y: number, size: number, weight: string, color: string, anchor?: string): SvgEl {
  return h(
    "text",
    { x, y, "text-anchor": anchor, "font-size": size, "font-weight": weight, "font-family": LABEL_FONT, fill: color },
    text,
  );
}

/**
 * The gate symbol centred on (cx, cy), about 32 high. `k` is a vote gate's k (1 when unset), `n`
 * its denominator (the number of its children; "n" when not given).
 */
export function gateSymbolEl(type: string, k: number | undefined, n: number | undefined, cx: number, cy: number, color: string = palette.brand): SvgEl {
  const parts: SvgEl[] = [];
  switch (type) {
    case "and":
      parts.push(outline(AND_PATH, color), h("circle", { cx: 0, cy: -1, r: 2.1, fill: color }));
      break;
    case "or":
      parts.push(
        outline(OR_PATH, color),
        h("path", { d: "M0 -5 v10 M-5 0 h10", fill: "none", stroke: color, "stroke-width": 1.4, "stroke-linecap": "round" }),
      );
      break;
    case "vote":
      parts.push(outline(OR_PATH, color), symbolText(`${k ?? 1}/${n ?? "n"}`, 0, 3, 9, "600", color, "middle"));
      break;
    case "inhibit":
      parts.push(
        h("polygon", {
          points: "0,-16 16,-8 16,8 0,16 -16,8 -16,-8",
          fill: SHAPE_FILL,
          stroke: color,
          "stroke-width": 1.6,
          "stroke-linejoin": "round",
        }),
      );
      break;
    case "pand":
      parts.push(
        outline(AND_PATH, color),
        h("path", { d: "M-16 16 L0 -16 L16 16", fill: "none", stroke: color, "stroke-width": 1.4, "stroke-linejoin": "round" }),
      );
      break;
    case "seq":
      parts.push(
        box(-20, 40, color),
        symbolText("SEQ", -15, 4, 9, "bold", color),
        h("path", { d: "M7 1 h9 M12 -3 l4 4 l-4 4", fill: "none", stroke: color, "stroke-width": 1.4, "stroke-linejoin": "round" }),
      );
      break;
    case "spare":
      parts.push(
        box(-22, 44, color),
        symbolText("SPARE", -19, -3, 8, "bold", color),
        h("path", { d: "M8 4 H22 M8 4 V16", fill: "none", stroke: color, "stroke-width": 1.3 }),
      );
      break;
    case "fdep":
      parts.push(
        box(-22, 44, color),
        h("line", { x1: -22, y1: 3, x2: 22, y2: 3, stroke: color, "stroke-width": 1.3 }),
        h("path", { d: "M-22 3 L-22 16 L-13 9 Z", fill: "none", stroke: color, "stroke-width": 1.3, "stroke-linejoin": "round" }),
        symbolText("FDEP", -2, 12, 7, "bold", color),
      );
      break;
    default:
      break;
  }
  return h("g", { transform: `translate(${num(cx)} ${num(cy)})` }, ...parts);
}

export interface ShapeStyle {
  selected?: boolean;
  color?: string;
  dashed?: boolean;
}

function shapePaint({ selected = false, color, dashed = false }: ShapeStyle): Record<string, string | number | undefined> {
  return {
    fill: selected ? SELECTED_FILL : SHAPE_FILL,
    stroke: selected ? SELECTED_STROKE : (color ?? palette.brand),
    "stroke-width": selected ? 2.4 : 1.5,
    "stroke-dasharray": dashed ? "4 3" : undefined,
  };
}

export interface NodeShapeGeometry {
  /** Gate box width (default 112). */
  width?: number;
  /** Leaf radius (default 28). */
  radius?: number;
  /** Half width of a conditional event's pill (default 56). */
  pillHalfWidth?: number;
}

/** The one shape element of a node of the kind centred on (cx, cy). */
export function nodeShapeEl(kind: string, cx: number, cy: number, style: ShapeStyle = {}, geo: NodeShapeGeometry = {}): SvgEl {
  const paint = shapePaint(style);
  const w = geo.width ?? 112;
  const r = geo.radius ?? 28;
  const ph = geo.pillHalfWidth ?? 56;
  switch (kind) {
    case "top":
    case "intermediate":
      return h("rect", { x: cx - w / 2, y: cy - 24, width: w, height: 48, rx: 4, ...paint });
    case "basic":
      return h("circle", { cx, cy, r, ...paint });
    case "undeveloped":
      return h("path", {
        d: `M${num(cx)} ${num(cy - r)} L${num(cx + r + 6)} ${num(cy)} L${num(cx)} ${num(cy + r)} L${num(cx - r - 6)} ${num(cy)} Z`,
        ...paint,
      });
    case "conditional":
      return h("rect", { x: cx - ph, y: cy - 16, width: 2 * ph, height: 32, rx: 16, ry: 16, ...paint });
    case "house": {
      const s = r / 28;
      const pts = [
        [cx, cy - r],
        [cx + 22 * s, cy - 8 * s],
        [cx + 22 * s, cy + r],
        [cx - 22 * s, cy + r],
        [cx - 22 * s, cy - 8 * s],
      ];
      return h("polygon", { points: pts.map(([x, y]) => `${num(x)},${num(y)}`).join(" "), ...paint, "stroke-linejoin": "round" });
    }
    default:
      return h("ellipse", { cx, cy, rx: 36, ry: 22, ...paint });
  }
}

/**
 * A transfer triangle centred on (cx, cy): "up" (apex on top) marks a transfer-in and a block head,
 * "down" (base on top) the place where a broken-out subtree leaves a tree.
 */
export function transferMarkEl(cx: number, cy: number, direction: "up" | "down" = "up", style: ShapeStyle = {}): SvgEl {
  const top = cy - MARK_HALF_HEIGHT;
  const bottom = cy + MARK_HALF_HEIGHT;
  const l = num(cx - MARK_HALF_WIDTH);
  const r = num(cx + MARK_HALF_WIDTH);
  const d =
    direction === "down"
      ? `M${l} ${num(top)} L${r} ${num(top)} L${num(cx)} ${num(bottom)} Z`
      : `M${num(cx)} ${num(top)} L${r} ${num(bottom)} L${l} ${num(bottom)} Z`;
  return h("path", { d, ...shapePaint({ ...style, dashed: false }), "stroke-linejoin": "round" });
}

/** An orthogonal edge from a parent at (x0, y0) down to the bus, across, and down to (x1, y1). */
export function edgePath(x0: number, y0: number, busY: number, x1: number, y1: number): string {
  if (Math.abs(x1 - x0) < 0.5) return `M${num(x0)} ${num(y0)} V${num(y1)}`;
  const a = x1 > x0 ? 1 : -1;
  const r = Math.min(7, Math.abs(x1 - x0) / 2, y1 - busY);
  return `M${num(x0)} ${num(y0)} V${num(busY)} H${num(x1 - a * r)} Q${num(x1)} ${num(busY)} ${num(x1)} ${num(busY + r)} V${num(y1)}`;
}

/**
 * A label cut into lines of a fixed number of characters (code points), at most `maxLines`; when it
 * does not fit, the last line ends in "…". No word breaking: Chinese labels have no spaces.
 */
export function wrapLabel(label: string, perLine = 8, maxLines = 2): string[] {
  const chars = Array.from(label ?? "");
  const per = Math.max(1, Math.floor(perLine));
  const max = Math.max(1, Math.floor(maxLines));
  const lines: string[] = [];
  if (chars.length > per * max) {
    for (let i = 0; i < max - 1; i++) lines.push(chars.slice(i * per, (i + 1) * per).join(""));
    lines.push(chars.slice((max - 1) * per, (max - 1) * per + per - 1).join("") + "…");
    return lines;
  }
  for (let i = 0; i < chars.length; i += per) lines.push(chars.slice(i, i + per).join(""));
  return lines;
}

/**
 * The number of lines `wrapLabel` makes of the label, counted without making them: a canvas of
 * thousands of events measures every row's label depth at each new layout.
 */
export function labelLineCount(label: string, perLine = 8, maxLines = 2): number {
  const text = label ?? "";
  const per = Math.max(1, Math.floor(perLine));
  const max = Math.max(1, Math.floor(maxLines));
  // Characters as `Array.from` counts them: a surrogate pair is one.
  let chars = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
    }
    chars++;
  }
  return Math.min(max, Math.ceil(chars / per));
}

/** The text content of an id: the prefix, then the trailing number smaller and lowered. */
export function idMarkupParts(id: string): SvgChild[] {
  const [prefix, digits] = splitIdNumber(id);
  if (digits === "") return [id];
  const parts: SvgChild[] = [];
  if (prefix !== "") parts.push(prefix);
  parts.push(h("tspan", { "font-size": "0.72em", dy: "0.16em" }, digits));
  return parts;
}
