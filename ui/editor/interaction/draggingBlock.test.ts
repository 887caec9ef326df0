import { describe, expect, it } from "vitest";
import type { Project } from "../../document";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { draggingBlock, type BlockScene, type BlockTarget } from "./draggingBlock";
import { testHost } from "./testHost";

const PROJECT = projectOf([gate("T", "or", ["G1"]), gate("G1", "and", ["E1"]), leaf("E1"), gate("F1", "fdep", [])], {
  breaks: { G1: { n: 1, x: 500, y: 0 } },
  floatingRoots: { F1: { x: 900, y: 300 } },
} as Partial<Project>);
const G1: BlockTarget = { kind: "block", rootId: "G1", x: 500, y: 0, width: 200 };
const F1: BlockTarget = { kind: "floating", rootId: "F1", x: 900, y: 300, width: 100 };
const SCENE: BlockScene = { blocks: [G1, F1], mainWidth: 300 };
const pt = (x: number, y: number) => ({ x, y, shift: false, mod: false, alt: false });

describe("dragging a block", () => {
  it.each<[string, BlockTarget, [number, number], number, string[], { x: number | null; y: number | null }]>([
    ["near another block's left edge it aligns with a vertical guide; y goes to the grid", F1, [-396, -113], 1, ["move floating F1 500,180"], { x: 500, y: null }],
    ["released elsewhere both coordinates go to the grid of 20", F1, [-333, 47], 1, ["move floating F1 560,340"], { x: null, y: null }],
    ["its head row snaps to the main tree's top row", G1, [37, 5], 1, ["move block G1 540,0"], { x: null, y: -24 }],
    ["the pointer offset is divided by the zoom", G1, [80, 200], 2, ["move block G1 540,100"], { x: null, y: null }],
    ["a drag back to the grid point it started on changes nothing", G1, [3, 4], 1, [], { x: null, y: -24 }],
  ])("%s", (_, block, [dx, dy], k, calls, guides) => {
    const t = testHost(PROJECT, [], { tx: 0, ty: 0, k });
    const s = draggingBlock(t.host, pt(10, 10), block, SCENE).move(pt(10 + dx, 10 + dy));
    expect({ x: s.guides?.x, y: s.guides?.y }).toEqual(guides);
    expect(s.guides?.dash).toBe("6 4");
    s.up(pt(10 + dx, 10 + dy));
    expect(t.calls).toEqual(calls);
  });

  it("previews the block at its snapped place, and a click without a move changes nothing", () => {
    const t = testHost(PROJECT, []);
    const s = draggingBlock(t.host, pt(0, 0), F1, SCENE).move(pt(-396, -113));
    expect(s.display!(PROJECT).floatingRoots!.F1).toEqual({ x: 500, y: 187 });
    const click = testHost(PROJECT, []);
    draggingBlock(click.host, pt(0, 0), G1, SCENE).up(pt(0, 0));
    expect(click.calls).toEqual([]);
  });
});
