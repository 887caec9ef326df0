import { describe, expect, it } from "vitest";
import type { SceneTree } from "./canvasScene";
import { TILE, tileKey } from "./placeChunks";
import { drawnTileKeys, pendingTiles } from "./tileAdmission";
import type { LayoutInstance } from "../picture/layout";

/** A tree at (ox, oy) with `places` places in the middle of each tile (column, row) listed. */
function tree(ox: number, oy: number, tiles: [number, number, number][]): SceneTree {
  const instances: LayoutInstance[] = [];
  for (const [col, row, places] of tiles) {
    for (let i = 0; i < places; i++) instances.push({ path: ["T", `X${col}_${row}_${i}`], nodeId: `X${col}_${row}_${i}`, x: col * TILE + TILE / 2, y: row * TILE + TILE / 2 });
  }
  return { key: `t${ox},${oy}`, kind: "main", rootId: "T", n: 0, x: ox, y: oy, layout: { instances, width: 0, height: 0 }, byPath: new Map(), rowDepth: new Map() };
}

const key = (col: number, row: number, ox = 0, oy = 0) => tileKey(ox, oy, `${col},${row}`);
// A window over tiles (0..2, 0..1) of a tree at the origin; the view's middle in tile (0, 0).
const window = { x: 0, y: 0, w: 3 * TILE - 1, h: 2 * TILE - 1 };
const middle = { x: TILE / 2, y: TILE / 2 };

describe("the tiles a move brings near", () => {
  it.each<[string, SceneTree[], string[], number, string[]]>([
    ["nothing new: nothing pending", [tree(0, 0, [[0, 0, 100], [1, 0, 100]])], [key(0, 0), key(1, 0)], 150, []],
    ["the nearest tile first, the next when it would pass the budget", [tree(0, 0, [[0, 0, 100], [1, 0, 100], [2, 1, 100]])], [], 150, [key(1, 0), key(2, 1)]],
    ["small tiles share a frame", [tree(0, 0, [[0, 0, 40], [1, 0, 40], [0, 1, 40], [2, 1, 40]])], [], 150, [key(2, 1)]],
    ["a tile larger than the budget is drawn alone", [tree(0, 0, [[1, 0, 400], [2, 1, 10]])], [], 150, [key(2, 1)]],
    ["tiles drawn already cost nothing", [tree(0, 0, [[0, 0, 140], [1, 0, 40], [2, 0, 40]])], [key(0, 0)], 150, []],
    ["tiles beyond the window never wait", [tree(0, 0, [[0, 0, 100], [5, 0, 100], [0, 4, 100]])], [], 150, []],
    ["a block's tile is not the main tree's of the same column and row", [tree(0, 0, [[0, 0, 100], [2, 0, 100]]), tree(0, TILE, [[0, 0, 100]])], [key(0, 0)], 150, [key(2, 0)]],
  ])("%s", (_, trees, drawn, budget, pending) => {
    expect([...pendingTiles(trees, window, new Set(drawn), middle, budget)].sort()).toEqual([...pending].sort());
  });

  it("counts as drawn the tiles meeting the window but the pending ones", () => {
    const trees = [tree(0, 0, [[0, 0, 1], [1, 0, 1], [2, 1, 1], [6, 0, 1]])];
    expect([...drawnTileKeys(trees, window)].sort()).toEqual([key(0, 0), key(1, 0), key(2, 1)].sort());
    expect([...drawnTileKeys(trees, { ...window, pending: new Set([key(1, 0)]) })].sort()).toEqual([key(0, 0), key(2, 1)].sort());
  });
});
