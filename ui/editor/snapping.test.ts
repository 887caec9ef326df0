import { describe, expect, it } from "vitest";
import type { LayoutInstance } from "../picture/layout";
import {
  alignmentCandidates,
  keepBelow,
  nearestWithin,
  snapBlock,
  spacingCandidates,
  subtreeKeys,
} from "./snapping";

const inst = (key: string, x: number, y: number, out = false): LayoutInstance => {
  const path = key.split("/");
  const i: LayoutInstance = { path, nodeId: path[path.length - 1], x, y };
  if (out) i.xfer = "out";
  return i;
};

describe("subtreeKeys", () => {
  it("takes the node and everything below it, marks included, but not a sibling sharing a prefix", () => {
    const all = [inst("T", 0, 0), inst("T/M1", 0, 120), inst("T/M1/X1", 0, 240), inst("T/M1/M2", 100, 240, true), inst("T/M10", 200, 120), inst("T/M10/X1", 200, 240)];
    expect([...subtreeKeys(all, ["T", "M1"])]).toEqual(["T/M1", "T/M1/X1", "T/M1/M2::out"]);
    expect(subtreeKeys(all, ["T"]).size).toBe(6);
    expect(subtreeKeys(all, ["Q"]).size).toBe(0);
  });
});

describe("alignmentCandidates", () => {
  it("gives distinct centre coordinates in first-seen order, without the excluded instances", () => {
    const all = [inst("T", 50, 0), inst("T/X1", 0, 120), inst("T/X2", 100, 120), inst("T/X3", 50, 240)];
    expect(alignmentCandidates(all, new Set(["T/X2"]))).toEqual({ xs: [50, 0], ys: [0, 120, 240] });
  });
});

describe("nearestWithin", () => {
  it.each<[number, number[], number, number | null]>([
    [10, [0, 14, 30], 5, 14],
    [10, [0, 14, 30], 3, null],
    [10, [6, 14], 4, 6],
    [10, [14, 6], 4, 14],
    [10, [15], 5, 15],
    [10, [], 100, null],
    [-3, [-10, 0], 5, 0],
  ])("nearestWithin(%d, %j, %d) = %j", (v, c, tol, want) => {
    expect(nearestWithin(v, c, tol)).toBe(want);
  });
});

describe("keepBelow", () => {
  it.each([
    [100, 24, 50, 100],
    [60, 24, 50, 74],
    [74, 24, 50, 74],
  ])("keepBelow(%d, %d, %d) = %d", (y, hh, limit, want) => {
    expect(keepBelow(y, hh, limit)).toBe(want);
  });
});

describe("spacingCandidates", () => {
  const sibs = [inst("T", 100, 0), inst("T/A", 0, 120), inst("T/B", 100, 120), inst("T/C", 250, 130), inst("T/D", 500, 120), inst("T/A/X", 0, 240)];
  const hw = (i: LayoutInstance): number => (i.nodeId === "B" ? 60 : 42);

  it("offers each remembered gap right and left of every sibling", () => {
    const guides = spacingCandidates(sibs, ["T", "D"], new Set(["T/D"]), hw, 30);
    // Siblings A, B, C; gaps 100 (A-B) and 150 (B-C).
    expect(guides).toHaveLength(12);
    expect(guides[0]).toEqual({
      x: 100, gap: 100, newL: 42, newR: 70, newY: 120, dragSide: "R",
      refL: 42, refR: 40, refY: 120, refLy: 120, refRy: 120,
    });
    expect(guides[1]).toEqual({
      x: -100, gap: 100, newL: -70, newR: -42, newY: 120, dragSide: "L",
      refL: 42, refR: 40, refY: 120, refLy: 120, refRy: 120,
    });
    expect(guides[2]).toMatchObject({ x: 150, gap: 150, refL: 160, refR: 208, refLy: 120, refRy: 130 });
    expect(guides.map((g) => g.x)).toEqual([100, -100, 150, -150, 200, 0, 250, -50, 350, 150, 400, 100]);
  });

  it("remembers only the first pair of each distance and skips zero distances", () => {
    const row = [inst("T/A", 0, 0), inst("T/B", 100, 0), inst("T/C", 200, 0), inst("T/E", 200, 0)];
    const guides = spacingCandidates(row, ["T", "Z"], new Set(), () => 10, 10);
    expect(new Set(guides.map((g) => g.gap))).toEqual(new Set([100]));
    expect(guides[0]).toMatchObject({ refL: 10, refR: 90 });
    expect(guides).toHaveLength(8);
  });

  it("gives nothing for a root or with fewer than two siblings", () => {
    expect(spacingCandidates(sibs, ["T"], new Set(), hw, 30)).toEqual([]);
    expect(spacingCandidates(sibs, ["T", "A", "X"], new Set(), hw, 30)).toEqual([]);
    expect(spacingCandidates(sibs, ["T", "A"], new Set(["T/A", "T/B", "T/C"]), hw, 30)).toEqual([]);
  });
});

describe("snapBlock", () => {
  const others = [{ x: 1000, y: 0, width: 200 }];

  it.each([
    // Dragged left edge near the other block's right edge.
    ["left edge to right edge", 1203, 300, { x: 1200, y: 300, guideV: 1200, guideH: null }],
    // Dragged middle (x + 50) near the other's middle 1100.
    ["middle to middle", 1052, 300, { x: 1050, y: 300, guideV: 1100, guideH: null }],
    // Header row near the other block's header row.
    ["row to row", 1500, 4, { x: 1500, y: 0, guideV: null, guideH: -40 }],
    // Right edge near the main tree's right edge 600.
    ["right edge to the main tree", 497, 900, { x: 500, y: 900, guideV: 600, guideH: null }],
    ["nothing close", 1500, 300, { x: 1500, y: 300, guideV: null, guideH: null }],
  ] as const)("snaps %s", (_, x, y, want) => {
    expect(snapBlock(x, y, 100, others, { width: 600 }, 40, 6)).toEqual(want);
  });

  it("accepts a distance up to tolerance + 1, exclusive", () => {
    expect(snapBlock(1206.5, 300, 100, others, null, 40, 6).guideV).toBe(1200);
    expect(snapBlock(1207, 300, 100, others, null, 40, 6).guideV).toBeNull();
  });

  it("takes the first pair on a tie", () => {
    // Left edge, middle and right edge each 3 right of a candidate: the left edge (first anchor) wins.
    const s = snapBlock(1003, 300, 200, others, null, 40, 6);
    expect(s).toMatchObject({ x: 1000, guideV: 1000 });
  });

  it("snaps to the main tree's header row at y 0", () => {
    expect(snapBlock(2000, -3, 100, [], { width: 600 }, 40, 6)).toEqual({ x: 2000, y: 0, guideV: null, guideH: -40 });
  });
});
