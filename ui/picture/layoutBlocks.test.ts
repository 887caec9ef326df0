import { describe, expect, it } from "vitest";
import { allInstances, arrangeBlocks, instanceKey, layoutTree, mainTreeLayout, seedFreePositions, type LayoutInstance } from "./layout";
import { gate, leaf, projectOf, pos, twoLeaves } from "./testFixtures";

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
