// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Project } from "../document";
import { nodeSizeOf } from "../picture";
import { gate, leaf, projectOf } from "../picture/testFixtures";
import { canvasLayout, deriveScene, shiftedLayout, type Scene } from "./canvasScene";
import { CrossEdges, crossingGates, instKey, TreeEdges, TreeSymbols, type DragSplit } from "./canvasTree";
import { press } from "./interaction/idle";
import { testHost } from "./interaction/testHost";
import type { Interaction } from "./interaction/types";

afterEach(cleanup);

// A priority gate (order badges) over an AND gate, an FDEP gate with its trigger, an inhibit gate
// with its condition, and X shared by two gates.
const PROJECT = projectOf(
  [
    gate("T", "pand", ["G", "F", "H"]),
    gate("G", "and", ["A", "X"]),
    gate("F", "fdep", ["TR", "D"], { trigger: "TR" }),
    gate("H", "inhibit", ["X", "K"], { condition: "K" }),
    leaf("A"),
    leaf("X"),
    leaf("TR"),
    leaf("D"),
    leaf("K", "conditional"),
  ],
  { layoutMode: "free" },
);
const noMenu = { displayMode: "full" as const, nameInCircle: false, probsShown: false };
const sceneOf = (p: Project): Scene => {
  const layout = canvasLayout({ project: p, ...noMenu });
  return deriveScene(p, layout);
};
const pt = (x: number, y: number, alt = false) => ({ x, y, shift: false, mod: false, alt });

/** The drawn path pieces of an edge layer, one per "M", sorted. */
function pieces(el: Element): string[] {
  return [...el.querySelectorAll("path")].flatMap((p) => p.getAttribute("d")!.split(/(?=M)/)).sort();
}
function badges(el: Element): string[] {
  return [...el.querySelectorAll('[data-testid="order-badge"] circle')].map((c) => `${c.getAttribute("cx")},${c.getAttribute("cy")}`).sort();
}
/** A path moved by (dx, dy), its numbers to two decimals (M, L, Q take x y pairs, H an x, V a y). */
function translated(d: string, dx: number, dy: number): string {
  let cmd = "";
  let odd = false;
  return (d.match(/[MLQHV]|-?[\d.]+(?:e-?\d+)?/g) ?? [])
    .map((t) => {
      if (/[MLQHV]/.test(t)) {
        cmd = t;
        odd = false;
        return t;
      }
      const isX = cmd === "H" || (cmd !== "V" && !odd);
      odd = !odd;
      return (Number(t) + (isX ? dx : dy)).toFixed(2);
    })
    .join(" ");
}
const drawn = (node: React.ReactNode) => render(<svg>{node}</svg>).container;

/** The drag of `path` (alone with Alt) moved by (dx, dy) on screen at zoom 1, and the scenes before and after. */
function dragOf(path: string, alt: boolean, dx: number, dy: number) {
  const before = sceneOf(PROJECT);
  const inst = before.all.find((i) => instKey(i) === path)!;
  let s: Interaction = press(testHost(PROJECT, before.all).host, pt(inst.x, inst.y, alt), inst);
  s = s.move(pt(inst.x + dx, inst.y + dy, alt));
  // What the drag drew before: the whole project laid out again with the moved places.
  const after = sceneOf(s.display!(PROJECT));
  return { before, after, shift: s.shift! };
}

describe("a free-layout drag drawn as shifted places", () => {
  const cases: [string, string, boolean, number, number][] = [
    ["a gate with its subtree", "T/G", false, 37, 21],
    ["a gate alone, its children staying", "T/G", true, -43, 55],
    ["an FDEP gate alone takes its trigger along", "T/F", true, 31, 47],
    ["a shared leaf under the inhibit gate", "T/H/X", false, 53, 29],
    ["the top event with everything", "T", false, 61, -23],
  ];

  it.each(cases)("%s: the layout shifted equals the layout run again", (_, path, alt, dx, dy) => {
    const { before, after, shift } = dragOf(path, alt, dx, dy);
    expect(shift.keys.has(path)).toBe(true);
    if (path === "T/F") expect([...shift.keys].sort()).toEqual(["T/F", "T/F/TR"]);
    const shifted = shiftedLayout(before.layout, shift.keys, shift.dx, shift.dy);
    expect(shifted).toEqual(after.layout);
    // Every place either stays or moves by exactly the drag's offset.
    for (const i of after.all) {
      const o = before.all.find((b) => instKey(b) === instKey(i))!;
      const d = shift.keys.has(instKey(i)) ? [shift.dx, shift.dy] : [0, 0];
      expect([i.x - o.x, i.y - o.y], instKey(i)).toEqual(d);
    }
  });

  it.each(cases)("%s: the three edge parts draw every edge and badge of the re-laid-out tree once", (_, path, alt, dx, dy) => {
    const { before, after, shift } = dragOf(path, alt, dx, dy);
    const nodes = PROJECT.tree.nodes;
    const size = nodeSizeOf(PROJECT);
    const still: DragSplit = { keys: shift.keys, part: "static" };
    const moved: DragSplit = { keys: shift.keys, part: "moving" };
    const [tb, ta] = [before.trees[0], after.trees[0]];
    const full = drawn(<TreeEdges tree={ta} nodes={nodes} size={size} delays={new Map()} />);
    // The static part as drawn at the press, the moved part at its new places (the transform
    // the canvas puts on it), the joining edges from the press's scene and the offset.
    const parts = drawn(
      <>
        <TreeEdges tree={tb} nodes={nodes} size={size} delays={new Map()} split={still} />
        <TreeEdges tree={ta} nodes={nodes} size={size} delays={new Map()} split={moved} />
        <CrossEdges tree={tb} nodes={nodes} size={size} gates={crossingGates(tb, nodes, shift.keys)} keys={shift.keys} dx={shift.dx} dy={shift.dy} />
      </>,
    );
    expect(pieces(parts)).toEqual(pieces(full));
    expect(badges(parts)).toEqual(badges(full));
    expect(badges(full)).toHaveLength(3);
    // And the moved part as the canvas draws it, at the press's places under the offset, is that
    // drawing.
    const then = pieces(drawn(<TreeEdges tree={tb} nodes={nodes} size={size} delays={new Map()} split={moved} />)).map((d) => translated(d, shift.dx, shift.dy));
    const now = pieces(drawn(<TreeEdges tree={ta} nodes={nodes} size={size} delays={new Map()} split={moved} />)).map((d) => translated(d, 0, 0));
    expect(then.sort()).toEqual(now.sort());
  });

  it("splits the gate symbols between the parts without losing or doubling one", () => {
    const { before, shift } = dragOf("T/G", false, 10, 10);
    const nodes = PROJECT.tree.nodes;
    const ids = (split?: DragSplit) =>
      [...drawn(<TreeSymbols tree={before.trees[0]} nodes={nodes} size={nodeSizeOf(PROJECT)} delays={new Map()} window={null} split={split} />).querySelectorAll("[data-testid^='gate-sym-']")].map((e) =>
        e.getAttribute("data-testid"),
      );
    expect(ids({ keys: shift.keys, part: "moving" })).toEqual(["gate-sym-T G"]);
    expect([...ids({ keys: shift.keys, part: "static" }), ...ids({ keys: shift.keys, part: "moving" })].sort()).toEqual(ids().sort());
  });
});
