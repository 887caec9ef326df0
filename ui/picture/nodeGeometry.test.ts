import { describe, expect, it } from "vitest";
import { chargeRingAnchor, grownOutlinePath, nodeOutlinePath, radiusHandleAnchor, roundedRectPath } from "./nodeGeometry";

describe("node outlines", () => {
  it("roundedRectPath starts just after the top left corner and runs clockwise", () => {
    expect(roundedRectPath(0, 0, 56, 24, 4)).toBe(
      "M-52 -24 H52 A4 4 0 0 1 56 -20 V20 A4 4 0 0 1 52 24 H-52 A4 4 0 0 1 -56 20 V-20 A4 4 0 0 1 -52 -24 Z",
    );
  });

  it.each([
    ["top", { boxW: 140 }, roundedRectPath(100, 50, 70, 24, 4)],
    ["intermediate", {}, roundedRectPath(100, 50, 56, 24, 4)],
    ["undeveloped", { radius: 30 }, "M100 20 L136 50 L100 80 L64 50 Z"],
    ["house", { radius: 56 }, "M100 -6 L144 34 L144 106 L56 106 L56 34 Z"],
    ["conditional", { condHW: 60 }, roundedRectPath(100, 50, 60, 16, 16)],
    ["basic", { radius: 20 }, "M80 50 A20 20 0 1 1 120 50 A20 20 0 1 1 80 50 Z"],
    ["unknown kind", {}, "M72 50 A28 28 0 1 1 128 50 A28 28 0 1 1 72 50 Z"],
  ])("nodeOutlinePath of a %s node", (kind, size, expected) => {
    expect(nodeOutlinePath(kind, 100, 50, size)).toBe(expected);
  });

  it.each([
    ["gate with the linked-highlight corner", "intermediate", 3, { boxW: 112, corner: 5 }, roundedRectPath(0, 0, 59, 27, 5)],
    ["gate with square corners", "top", 3, { boxW: 112, corner: 0 }, roundedRectPath(0, 0, 59, 27, 0)],
    ["basic", "basic", 3, { radius: 28 }, "M-31 0 A31 31 0 1 1 31 0 A31 31 0 1 1 -31 0 Z"],
    ["undeveloped", "undeveloped", 4, { radius: 28 }, "M0 -32 L38 0 L0 32 L-38 0 Z"],
    ["house", "house", 3, { radius: 28 }, "M0 -31 L25 -8 L25 31 L-25 31 L-25 -8 Z"],
    ["conditional", "conditional", 3, { condHW: 56 }, roundedRectPath(0, 0, 59, 19, 19)],
  ])("grownOutlinePath of a %s", (_name, kind, d, size, expected) => {
    expect(grownOutlinePath(kind, 0, 0, d, size)).toBe(expected);
  });
});

describe("anchors", () => {
  it.each([
    ["gate", "intermediate", { boxW: 112 }, { x: 69, y: -33 }],
    ["basic", "basic", { radius: 28 }, { x: 39 * Math.SQRT1_2, y: -39 * Math.SQRT1_2 }],
    // Edge (0,-28)→(34,0): midpoint (17,-14), outward normal (28,-34)/|…|.
    ["undeveloped", "undeveloped", { radius: 28 }, { x: 17 + (11 * 28) / Math.hypot(34, 28), y: -14 - (11 * 34) / Math.hypot(34, 28) }],
  ])("chargeRingAnchor of a %s", (_name, kind, size, expected) => {
    const a = chargeRingAnchor(kind, 0, 0, size);
    expect(a.x).toBeCloseTo(expected.x, 9);
    expect(a.y).toBeCloseTo(expected.y, 9);
  });

  it("the ring of an undeveloped event lies 11 from its upper right edge", () => {
    const a = chargeRingAnchor("undeveloped", 0, 0, { radius: 36 });
    // Distance from the line through (0,-36) and (42,0).
    const dist = Math.abs(36 * a.x - 42 * a.y - 42 * 36) / Math.hypot(36, 42);
    expect(dist).toBeCloseTo(11, 9);
  });

  it.each([
    ["undeveloped", 28, { x: 17, y: 14 }],
    ["house", 56, { x: 44, y: 20 }],
    ["basic", 28, { x: 19.88, y: 19.88 }],
  ])("radiusHandleAnchor of a %s", (kind, r, expected) => {
    const a = radiusHandleAnchor(kind, 0, 0, r);
    expect(a.x).toBeCloseTo(expected.x, 9);
    expect(a.y).toBeCloseTo(expected.y, 9);
  });
});
