// Runs of places drawn together: a tree's places grouped by the square tile of the world their
// centre lies in, each run with the box around what it draws (which may reach past its tile). The
// canvas draws a run only while its box meets the drawing window, and keeps each run's drawing as
// one memoised piece, so a large tree costs a camera move or an edit only the runs it touches.
// Pure.
import type { Box } from "./camera";
import type { LayoutInstance } from "../picture/layout";

/** The side of a tile in world units: a few rows of a few dozen places. */
export const TILE = 1024;

export interface PlaceRun {
  /** The run's tile ("column,row"): its key. */
  id: string;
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
 * The places that `keep` keeps, grouped by tile in the order the tiles are first met; `grow` adds to
 * a run's box what one place draws. Each run lists its places in layout order.
 */
export function placeRuns(instances: readonly LayoutInstance[], keep: (inst: LayoutInstance) => boolean, grow: (inst: LayoutInstance, box: BoxGrowth) => void): PlaceRun[] {
  const tiles = new Map<string, { items: LayoutInstance[]; box: BoxGrowth }>();
  for (const inst of instances) {
    if (!keep(inst)) continue;
    const id = Math.floor(inst.x / TILE) + "," + Math.floor(inst.y / TILE);
    let tile = tiles.get(id);
    if (tile === undefined) {
      tile = { items: [], box: new BoxGrowth() };
      tiles.set(id, tile);
    }
    tile.items.push(inst);
    grow(inst, tile.box);
  }
  return [...tiles].map(([id, t]) => ({ id, items: t.items, box: t.box.box() }));
}

/** How far a place's drawing reaches from its centre, at most (box, tags, labels, badges). */
export const PLACE_REACH = 240;

const tileCache = new WeakMap<readonly LayoutInstance[], PlaceRun[]>();

/** The list of places each list was laid out again from (one step back only). */
const predecessors = new WeakMap<readonly LayoutInstance[], readonly LayoutInstance[]>();

/**
 * Notes that a tree's places `next` were laid out again from its places `before` (an edit); what
 * `before` was laid out from is forgotten, so no chain of old lists stays alive.
 */
export function notePlacesBefore(next: readonly LayoutInstance[], before: readonly LayoutInstance[]): void {
  if (next === before) return;
  predecessors.delete(before);
  predecessors.set(next, before);
}

/** The list `instances` was laid out again from, where noted. */
export function placesBefore(instances: readonly LayoutInstance[]): readonly LayoutInstance[] | undefined {
  return predecessors.get(instances);
}

/** Whether two lists hold the very same places in the same order. */
export function samePlaces(a: readonly LayoutInstance[], b: readonly LayoutInstance[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Every place of a tree grouped by tile, each run's box grown by `PLACE_REACH` around its places:
 * the runs the canvas draws nodes and symbols in. Worked out once per list of places (a layout kept
 * by an edit keeps its runs, and with them every memoised piece drawn from them); a list laid out
 * again from another takes back each run of the other whose places are the same, so the tiles an
 * edit did not touch stay the same objects.
 */
export function placeTiles(instances: readonly LayoutInstance[]): PlaceRun[] {
  let runs = tileCache.get(instances);
  if (runs === undefined) {
    runs = placeRuns(
      instances,
      () => true,
      (inst, box) => box.add(inst.x, inst.y, PLACE_REACH),
    );
    const before = placesBefore(instances);
    const old = before === undefined ? undefined : tileCache.get(before);
    if (old !== undefined) {
      const byId = new Map(old.map((r) => [r.id, r]));
      runs = runs.map((r) => {
        const o = byId.get(r.id);
        return o !== undefined && samePlaces(o.items, r.items) ? o : r;
      });
    }
    tileCache.set(instances, runs);
  }
  return runs;
}

/** Whether the run's box, placed at the tree's origin (ox, oy), meets the window (none: all). */
export function runShown(run: PlaceRun, ox: number, oy: number, window: Box | null): boolean {
  if (window === null) return true;
  const x = run.box.x + ox;
  const y = run.box.y + oy;
  return x <= window.x + window.w && x + run.box.w >= window.x && y <= window.y + window.h && y + run.box.h >= window.y;
}
