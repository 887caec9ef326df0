// The canvas camera: a pan offset and a zoom factor, its limits, wheel and button zoom, fitting,
// zoom boxes, focusing and framing, and the animation curve between two cameras. Needs the layout
// types. Pure: every function returns a new camera (or the very same one when nothing moves) and
// never reads the page.
import type { NodePath } from "../document";
import type { LayoutInstance, TreeLayout } from "../picture/layout";

/** A world point (x, y) is drawn at (x·k + tx, y·k + ty) pixels from the canvas's top left corner. */
export interface Camera {
  tx: number;
  ty: number;
  k: number;
}

/** A world rectangle. */
export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A screen rectangle in canvas pixels. */
export type ScreenRect = Box;

export const INITIAL_CAMERA: Readonly<Camera> = { tx: 0, ty: 0, k: 1 };

export const MIN_ZOOM = 0.2;
export const MAX_ZOOM = 2.5;
export const MAX_FIT_ZOOM = 1.3;
export const WHEEL_STEP = 1.1;
export const BUTTON_STEP = 1.2;
export const VIEW_MARGIN = 80;
export const MIN_FRAME_ZOOM = 0.3;
export const ANIMATION_MS = 250;
/** A zoom box this small (or smaller) in either direction is taken for a click. */
export const MIN_ZOOM_BOX = 12;

/** The zoom limited to the user's range 0.2..2.5. */
export function clampZoom(k: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, k));
}

/** The world point under a canvas pixel. */
export function screenToWorld(cam: Camera, sx: number, sy: number): { x: number; y: number } {
  return { x: (sx - cam.tx) / cam.k, y: (sy - cam.ty) / cam.k };
}

/** The canvas pixel of a world point. */
export function worldToScreen(cam: Camera, x: number, y: number): { x: number; y: number } {
  return { x: x * cam.k + cam.tx, y: y * cam.k + cam.ty };
}

/**
 * The camera zoomed by a factor (result limited to 0.2..2.5) so that the world point under the
 * canvas pixel (sx, sy) stays under it.
 */
export function zoomAbout(cam: Camera, factor: number, sx: number, sy: number): Camera {
  const k = clampZoom(cam.k * factor);
  if (k === cam.k) return cam;
  const w = screenToWorld(cam, sx, sy);
  return { tx: sx - w.x * k, ty: sy - w.y * k, k };
}

/** One wheel event at the canvas pixel (sx, sy): in by 1.1 for a negative vertical delta, else out. */
export function wheelZoom(cam: Camera, deltaY: number, sx: number, sy: number): Camera {
  return zoomAbout(cam, deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP, sx, sy);
}

/** The zoom control's "＋" and "−": a step of 1.2 about the canvas centre. */
export function buttonZoom(cam: Camera, W: number, H: number, direction: "in" | "out"): Camera {
  return zoomAbout(cam, direction === "in" ? BUTTON_STEP : 1 / BUTTON_STEP, W / 2, H / 2);
}

/** The camera moved by a screen distance. */
export function panBy(cam: Camera, dx: number, dy: number): Camera {
  if (dx === 0 && dy === 0) return cam;
  return { tx: cam.tx + dx, ty: cam.ty + dy, k: cam.k };
}

/**
 * A world rectangle around everything drawn: the main tree with 90 at the sides and 50 above and
 * below (the top edge at least 50 above the origin), widened by every transfer block and floating
 * gate in the same way.
 */
export function canvasBounds(layout: TreeLayout): Box {
  const main = layout.main.instances;
  let minX = 0;
  let maxX = 0;
  let minY = 0;
  if (main.length > 0) {
    minX = Infinity;
    maxX = -Infinity;
    minY = Infinity;
    for (const inst of main) {
      if (inst.x < minX) minX = inst.x;
      if (inst.x > maxX) maxX = inst.x;
      if (inst.y < minY) minY = inst.y;
    }
  }
  let x0 = minX - 90;
  let x1 = maxX + 90;
  let y0 = Math.min(-50, minY - 50);
  let y1 = layout.main.height + 50;
  for (const b of [...layout.blocks, ...layout.floatingFDEPs]) {
    x0 = Math.min(x0, b.x - 90);
    y0 = Math.min(y0, b.y - 50);
    x1 = Math.max(x1, b.x + b.layout.width + 90);
    y1 = Math.max(y1, b.y + b.layout.height + 50);
  }
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

/**
 * The camera that shows the bounds whole and centred, zoomed at most to 1.3 and without a lower
 * limit; none before the canvas has a size.
 */
export function fitCamera(bounds: Box, W: number, H: number): Camera | null {
  if (!(W > 0) || !(H > 0) || !(bounds.w > 0) || !(bounds.h > 0)) return null;
  const k = Math.min(W / bounds.w, H / bounds.h, MAX_FIT_ZOOM);
  return { k, tx: (W - bounds.w * k) / 2 - bounds.x * k, ty: (H - bounds.h * k) / 2 - bounds.y * k };
}

/**
 * The view of a screen rectangle: its world area centred at the zoom that fits it (limited to
 * 0.2..2.5). A rectangle of 12 pixels or less in either direction leaves the camera unchanged.
 */
export function zoomBoxCamera(cam: Camera, W: number, H: number, rect: ScreenRect): Camera {
  const sw = Math.abs(rect.w);
  const sh = Math.abs(rect.h);
  if (sw <= MIN_ZOOM_BOX || sh <= MIN_ZOOM_BOX || !(W > 0) || !(H > 0)) return cam;
  const w = sw / cam.k;
  const h = sh / cam.k;
  const k = clampZoom(Math.min(W / w, H / h));
  const left = Math.min(rect.x, rect.x + rect.w);
  const top = Math.min(rect.y, rect.y + rect.h);
  const c = screenToWorld(cam, left + sw / 2, top + sh / 2);
  return { k, tx: W / 2 - c.x * k, ty: H / 2 - c.y * k };
}

/** The instance at the canvas centre, zoomed to at least 100 %. */
export function centerOnInstance(W: number, H: number, inst: Pick<LayoutInstance, "x" | "y">, cam: Camera): Camera {
  const k = Math.max(1, cam.k);
  return { k, tx: W / 2 - inst.x * k, ty: H / 2 - inst.y * k };
}

/** The least shift that brings [lo, hi] inside [min, max], the low side first. */
function leastShift(lo: number, hi: number, min: number, max: number): number {
  if (lo < min) return min - lo;
  if (hi > max) return max - hi;
  return 0;
}

/**
 * The same zoom, panned by the least amount that puts the instance's screen point at least the
 * margin inside every edge; the unchanged camera when no pan is needed.
 */
export function keepInView(
  W: number,
  H: number,
  inst: Pick<LayoutInstance, "x" | "y">,
  cam: Camera,
  margin = VIEW_MARGIN,
): Camera {
  const p = worldToScreen(cam, inst.x, inst.y);
  const dx = leastShift(p.x, p.x, margin, W - margin);
  const dy = leastShift(p.y, p.y, margin, H - margin);
  return panBy(cam, dx, dy);
}

const MIN_BOX_SIZE = 0.000001;

/**
 * A camera that shows the world box inside the margins: zoomed out (not below 30 %) and centred
 * when the box does not fit at the current zoom, else panned by the least amount.
 */
export function frameBox(W: number, H: number, box: Box, cam: Camera, margin = VIEW_MARGIN): Camera {
  const uw = Math.max(1, W - 2 * margin);
  const uh = Math.max(1, H - 2 * margin);
  const bw = Math.max(MIN_BOX_SIZE, box.w);
  const bh = Math.max(MIN_BOX_SIZE, box.h);
  if (bw * cam.k > uw || bh * cam.k > uh) {
    const k = Math.max(MIN_FRAME_ZOOM, Math.min(cam.k, uw / bw, uh / bh));
    return { k, tx: W / 2 - (box.x + box.w / 2) * k, ty: H / 2 - (box.y + box.h / 2) * k };
  }
  const a = worldToScreen(cam, box.x, box.y);
  const b = worldToScreen(cam, box.x + box.w, box.y + box.h);
  return panBy(cam, leastShift(a.x, b.x, margin, W - margin), leastShift(a.y, b.y, margin, H - margin));
}

/**
 * The world box around proposal candidates: the node radius plus 20 at the sides, the box height
 * above the highest and the radius plus the bar's gap below the lowest; none for no instances.
 */
export function candidateBox(
  instances: readonly Pick<LayoutInstance, "x" | "y">[],
  { radius, boxH, barGap }: { radius: number; boxH: number; barGap: number },
): Box | null {
  if (instances.length === 0) return null;
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const i of instances) {
    minX = Math.min(minX, i.x);
    maxX = Math.max(maxX, i.x);
    minY = Math.min(minY, i.y);
    maxY = Math.max(maxY, i.y);
  }
  const x0 = minX - radius - 20;
  const y0 = minY - boxH;
  return { x: x0, y: y0, w: maxX + radius + 20 - x0, h: maxY + radius + barGap - y0 };
}

/** The paths of the instances whose centre lies inside the screen rectangle (borders included). */
export function instancesInRect(instances: readonly LayoutInstance[], rect: ScreenRect, cam: Camera): NodePath[] {
  const a = screenToWorld(cam, rect.x, rect.y);
  const b = screenToWorld(cam, rect.x + rect.w, rect.y + rect.h);
  const x0 = Math.min(a.x, b.x);
  const x1 = Math.max(a.x, b.x);
  const y0 = Math.min(a.y, b.y);
  const y1 = Math.max(a.y, b.y);
  return instances.filter((i) => i.x >= x0 && i.x <= x1 && i.y >= y0 && i.y <= y1).map((i) => i.path);
}

/** The world box the camera shows on a canvas of W × H pixels. */
export function viewBox(cam: Camera, W: number, H: number): Box {
  return { x: -cam.tx / cam.k, y: -cam.ty / cam.k, w: W / cam.k, h: H / cam.k };
}

function grown(box: Box, by: number): Box {
  return { x: box.x - by, y: box.y - by, w: box.w + 2 * by, h: box.h + 2 * by };
}

function holds(outer: Box, inner: Box): boolean {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

/** How far beyond the view the canvas draws, as a share of the canvas's longer side. */
export const DRAW_MARGIN = 0.25;

/**
 * The world window whose places the canvas draws: the view grown on every side by a quarter of
 * the canvas's longer side, so that a pan shown over the drawing finds the places it brings into
 * view drawn already. None before the canvas has a size (then everything is drawn).
 */
export function cullWindow(cam: Camera, W: number, H: number): Box | null {
  if (!(W > 0) || !(H > 0) || !(cam.k > 0)) return null;
  return grown(viewBox(cam, W, H), (DRAW_MARGIN * Math.max(W, H)) / cam.k);
}

/**
 * Whether a drawing window still serves the camera: it holds the view grown by half the margin
 * (the next steps of a pan or zoom find their places drawn), and it is at most twice as wide and
 * high as the camera's own window (after a zoom in, far fewer places need drawing).
 */
export function windowServes(window: Box | null, cam: Camera, W: number, H: number): boolean {
  const own = cullWindow(cam, W, H);
  if (window === null || own === null) return window === own;
  const need = grown(viewBox(cam, W, H), (DRAW_MARGIN * Math.max(W, H)) / cam.k / 2);
  return holds(window, need) && window.w <= 2 * own.w && window.h <= 2 * own.h;
}

export function easeOutCubic(t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return 1 - (1 - c) ** 3;
}

/** Each of tx, ty and k interpolated linearly. */
export function lerpCamera(from: Camera, to: Camera, t: number): Camera {
  return { tx: from.tx + (to.tx - from.tx) * t, ty: from.ty + (to.ty - from.ty) * t, k: from.k + (to.k - from.k) * t };
}
