// Runs of places drawn together: a tree's places cut, in layout order (depth first, so a run lies
// in one region of the tree), into runs of a bounded size, each with the box around what it draws.
// The canvas draws a run only while its box meets the drawing window, and keeps each run's drawing
// as one memoised piece, so a large tree costs a camera move or an edit only the runs it touches.
// Pure.
import type { Box } from "./camera";
import type { LayoutInstance } from "../picture/layout";

/** Places per run: small enough to cull well, large enough to keep the runs few. */
export const RUN_SIZE = 64;

export interface PlaceRun {
  /** Index of the run in its tree: its key. */
  id: number;
  items: LayoutInstance[];
  /** Around everything the run draws, in the tree's own coordinates. */
  box: Box;
}

/** A growing box around points, each widened by its own reach. */
export class BoxGrowth {
  private x0 = Infinity;
  private y0 = Infinity;
  private x1 = -Infinity;
  private y1 = -Infinity;

  add(x: number, y: number, reach: number): void {
    if (x - reach < this.x0) this.x0 = x - reach;
    if (y - reach < this.y0) this.y0 = y - reach;
    if (x + reach > this.x1) this.x1 = x + reach;
    if (y + reach > this.y1) this.y1 = y + reach;
  }

  box(): Box {
    return this.x0 > this.x1 ? { x: 0, y: 0, w: 0, h: 0 } : { x: this.x0, y: this.y0, w: this.x1 - this.x0, h: this.y1 - this.y0 };
  }
}

/**
 * The places that `keep` keeps, cut into runs of `RUN_SIZE`; `grow` adds to a run's box what one
 * place draws.
 */
export function placeRuns(instances: readonly LayoutInstance[], keep: (inst: LayoutInstance) => boolean, grow: (inst: LayoutInstance, box: BoxGrowth) => void): PlaceRun[] {
  const runs: PlaceRun[] = [];
  let items: LayoutInstance[] = [];
  let box = new BoxGrowth();
  const close = () => {
    runs.push({ id: runs.length, items, box: box.box() });
    items = [];
    box = new BoxGrowth();
  };
  for (const inst of instances) {
    if (!keep(inst)) continue;
    items.push(inst);
    grow(inst, box);
    if (items.length === RUN_SIZE) close();
  }
  if (items.length > 0) close();
  return runs;
}

/** Whether the run's box, placed at the tree's origin (ox, oy), meets the window (none: all). */
export function runShown(run: PlaceRun, ox: number, oy: number, window: Box | null): boolean {
  if (window === null) return true;
  const x = run.box.x + ox;
  const y = run.box.y + oy;
  return x <= window.x + window.w && x + run.box.w >= window.x && y <= window.y + window.h && y + run.box.h >= window.y;
}
