// Where a popup (menu, submenu, popover, tooltip) goes beside its anchor so that it stays inside
// a bounding box, the window or the canvas: on the preferred side when it fits there, on the
// opposite side when only that one fits, else on the roomier side, and in every case shifted
// along both axes to keep a margin from the edges. Pure.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The side of the anchor the popup opens on. */
export type Side = "below" | "above" | "right" | "left";

/** How the popup lines up with the anchor across the side: its start, its centre or its end. */
export type Align = "start" | "center" | "end";

export interface PlaceOptions {
  side: Side;
  align?: Align;
  /** Space between the anchor and the popup. */
  gap?: number;
  /** Space kept between the popup and the bounds. */
  margin?: number;
}

export interface Placed {
  left: number;
  top: number;
  /** The side actually used (the preferred one or its opposite). */
  side: Side;
}

const OPPOSITE: Record<Side, Side> = { below: "above", above: "below", right: "left", left: "right" };

/** A box of no size at a point, the anchor of a menu opened where the pointer was. */
export function pointBox(x: number, y: number): Box {
  return { left: x, top: y, right: x, bottom: y };
}

/** The room for the popup's length on a side of the anchor. */
function roomOn(side: Side, anchor: Box, bounds: Box, gap: number, margin: number): number {
  switch (side) {
    case "below":
      return bounds.bottom - margin - (anchor.bottom + gap);
    case "above":
      return anchor.top - gap - (bounds.top + margin);
    case "right":
      return bounds.right - margin - (anchor.right + gap);
    case "left":
      return anchor.left - gap - (bounds.left + margin);
  }
}

/** `value` moved into [low, high]; the low end wins when the range is empty (the popup is too big). */
function clampStart(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

function aligned(align: Align, start: number, end: number, length: number): number {
  if (align === "end") return end - length;
  if (align === "center") return (start + end) / 2 - length / 2;
  return start;
}

/** The popup's top-left corner beside the anchor, inside the bounds. */
export function placeBeside(anchor: Box, size: Size, bounds: Box, { side, align = "start", gap = 4, margin = 4 }: PlaceOptions): Placed {
  const vertical = side === "below" || side === "above";
  const length = vertical ? size.height : size.width;
  const other = OPPOSITE[side];
  const room = roomOn(side, anchor, bounds, gap, margin);
  const otherRoom = roomOn(other, anchor, bounds, gap, margin);
  const used = room >= length || room >= otherRoom ? side : other;

  let left: number;
  let top: number;
  if (vertical) {
    top = used === "below" ? anchor.bottom + gap : anchor.top - gap - size.height;
    left = aligned(align, anchor.left, anchor.right, size.width);
  } else {
    left = used === "right" ? anchor.right + gap : anchor.left - gap - size.width;
    top = aligned(align, anchor.top, anchor.bottom, size.height);
  }
  return {
    left: clampStart(left, bounds.left + margin, bounds.right - margin - size.width),
    top: clampStart(top, bounds.top + margin, bounds.bottom - margin - size.height),
    side: used,
  };
}

/** The part of two boxes that both cover (the first box when they do not meet). */
export function intersectBoxes(a: Box, b: Box): Box {
  const box = { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) };
  return box.left < box.right && box.top < box.bottom ? box : a;
}
