// Tiles brought near by a move of the camera, drawn a few at a time: when a pan or a zoom out needs
// more new places drawn than one frame should take, the tiles nearest the middle of the view are
// drawn first and the others stay pending (./placeChunks `DrawWindow`) for the following frames.
// Pure: the canvas keeps the tiles drawn and asks again each frame until none is pending.
import type { Box } from "./camera";
import type { SceneTree } from "./canvasScene";
import { placeTiles, runShown, tileKey, type DrawWindow } from "./placeChunks";

/** About how many new places one frame draws (a tile at least). */
export const PLACES_PER_FRAME = 150;

/** The keys of the tiles of the trees drawn in the window (those meeting it, but for the pending ones). */
export function drawnTileKeys(trees: readonly SceneTree[], window: DrawWindow): Set<string> {
  const out = new Set<string>();
  for (const tree of trees) {
    for (const run of placeTiles(tree.layout.instances)) if (runShown(run, tree.x, tree.y, window)) out.add(tileKey(tree.x, tree.y, run.id));
  }
  return out;
}

/**
 * The tiles meeting the window that are not drawn yet and wait for a later frame: of the tiles not
 * in `drawn`, those nearest the world point `centre` are admitted until `budget` places (at least
 * one tile); the rest are pending.
 */
export function pendingTiles(trees: readonly SceneTree[], window: Box, drawn: ReadonlySet<string>, centre: { x: number; y: number }, budget = PLACES_PER_FRAME): Set<string> {
  const fresh: { key: string; places: number; distance: number }[] = [];
  for (const tree of trees) {
    for (const run of placeTiles(tree.layout.instances)) {
      const key = tileKey(tree.x, tree.y, run.id);
      if (drawn.has(key) || !runShown(run, tree.x, tree.y, window)) continue;
      const x = tree.x + run.box.x + run.box.w / 2;
      const y = tree.y + run.box.y + run.box.h / 2;
      fresh.push({ key, places: run.items.length, distance: Math.hypot(x - centre.x, y - centre.y) });
    }
  }
  fresh.sort((a, b) => a.distance - b.distance);
  const pending = new Set<string>();
  let spent = 0;
  for (const tile of fresh) {
    if (spent > 0 && spent + tile.places > budget) pending.add(tile.key);
    else spent += tile.places;
  }
  return pending;
}
