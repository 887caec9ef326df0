// The static tree picture: a project drawn as one self-contained SVG document, black on white with
// fixed fonts, for the document thumbnails, the picture exports and the report. Needs the project
// model, ./layout, ./nodeSize, ./primitives and ./svgMarkup. Pure. Never validates the project, and
// never writes script, event attributes, foreign content or unescaped text: every label and id
// passes through the one escaping writer of ./svgMarkup.
import { conditionOf, isGateNode, lookupNode, ownValue, pathKey, triggerOf } from "../document";
import type { BreakEntry, NodeMap, NodeSize, Project, TreeNode } from "../document";
import { layoutTree, rowExtraFor, type InstanceLayout, type LayoutBlock, type LayoutInstance } from "./layout";
import { conditionWidthOf, gateWidthOf, labelCharsPerLine, leafLabelWidth, leafRadiusOf, nodeSizeOf, tierRadius } from "./nodeSize";
import {
  edgePath,
  gateSymbolEl,
  idMarkupParts,
  ID_FONT,
  LABEL_FONT,
  MARK_HALF_HEIGHT,
  nodeShapeEl,
  SYMBOL_DY,
  transferMarkEl,
  wrapLabel,
} from "./primitives";
import { h, num, toMarkup, xmlSafeText, type SvgChild, type SvgEl } from "./svgMarkup";

/** Ink of every stroke and text of the picture. */
export const PICTURE_INK = "#111";
export const PICTURE_CAPTION = "#555";
export const PICTURE_BACKGROUND = "#fff";
export const DEFAULT_MARGIN = 48;
/** Extra height of a picture with a caption. */
export const CAPTION_HEIGHT = 28;

export type SvgScope = "merged" | "main" | { blockId: string };

export interface SvgRenderOptions {
  /** "merged" (default): main tree, transfer blocks and floating gates; "main"; or one block. */
  scope?: SvgScope;
  /** "full" (default) or "id": ids only, at fixed small sizes. */
  labelMode?: "full" | "id";
  /** Text under the picture. */
  caption?: string;
  /** Margin around the drawing (default 48). */
  margin?: number;
  /** Names of basic, undeveloped and house events inside their shapes (default false). */
  nameInCircle?: boolean;
}

/** Sizes of the shapes in id mode. */
const ID_BOX_WIDTH = 52;
const ID_RADIUS = 28;
const ID_PILL_HALF = 20;

interface DrawCtx {
  nodes: NodeMap;
  breaks: Record<string, BreakEntry> | undefined;
  idMode: boolean;
  size: NodeSize;
  nameInCircle: boolean;
  out: SvgEl[];
  points: BoundPoint[];
}

interface BoundPoint {
  x: number;
  y: number;
  /** Own half extent and bottom extent; the defaults apply when larger or when absent. */
  hx?: number;
  by?: number;
}

const isMark = (i: LayoutInstance): boolean => !!i.transfer || i.xfer === "out";

function boxWidth(ctx: DrawCtx, node: TreeNode | undefined): number {
  return ctx.idMode ? ID_BOX_WIDTH : gateWidthOf(node, ctx.size);
}

function pillHalf(ctx: DrawCtx, node: TreeNode | undefined): number {
  return ctx.idMode ? ID_PILL_HALF : conditionWidthOf(node, ctx.size) / 2;
}

function radiusOf(ctx: DrawCtx, node: TreeNode | undefined): number {
  return ctx.idMode ? ID_RADIUS : leafRadiusOf(node, ctx.size);
}

function text(x: number, y: number, attrs: Record<string, string | number | undefined>, ...content: SvgChild[]): SvgEl {
  return h("text", { x, y, ...attrs, fill: PICTURE_INK }, ...content);
}

function line(x1: number, y1: number, x2: number, y2: number): SvgEl {
  return h("line", { x1, y1, x2, y2, stroke: PICTURE_INK, "stroke-width": 1.3 });
}

/** Lines, gate symbols, then nodes, so that nodes cover the ends of lines. */
function drawLayout(ctx: DrawCtx, layout: InstanceLayout, dx: number, dy: number): void {
  const keys = layout.instances.map((i) => pathKey(i.path));
  const byPath = new Map<string, LayoutInstance>();
  layout.instances.forEach((i, k) => byPath.set(keys[k], i));

  // 1. Lines.
  layout.instances.forEach((inst, index) => {
    const node = lookupNode(ctx.nodes, inst.nodeId);
    if (!node || !isGateNode(node) || isMark(inst)) return;
    const prefix = keys[index] + "/";
    const x = inst.x + dx;
    const y = inst.y + dy;
    const d = y + SYMBOL_DY;
    const type = node.gate?.type;
    const fdep = type === "fdep";
    if (!fdep) ctx.out.push(line(x, y + 24, x, d - 16));
    const bus = fdep ? y + 24 + 14 : d + 30;
    const start = fdep ? y + 24 : type === "or" || type === "vote" ? d + 10 : d + 16;
    const cond = conditionOf(node);
    const trig = triggerOf(node);
    for (const c of node.children ?? []) {
      if (c === cond || c === trig) continue;
      const ci = byPath.get(prefix + c);
      if (!ci) continue;
      const child = lookupNode(ctx.nodes, c);
      const cx = ci.x + dx;
      const cy = ci.y + dy;
      const top = isMark(ci) ? cy - MARK_HALF_HEIGHT : isGateNode(child) ? cy - 24 : cy - radiusOf(ctx, child);
      ctx.out.push(h("path", { d: edgePath(x, start, bus, cx, top), fill: "none", stroke: PICTURE_INK, "stroke-width": 1.3 }));
    }
    if (cond !== undefined) {
      const ci = byPath.get(prefix + cond);
      if (ci) ctx.out.push(line(x + 16, d, ci.x + dx - pillHalf(ctx, lookupNode(ctx.nodes, cond)), ci.y + dy));
    }
    if (trig !== undefined) {
      const ti = byPath.get(prefix + trig);
      if (ti) {
        const tn = lookupNode(ctx.nodes, trig);
        const tx = ti.x + dx + (isGateNode(tn) ? boxWidth(ctx, tn) / 2 : radiusOf(ctx, tn));
        if (fdep) ctx.out.push(line(x - boxWidth(ctx, node) / 2, y, tx, ti.y + dy));
        else ctx.out.push(line(x - 16, d, tx, ti.y + dy));
      }
    }
  });

  // 2. Gate symbols.
  for (const inst of layout.instances) {
    const node = lookupNode(ctx.nodes, inst.nodeId);
    if (!node || !isGateNode(node) || isMark(inst) || node.gate?.type === "fdep") continue;
    const k = node.gate?.type === "vote" ? node.gate.k : undefined;
    ctx.out.push(gateSymbolEl(node.gate?.type ?? "", k, (node.children ?? []).length, inst.x + dx, inst.y + dy + SYMBOL_DY, PICTURE_INK));
  }

  // 3. Nodes.
  for (const inst of layout.instances) drawNode(ctx, inst, inst.x + dx, inst.y + dy);
}

const ID_TEXT = { "font-family": ID_FONT };
const LABEL_TEXT = { "font-family": LABEL_FONT };

function drawNode(ctx: DrawCtx, inst: LayoutInstance, x: number, y: number): void {
  const node = lookupNode(ctx.nodes, inst.nodeId);
  const full = !ctx.idMode;
  const style = { color: PICTURE_INK };

  if (inst.xfer === "out") {
    const n = ownValue(ctx.breaks, inst.nodeId)?.n;
    ctx.out.push(transferMarkEl(x, y, "down", style));
    ctx.out.push(
      text(x, y - MARK_HALF_HEIGHT * 0.32, { "text-anchor": "middle", "dominant-baseline": "central", "font-size": 12, "font-weight": "bold", ...ID_TEXT }, String(n ?? "")),
    );
    ctx.points.push({ x, y });
    return;
  }
  if (inst.transfer) {
    ctx.out.push(transferMarkEl(x, y, "up", style));
    ctx.out.push(text(x, y + 13, { "text-anchor": "middle", "font-size": 10, "font-weight": 600, ...ID_TEXT }, inst.nodeId));
    if (full) ctx.out.push(text(x, y + 33, { "text-anchor": "middle", "font-size": 11, ...LABEL_TEXT }, "▷ " + (node?.label ?? "")));
    ctx.points.push({ x, y });
    return;
  }

  const kind = node?.kind ?? "";
  // Characters that XML forbids are dropped before wrapping, so they take no room on a line.
  const label = xmlSafeText(String(node?.label ?? ""));
  const id = inst.nodeId;

  if (isGateNode(node)) {
    const w = boxWidth(ctx, node);
    ctx.out.push(nodeShapeEl(kind, x, y, style, { width: w }));
    if (!full) {
      ctx.out.push(text(x, y + 4, { "text-anchor": "middle", "font-size": 11, "font-weight": 600, ...ID_TEXT }, ...idMarkupParts(id)));
      ctx.points.push({ x, y });
      return;
    }
    ctx.out.push(text(x + w / 2 + 4, y + 24, { "font-size": 9.5, "font-weight": 600, ...ID_TEXT }, ...idMarkupParts(id)));
    const lines = wrapLabel(label, labelCharsPerLine(w), 2);
    const first = y - ((lines.length - 1) * 15) / 2 + 12 * 0.35;
    lines.forEach((l, k) => ctx.out.push(text(x, first + k * 15, { "text-anchor": "middle", "font-size": 12, ...LABEL_TEXT }, l)));
    ctx.points.push({ x, y, hx: w / 2 + 10, by: 24 });
    return;
  }

  if (kind === "conditional") {
    const half = pillHalf(ctx, node);
    ctx.out.push(nodeShapeEl(kind, x, y, style, { pillHalfWidth: half }));
    if (!full) {
      ctx.out.push(text(x, y + 4, { "text-anchor": "middle", "font-size": 11, "font-weight": 600, ...ID_TEXT }, ...idMarkupParts(id)));
      ctx.points.push({ x, y });
      return;
    }
    ctx.out.push(text(x + half + 4, y + 16, { "font-size": 9.5, "font-weight": 600, ...ID_TEXT }, ...idMarkupParts(id)));
    const [l] = wrapLabel(label, labelCharsPerLine(2 * half), 1);
    if (l !== undefined) ctx.out.push(text(x, y + 4, { "text-anchor": "middle", "font-size": 11, ...LABEL_TEXT }, l));
    ctx.points.push({ x, y, hx: half + 12, by: 16 });
    return;
  }

  // Basic, undeveloped, house and unknown kinds.
  const r = radiusOf(ctx, node);
  ctx.out.push(nodeShapeEl(kind, x, y, style, { radius: r }));
  const inside = full && ctx.nameInCircle && (kind === "basic" || kind === "undeveloped" || kind === "house");
  if (inside) {
    const house = kind === "house";
    const w = ((house ? 34 : 40) * r) / 28;
    const lines = wrapLabel(label, Math.max(2, Math.round(w / 9.5)), house ? 2 : 3);
    const centre = house ? y + 0.16 * r : y;
    const first = centre - ((lines.length - 1) * 11) / 2 + 3.5;
    lines.forEach((l, k) => ctx.out.push(text(x, first + k * 11, { "text-anchor": "middle", "font-size": 9.5, ...LABEL_TEXT }, l)));
    ctx.out.push(text(x, y + r + 13, { "text-anchor": "middle", "font-size": 9.5, "font-weight": 600, ...ID_TEXT }, id));
  } else {
    ctx.out.push(text(x, y + 4, { "text-anchor": "middle", "font-size": 11, ...ID_TEXT }, id));
    if (full) {
      const lines = wrapLabel(label, labelCharsPerLine(leafLabelWidth(node, ctx.size)), 2);
      lines.forEach((l, k) =>
        ctx.out.push(text(x, y + r + 15 + k * 13, { "text-anchor": "middle", "font-size": 11, ...LABEL_TEXT }, l)),
      );
    }
  }
  ctx.points.push(full ? { x, y, hx: leafLabelWidth(node, ctx.size) / 2, by: r + 30 } : { x, y });
}

/** The head of a transfer block: an up mark above the root box with the block's number. */
function drawBlockHead(ctx: DrawCtx, block: LayoutBlock, dx: number, dy: number): void {
  const root = block.layout.instances.find((i) => i.nodeId === block.nodeId);
  const x = (root ? root.x : block.layout.width / 2) + dx;
  const boxTop = (root ? root.y : 0) + dy - 24;
  const markY = boxTop - 33;
  ctx.out.push(line(x, markY + MARK_HALF_HEIGHT, x, boxTop));
  ctx.out.push(transferMarkEl(x, markY, "up", { color: PICTURE_INK }));
  ctx.out.push(
    text(
      x,
      markY + MARK_HALF_HEIGHT * 0.32,
      { "text-anchor": "middle", "dominant-baseline": "central", "font-size": 12, "font-weight": "bold", ...ID_TEXT },
      String(block.n),
    ),
  );
  ctx.points.push({ x, y: markY });
}

/** The picture of a project as the markup of one standalone `svg` element. */
export function renderTreeSvg(project: Project, options: SvgRenderOptions = {}): string {
  const scope = options.scope ?? "merged";
  const idMode = options.labelMode === "id";
  const caption = options.caption !== undefined && options.caption !== "" ? options.caption : undefined;
  const margin = typeof options.margin === "number" && Number.isFinite(options.margin) ? options.margin : DEFAULT_MARGIN;
  const nameInCircle = options.nameInCircle ?? false;

  const size: NodeSize = idMode ? "standard" : nodeSizeOf(project);
  const layoutMode = idMode ? "standard" : (project.layoutMode ?? "standard");
  const layout = layoutTree(project, "full", layoutMode, idMode, rowExtraFor(nameInCircle, false, tierRadius(size)), nameInCircle);

  const ctx: DrawCtx = {
    nodes: project.tree.nodes,
    breaks: project.breaks,
    idMode,
    size,
    nameInCircle,
    out: [],
    points: [],
  };

  if (scope === "merged") {
    drawLayout(ctx, layout.main, 0, 0);
    for (const b of layout.blocks) {
      drawLayout(ctx, b.layout, b.x, b.y);
      drawBlockHead(ctx, b, b.x, b.y);
    }
    for (const f of layout.floatingFDEPs) drawLayout(ctx, f.layout, f.x, f.y);
  } else if (scope === "main") {
    drawLayout(ctx, layout.main, 0, 0);
  } else {
    const b = layout.blocks.find((bl) => bl.nodeId === scope.blockId);
    if (b) {
      drawLayout(ctx, b.layout, 0, 0);
      drawBlockHead(ctx, b, 0, 0);
    }
  }

  // Bounds: the union of every point's box, each at least as large as the defaults.
  const [defH, defTop, defBottom] = idMode ? [34, 40, 42] : [66, 44, 66];
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of ctx.points) {
    const hx = Math.max(defH, p.hx ?? 0);
    const by = Math.max(defBottom, p.by ?? 0);
    minX = Math.min(minX, p.x - hx);
    maxX = Math.max(maxX, p.x + hx);
    minY = Math.min(minY, p.y - defTop);
    maxY = Math.max(maxY, p.y + by);
  }
  if (ctx.points.length === 0) {
    minX = 0;
    minY = 0;
    maxX = 100;
    maxY = 100;
  }

  const ox = minX - margin;
  const oy = minY - margin;
  const width = maxX - minX + 2 * margin;
  const height = maxY - minY + 2 * margin + (caption !== undefined ? CAPTION_HEIGHT : 0);

  const children: SvgEl[] = [h("rect", { x: ox, y: oy, width, height, fill: PICTURE_BACKGROUND }), ...ctx.out];
  if (caption !== undefined) {
    children.push(
      h(
        "text",
        { x: ox + width / 2, y: oy + height - 10, "text-anchor": "middle", "font-size": 13, "font-family": LABEL_FONT, fill: PICTURE_CAPTION },
        caption,
      ),
    );
  }
  const root = h(
    "svg",
    {
      xmlns: "http://www.w3.org/2000/svg",
      viewBox: `${num(ox)} ${num(oy)} ${num(width)} ${num(height)}`,
      width,
      height,
    },
    ...children,
  );
  return toMarkup(root);
}
