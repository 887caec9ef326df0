import { describe, expect, it } from "vitest";
import {
  allInstances,
  arrangeBlocks,
  instanceKey,
  isTriggerInstance,
  layoutTree,
  mainTreeLayout,
  rowExtraFor,
  seedFreePositions,
  type InstanceLayout,
  type LayoutInstance,
} from "./layout";
import {
  gateWidthOf,
  labelCharsPerLine,
  layoutHalfWidth,
  leafLabelWidth,
  leafRadiusOf,
  nodeSizeOf,
} from "./nodeSize";
import { gate, leaf, projectOf } from "./testFixtures";
import type { NodeSize, TreeNode } from "../document";

/** Positions by instance key. */
function pos(layout: InstanceLayout): Record<string, [number, number]> {
  const out: Record<string, [number, number]> = {};
  for (const i of layout.instances) out[instanceKey(i)] = [i.x, i.y];
  return out;
}

const twoLeaves = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);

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

describe("layoutTree: automatic arrangements", () => {
  it("lays out a top event without children at the origin", () => {
    const p = projectOf([gate("T", "or", [])]);
    const l = layoutTree(p);
    expect(l.main).toEqual({ instances: [{ path: ["T"], nodeId: "T", x: 0, y: 0 }], width: 0, height: 0 });
    expect(l.blocks).toEqual([]);
    expect(l.floatingFDEPs).toEqual([]);
  });

  it("gives empty layouts when the top node is missing", () => {
    const p = { ...twoLeaves, tree: { ...twoLeaves.tree, topEventId: "nope" } };
    expect(layoutTree(p)).toEqual({ main: { instances: [], width: 0, height: 0 }, blocks: [], floatingFDEPs: [] });
    expect(mainTreeLayout(p)).toEqual({ instances: [], width: 0, height: 0 });
  });

  it.each([
    ["standard", { T: [50, 0], "T/X1": [0, 120], "T/X2": [100, 120] }, 100],
    ["free", { T: [50, 0], "T/X1": [0, 120], "T/X2": [100, 120] }, 100],
    ["compact", { T: [47, 0], "T/X1": [0, 120], "T/X2": [94, 120] }, 94],
    ["double", { T: [47, 0], "T/X1": [0, 120], "T/X2": [94, 120] }, 94],
  ] as const)("places two standard leaves in mode %s", (mode, expected, width) => {
    const l = layoutTree(twoLeaves, "full", mode);
    expect(pos(l.main)).toEqual(expected);
    expect(l.main.width).toBe(width);
    expect(l.main.height).toBe(120);
  });

  it("widens the row distance by the largest leaf radius", () => {
    const wide = { ...twoLeaves, nodeSize: "wide" as const };
    // Half widths 58, gap 16; row distance 92 + 36.
    expect(pos(layoutTree(wide).main)).toEqual({ T: [66, 0], "T/X1": [0, 128], "T/X2": [132, 128] });
    const ownRadius = projectOf([gate("T", "or", ["X1", "M1"]), leaf("X1", "basic", { radius: 46 }), gate("M1", "or", [])]);
    expect(layoutTree(ownRadius).main.height).toBe(138);
  });

  it("keeps the next subtree clear of a gate's condition", () => {
    const p = projectOf([
      gate("T", "or", ["M1", "X2"]),
      gate("M1", "and", ["X1", "C1"], { condition: "C1" }),
      leaf("X1"),
      leaf("C1", "conditional"),
      leaf("X2"),
    ]);
    const l = layoutTree(p);
    expect(pos(l.main)).toEqual({
      T: [108, 0],
      "T/M1": [0, 120],
      "T/M1/X1": [0, 240],
      "T/M1/C1": [102, 174],
      "T/X2": [216, 120],
    });
    // The condition's right edge (102 + 56) and the leaf's left edge (216 - 42) are 16 apart.
    expect(216 - 42 - (102 + 56)).toBe(16);
    expect(l.main.instances.map((i) => i.nodeId)).toEqual(["T", "M1", "X1", "C1", "X2"]);
  });

  it("places a wider condition by its own half width", () => {
    const p = projectOf([gate("T", "or", ["X1", "C1"], { condition: "C1" }), leaf("X1"), leaf("C1", "conditional", { width: 200 })]);
    // Left edge fixed at 102 - 56 = 46 right of the gate; centre 46 + 100.
    expect(pos(layoutTree(p).main)["T/C1"]).toEqual([146, 54]);
  });

  it("ignores a condition field that no longer names a child", () => {
    const p = projectOf([gate("T", "or", ["X1"], { condition: "C1" }), leaf("X1"), leaf("C1", "conditional")]);
    expect(Object.keys(pos(layoutTree(p).main))).toEqual(["T", "T/X1"]);
  });

  it("lays out a double-row block from five leaves", () => {
    const kids = ["X1", "X2", "X3", "X4", "X5"];
    const five = projectOf([gate("T", "or", kids), ...kids.map((k) => leaf(k))]);
    expect(pos(layoutTree(five, "full", "double").main)).toEqual({
      T: [94, 0],
      "T/X1": [0, 120],
      "T/X2": [47, 249],
      "T/X3": [94, 120],
      "T/X4": [141, 249],
      "T/X5": [188, 120],
    });
    // A different row extra changes the drop.
    expect(pos(layoutTree(five, "full", "double", false, 72).main)["T/X2"]).toEqual([47, 192]);

    const four = projectOf([gate("T", "or", kids.slice(0, 4)), ...kids.slice(0, 4).map((k) => leaf(k))]);
    const l4 = layoutTree(four, "full", "double");
    expect(l4.main.instances.slice(1).map((i) => [i.x, i.y])).toEqual([
      [0, 120],
      [94, 120],
      [188, 120],
      [282, 120],
    ]);
  });

  it("keeps gate children around the double-row block and centres on all direct children", () => {
    const leaves = ["X1", "X2", "X3", "X4", "X5"];
    const p = projectOf([
      gate("T", "or", ["M1", "X1", "X2", "X3", "X4", "X5"]),
      gate("M1", "or", []),
      ...leaves.map((k) => leaf(k)),
    ]);
    const l = pos(layoutTree(p, "full", "double").main);
    // M1 (half width 60) then the block, whose even row starts sibGap 10 right of M1's box.
    expect(l["T/M1"]).toEqual([0, 120]);
    expect(l["T/X1"]).toEqual([112, 120]);
    expect(l["T/X5"]).toEqual([300, 120]);
    expect(l["T/X2"]).toEqual([159, 249]);
    expect(l.T).toEqual([150, 0]);
  });

  it("drops the odd row further for leaves larger than the tier radius", () => {
    const kids = ["X1", "X2", "X3", "X4", "X5"];
    const p = projectOf([gate("T", "or", kids), ...kids.map((k) => leaf(k, "basic", k === "X3" ? { radius: 38 } : {}))]);
    const l = pos(layoutTree(p, "full", "double").main);
    // Row distance 92 + 38; drop 129 + 1.5 × 10.
    expect(l["T/X1"][1]).toBe(130);
    expect(l["T/X2"][1]).toBe(130 + 144);
  });

  it("does not build a double-row block under a functional-dependency gate", () => {
    const kids = ["X1", "X2", "X3", "X4", "X5"];
    const p = projectOf([gate("T", "fdep", kids), ...kids.map((k) => leaf(k))]);
    const ys = layoutTree(p, "full", "double").main.instances.slice(1).map((i) => i.y);
    expect(ys).toEqual([120, 120, 120, 120, 120]);
  });

  it("puts a functional-dependency trigger's subtree left of the gate", () => {
    const p = projectOf([
      gate("T", "fdep", ["X1", "X2", "X3"], { trigger: "X3" }),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ]);
    const l = layoutTree(p).main;
    expect(pos(l)).toEqual({ T: [118, 0], "T/X1": [68, 120], "T/X2": [168, 120], "T/X3": [0, 0] });
    expect(l.instances.map((i) => i.nodeId)).toEqual(["T", "X1", "X2", "X3"]);
    expect(isTriggerInstance(l.instances[3], p.tree.nodes)).toBe(true);
    expect(isTriggerInstance(l.instances[1], p.tree.nodes)).toBe(false);
  });

  it("keeps a trigger gate's whole subtree clear of the dependents", () => {
    const p = projectOf([
      gate("T", "or", ["F1"]),
      gate("F1", "fdep", ["X1", "M1"], { trigger: "M1" }),
      gate("M1", "or", ["X2", "X3"]),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ]);
    const l = pos(layoutTree(p).main);
    // M1's row-1 children must stay 16 left of X1's left edge; its row 0 16 left of F1's box.
    expect(l["T/F1/X1"][0] - 42 - (l["T/F1/M1/X3"][0] + 42)).toBe(16);
    expect(l["T/F1/M1"][1]).toBe(l["T/F1"][1]);
    expect(l["T/F1"][0] - 60 - (l["T/F1/M1"][0] + 60)).toBeGreaterThanOrEqual(16);
  });

  it("places a trigger of another gate type as one instance left of the gate", () => {
    const p = projectOf([
      gate("T", "or", ["X1", "M1"], { trigger: "M1" }),
      leaf("X1"),
      gate("M1", "or", ["X2"]),
      leaf("X2"),
    ]);
    const l = layoutTree(p).main;
    // T's only ordinary child is X1 at 0; the trigger at 0 - 102; normalised by 102.
    expect(pos(l)).toEqual({ T: [102, 0], "T/X1": [102, 120], "T/M1": [0, 54] });
  });

  it("draws a shared node once per place, or as a transfer-in mark in transfer display", () => {
    const p = projectOf([
      gate("T", "and", ["M1", "M2"]),
      gate("M1", "or", ["M3", "X1"]),
      gate("M2", "or", ["M3", "X2"]),
      gate("M3", "or", ["X3", "X4"]),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
      leaf("X4"),
    ]);
    const full = layoutTree(p, "full").main.instances;
    expect(full.filter((i) => i.nodeId === "M3").map((i) => i.path.join("/"))).toEqual(["T/M1/M3", "T/M2/M3"]);
    expect(full.filter((i) => i.nodeId === "X3")).toHaveLength(2);
    expect(full.some((i) => i.transfer)).toBe(false);

    const tr = layoutTree(p, "transfer").main.instances;
    const m3 = tr.filter((i) => i.nodeId === "M3");
    expect(m3.map((i) => [i.path.join("/"), !!i.transfer])).toEqual([
      ["T/M1/M3", false],
      ["T/M2/M3", true],
    ]);
    expect(tr.filter((i) => i.nodeId === "X3")).toHaveLength(1);
  });

  it("draws a leaf shared by two gates at both places also in transfer display", () => {
    const p = projectOf([gate("T", "or", ["M1", "X1"]), gate("M1", "or", ["X1"]), leaf("X1")]);
    const tr = layoutTree(p, "transfer").main.instances;
    expect(tr.filter((i) => i.nodeId === "X1").map((i) => !!i.transfer)).toEqual([false, false]);
  });

  it("cuts paths longer than 500 ids with a transfer-in mark", () => {
    const nodes: TreeNode[] = [gate("T", "or", ["M1"])];
    for (let i = 1; i <= 600; i++) nodes.push(gate("M" + i, "or", i < 600 ? ["M" + (i + 1)] : ["X1"]));
    nodes.push(leaf("X1"));
    const inst = layoutTree(projectOf(nodes)).main.instances;
    expect(inst).toHaveLength(501);
    expect(inst[500]).toMatchObject({ nodeId: "M500", transfer: true });
    expect(inst[500].path).toHaveLength(501);
    expect(inst.slice(0, 500).some((i) => i.transfer)).toBe(false);
  });

  it("cuts a deeply shared tree after 6000 visited instances", () => {
    // Every gate has both inputs on the next gate: 2^16 places in full display.
    const nodes: TreeNode[] = [gate("T", "and", ["M1", "X0"])];
    for (let i = 1; i <= 16; i++) nodes.push(gate("M" + i, "and", i < 16 ? ["M" + (i + 1), "X" + i] : ["X" + i]));
    for (let i = 0; i <= 16; i++) nodes.push(leaf("X" + i));
    const p = projectOf(nodes);
    // Make each gate hold the next gate twice through a second, shared gate.
    for (let i = 1; i < 16; i++) {
      p.tree.nodes["M" + i] = gate("M" + i, "and", ["M" + (i + 1), "N" + (i + 1)]);
      p.tree.nodes["N" + (i + 1)] = gate("N" + (i + 1), "or", i + 1 < 16 ? ["M" + (i + 2), "N" + (i + 2)] : ["X16"]);
    }
    const inst = layoutTree(p).main.instances;
    expect(inst.length).toBeGreaterThan(6000);
    expect(inst.length).toBeLessThan(6000 + 2 * 20);
    expect(inst.filter((i) => i.transfer).length).toBeGreaterThan(0);
  });

  it("bounds a deeply shared tree in double mode too, its leaf blocks included", () => {
    // Each gate: five leaves and the next gate twice (through a shared twin): 2^12 places of gates.
    const nodes: TreeNode[] = [];
    for (let i = 0; i <= 12; i++) {
      const leaves = [1, 2, 3, 4, 5].map((k) => `X${i}_${k}`);
      const next = i < 12 ? ["A" + (i + 1), "B" + (i + 1)] : [];
      nodes.push(gate("A" + i, "or", [...leaves, ...next]), gate("B" + i, "and", [...leaves, ...next]));
      for (const l of leaves) nodes.push(leaf(l));
    }
    const inst = layoutTree(projectOf(nodes), "full", "double").main.instances;
    expect(inst.length).toBeGreaterThan(6000);
    expect(inst.length).toBeLessThan(6000 + 7 * 14);
  });

  it("lays out the id-only variant with fixed half widths in the standard arrangement", () => {
    const p = projectOf(
      [gate("T", "or", ["M1", "X2"]), gate("M1", "and", ["X1", "C1"], { condition: "C1" }), leaf("X1"), leaf("C1", "conditional"), leaf("X2", "basic", { radius: 60 })],
      { nodeSize: "xwide" },
    );
    const l = pos(layoutTree(p, "full", "double", true).main);
    // M1 (half width 30), condition at 56 right of it reaching 76; X2 (34) 12 clear of it.
    expect(l).toEqual({
      T: [61, 0],
      "T/M1": [0, 120],
      "T/M1/X1": [0, 240],
      "T/M1/C1": [56, 174],
      "T/X2": [122, 120],
    });
  });
});

describe("layoutTree: transfer blocks and floating gates", () => {
  const withBreak = projectOf(
    [
      gate("T", "and", ["M1", "M2"]),
      gate("M1", "or", ["M2", "X1"]),
      gate("M2", "or", ["X2", "X3"]),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ],
    { breaks: { M2: { x: 400, y: 20, n: 1 } } },
  );

  it.each(["full", "transfer"] as const)("breaks a subtree out into a block (%s display)", (display) => {
    const l = layoutTree(withBreak, display);
    const marks = l.main.instances.filter((i) => i.xfer === "out");
    expect(marks.map(instanceKey)).toEqual(["T/M1/M2::out", "T/M2::out"]);
    expect(l.main.instances.some((i) => i.nodeId === "X2")).toBe(false);
    expect(l.blocks).toHaveLength(1);
    const b = l.blocks[0];
    expect([b.nodeId, b.n, b.x, b.y]).toEqual(["M2", 1, 400, 20]);
    // The block root's path is the shortest path from the top.
    expect(pos(b.layout)).toEqual({ "T/M2": [50, 0], "T/M2/X2": [0, 120], "T/M2/X3": [100, 120] });
  });

  it("lays out the main tree alone with the break drawn in full", () => {
    const main = mainTreeLayout(withBreak);
    expect(main.instances.some((i) => i.xfer === "out")).toBe(false);
    expect(main.instances.filter((i) => i.nodeId === "X2")).toHaveLength(2);
  });

  it("skips breaks that are not intermediate or cannot be reached, and sorts blocks by number", () => {
    const p = projectOf(
      [
        gate("T", "or", ["M1", "M2", "X1"]),
        gate("M1", "or", ["X1"]),
        gate("M2", "or", ["X1"]),
        gate("M9", "or", ["X1"]),
        leaf("X1"),
      ],
      { breaks: { M1: { x: 0, y: 0, n: 2 }, X1: { x: 0, y: 0, n: 3 }, M9: { x: 0, y: 0, n: 4 }, M2: { x: 0, y: 0, n: 1 }, GONE: { x: 0, y: 0, n: 5 } } },
    );
    const l = layoutTree(p);
    expect(l.blocks.map((b) => [b.nodeId, b.n])).toEqual([
      ["M2", 1],
      ["M1", 2],
    ]);
    expect(l.main.instances.filter((i) => i.nodeId === "X1")).toHaveLength(1);
  });

  it("marks a break inside another block as transfer-out", () => {
    const p = { ...withBreak, breaks: { M1: { x: 0, y: 0, n: 1 }, M2: { x: 0, y: 0, n: 2 } } };
    const l = layoutTree(p);
    expect(l.main.instances.filter((i) => i.xfer).map(instanceKey)).toEqual(["T/M1::out", "T/M2::out"]);
    const m1 = l.blocks[0];
    expect(m1.layout.instances.map(instanceKey)).toEqual(["T/M1", "T/M1/M2::out", "T/M1/X1"]);
    expect(l.blocks[1].layout.instances[0].path).toEqual(["T", "M2"]);
  });

  it("lays out floating functional-dependency gates with their own origin", () => {
    const p = projectOf(
      [gate("T", "or", ["X1"]), leaf("X1"), gate("F1", "fdep", ["X1", "X2"], { trigger: "X2" }), leaf("X2")],
      { floatingRoots: { F1: { x: 10, y: 500 }, F9: { x: 0, y: 0 } } },
    );
    const l = layoutTree(p);
    expect(l.floatingFDEPs).toHaveLength(1);
    const f = l.floatingFDEPs[0];
    expect([f.nodeId, f.n, f.x, f.y]).toEqual(["F1", 0, 10, 500]);
    expect(pos(f.layout)).toEqual({ F1: [118, 0], "F1/X1": [118, 120], "F1/X2": [0, 0] });
    const all = allInstances(l);
    expect(all.map((i) => [instanceKey(i), i.x, i.y])).toEqual([
      ["T", 0, 0],
      ["T/X1", 0, 120],
      ["F1", 128, 500],
      ["F1/X1", 128, 620],
      ["F1/X2", 10, 500],
    ]);
  });
});

describe("layoutTree: free arrangement", () => {
  const fdep = projectOf(
    [
      gate("T", "or", ["F1", "X3"]),
      gate("F1", "fdep", ["X1", "X2"], { trigger: "X2" }),
      leaf("X1"),
      leaf("X2"),
      leaf("X3"),
    ],
    { layoutMode: "free" },
  );

  it("uses stored positions and falls back to the automatic ones", () => {
    const auto = pos(layoutTree(fdep, "full", "standard").main);
    const p = { ...fdep, layout: { "T/X3": { x: 900, y: 900 } } };
    const l = layoutTree(p, "full", "free");
    expect(pos(l.main)).toEqual({ ...auto, "T/X3": [900, 900] });
    expect(l.main.width).toBe(900);
    expect(l.main.height).toBe(900);
  });

  it("lets an FDEP trigger follow its gate even when it has its own stored position", () => {
    const auto = pos(layoutTree(fdep, "full", "standard").main);
    const offset = [auto["T/F1/X2"][0] - auto["T/F1"][0], auto["T/F1/X2"][1] - auto["T/F1"][1]];
    const p = { ...fdep, layout: { "T/F1": { x: 500, y: 300 }, "T/F1/X2": { x: -7, y: -7 } } };
    const l = pos(layoutTree(p, "full", "free").main);
    expect(l["T/F1"]).toEqual([500, 300]);
    expect(l["T/F1/X2"]).toEqual([500 + offset[0], 300 + offset[1]]);
    // A dependent keeps its automatic position when nothing is stored for it.
    expect(l["T/F1/X1"]).toEqual(auto["T/F1/X1"]);
  });

  it("gives blocks origin (0, 0) and absolute final positions", () => {
    const p = projectOf([gate("T", "or", ["M1"]), gate("M1", "or", ["X1"]), leaf("X1")], {
      layoutMode: "free",
      breaks: { M1: { x: 300, y: 40, n: 1 } },
      layout: { "T/M1/X1": { x: 5, y: 6 } },
    });
    const b = layoutTree(p, "full", "free").blocks[0];
    expect([b.x, b.y]).toEqual([0, 0]);
    expect(pos(b.layout)).toEqual({ "T/M1": [300, 40], "T/M1/X1": [5, 6] });
    expect([b.layout.width, b.layout.height]).toEqual([300, 40]);
  });

  it("is ignored by the id-only variant", () => {
    const p = { ...fdep, layout: { T: { x: 999, y: 999 } } };
    expect(pos(layoutTree(p, "full", "free", true).main).T).not.toEqual([999, 999]);
  });
});

describe("seedFreePositions", () => {
  const inst = (path: string, x: number, y: number): LayoutInstance => ({ path: path.split("/"), nodeId: path.split("/").pop() as string, x, y });
  const instances = [inst("T", 50, 0), inst("T/M1", 0, 120), inst("T/M1/X1", 0, 240), inst("T/M1/X2", 100, 240), inst("T/X3", 100, 120)];

  it("puts a new child of a placed gate without placed siblings 120 below the gate", () => {
    const seeded = seedFreePositions(instances, { T: { x: 10, y: 10 }, "T/M1": { x: 300, y: 300 }, "T/X3": { x: 7, y: 8 } });
    expect(seeded).toEqual({
      T: { x: 10, y: 10 },
      "T/M1": { x: 300, y: 300 },
      "T/X3": { x: 7, y: 8 },
      "T/M1/X1": { x: 300, y: 420 },
      "T/M1/X2": { x: 300, y: 420 },
    });
  });

  it("puts every new child 130 right of the rightmost stored sibling", () => {
    const more = [...instances, inst("T/X4", 200, 120), inst("T/X5", 300, 120)];
    const seeded = seedFreePositions(more, {
      T: { x: 10, y: 10 },
      "T/M1": { x: 300, y: 200 },
      "T/X3": { x: 700, y: 150 },
    });
    expect(seeded["T/X4"]).toEqual({ x: 830, y: 150 });
    expect(seeded["T/X5"]).toEqual({ x: 830, y: 150 });
  });

  it("takes the automatic position when the parent is not stored, and visits shorter paths first", () => {
    const seeded = seedFreePositions(instances, {});
    expect(Object.keys(seeded)).toEqual(["T", "T/M1", "T/X3", "T/M1/X1", "T/M1/X2"]);
    expect(seeded["T/M1/X2"]).toEqual({ x: 100, y: 240 });
  });
});

describe("arrangeBlocks", () => {
  it("places blocks by number from the main tree's width + 140 on a grid of 20", () => {
    const p = projectOf(
      [gate("T", "and", ["M1", "M2"]), gate("M1", "or", ["X1", "X2"]), gate("M2", "or", ["X3"]), leaf("X1"), leaf("X2"), leaf("X3")],
      { breaks: { M1: { x: 0, y: 0, n: 2 }, M2: { x: 0, y: 0, n: 1 } } },
    );
    // Main: two marks 100 apart (half widths 42, gap 16): width 100.
    // Block 1 (M2 over X3): left extent -60, right 60 → origin 240 + 60 = 300; next at 300 + 60 + 60 = 420.
    // Block 2 (M1 over X1, X2): left extent -42 → origin 462, rounded 460.
    expect(arrangeBlocks(p)).toEqual({ M2: { x: 300, y: 0 }, M1: { x: 460, y: 0 } });
    expect(Object.keys(arrangeBlocks(p))).toEqual(["M2", "M1"]);
  });

  it("is empty without blocks", () => {
    expect(arrangeBlocks(twoLeaves)).toEqual({});
  });
});

describe("purity", () => {
  function deepFreeze<T>(v: T): T {
    if (v && typeof v === "object" && !Object.isFrozen(v)) {
      Object.freeze(v);
      for (const k of Object.keys(v)) deepFreeze((v as Record<string, unknown>)[k]);
    }
    return v;
  }

  it("never changes the project or the stored positions", () => {
    const p = deepFreeze(
      projectOf(
        [
          gate("T", "or", ["M1", "M2", "F1"]),
          gate("M1", "and", ["X1", "C1", "X2", "X3", "X4", "X5"], { condition: "C1" }),
          gate("M2", "or", ["M1", "X1"]),
          gate("F1", "fdep", ["X1", "X2"], { trigger: "X2" }),
          ...["X1", "X2", "X3", "X4", "X5"].map((k) => leaf(k)),
          leaf("C1", "conditional"),
        ],
        { breaks: { M2: { x: 0, y: 0, n: 1 } }, floatingRoots: {}, layout: { T: { x: 1, y: 2 } } },
      ),
    );
    for (const mode of ["standard", "compact", "double", "free"] as const) {
      for (const display of ["full", "transfer"] as const) {
        const l = layoutTree(p, display, mode);
        seedFreePositions(allInstances(l), p.layout);
      }
    }
    mainTreeLayout(p, "full", "free");
    arrangeBlocks(p);
    expect(p.layout).toEqual({ T: { x: 1, y: 2 } });
  });
});
