import { describe, expect, it } from "vitest";
import { rowExtraFor } from "./layout";
import { gateWidthOf, labelCharsPerLine, layoutHalfWidth, leafLabelWidth, leafRadiusOf, nodeSizeOf } from "./nodeSize";
import { gate, leaf, twoLeaves } from "./testFixtures";
import type { NodeSize, TreeNode } from "../document";

describe("node measures", () => {
  it.each<[string, TreeNode, NodeSize, number]>([
    ["standard gate", gate("M1", "or", []), "standard", 60],
    ["narrow gate", gate("M1", "or", []), "narrow", 52],
    ["own width clamped up", gate("M1", "or", [], { width: 10 }), "standard", 40],
    ["own width clamped down", gate("M1", "or", [], { width: 999 }), "standard", 144],
    ["conditional", leaf("C1", "conditional"), "wide", 74],
    ["leaf at standard", leaf("X1"), "standard", 42],
    ["leaf at wide", leaf("X1"), "wide", 58],
    ["leaf at xwide", leaf("X1"), "xwide", 78],
    ["leaf at narrow", leaf("X1"), "narrow", 42],
    ["house with own radius", leaf("H1", "house", { radius: 100 }), "standard", 42 + (112 * 60) / 28 / 2 - 56],
  ])("layoutHalfWidth of a %s", (_, node, size, hw) => {
    expect(layoutHalfWidth(node, size, false)).toBeCloseTo(hw, 9);
  });

  it("counts leaves by their radius when names are drawn inside", () => {
    expect(layoutHalfWidth(leaf("X1"), "wide", true)).toBe(50);
    expect(layoutHalfWidth(gate("M1", "or", []), "wide", true)).toBe(74);
  });

  it("gives a conditional event radius 28 and clamps other radii to 18..60", () => {
    expect(leafRadiusOf(leaf("C1", "conditional", { radius: 50 }), "xwide")).toBe(28);
    expect(leafRadiusOf(leaf("X1", "basic", { radius: 5 }), "standard")).toBe(18);
    expect(leafRadiusOf(leaf("X1", "basic", { radius: 70 }), "standard")).toBe(60);
    expect(leafLabelWidth(leaf("X1"), "wide")).toBe(144);
    expect(gateWidthOf(undefined, "xwide")).toBe(172);
  });

  it.each([
    [112, 8],
    [96, 6],
    [30, 2],
    [280, 20],
  ])("labelCharsPerLine(%d) = %d", (w, n) => {
    expect(labelCharsPerLine(w)).toBe(n);
  });

  it("reads an unknown size class as standard", () => {
    expect(nodeSizeOf({ ...twoLeaves, nodeSize: "huge" as NodeSize })).toBe("standard");
    expect(nodeSizeOf({ ...twoLeaves, nodeSize: "wide" })).toBe("wide");
  });

  it.each([
    [false, false, 28, 100],
    [false, true, 28, 129],
    [true, false, 28, 85],
    [true, true, 28, 102],
    [false, true, 46, 165],
  ])("rowExtraFor(names inside %s, probabilities %s, radius %d) = %d", (nic, probs, r, v) => {
    expect(rowExtraFor(nic, probs, r)).toBe(v);
  });
});
