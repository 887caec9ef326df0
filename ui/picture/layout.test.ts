import { describe, expect, it } from "vitest";
import { allInstances, arrangeBlocks, isTriggerInstance, layoutTree, mainTreeLayout, seedFreePositions } from "./layout";
import { gate, leaf, projectOf, pos, twoLeaves } from "./testFixtures";
import type { TreeNode } from "../document";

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
