import { describe, expect, it } from "vitest";
import type { Project } from "../../document";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { draggingHandle } from "./draggingHandle";
import { nearestSizeGroup, sizeGroups } from "./sizeGroups";
import { testHost } from "./testHost";

// G1 has the default width 112; G2 is 140 wide; E1 has its own radius 30; E2 the default 28.
const PROJECT = projectOf([gate("T", "or", ["G1", "G2"]), gate("G1", "and", ["E1"]), gate("G2", "and", ["E2"], { width: 140 }), leaf("E1", "basic", { radius: 30 }), leaf("E2"), leaf("C", "conditional")]);
const pt = (x: number, y: number) => ({ x, y, shift: false, mod: false, alt: false });

type Step = ["move", number, number] | ["up"] | ["cancel"];

function run(id: string, steps: Step[], project: Project = PROJECT) {
  const { host, calls } = testHost(project, []);
  let s = draggingHandle(host, pt(0, 0), id);
  let last = pt(0, 0);
  for (const step of steps) {
    if (step[0] === "move") s = s.move((last = pt(step[1], step[2])));
    else if (step[0] === "up") s = s.up(last);
    else s = s.cancel();
  }
  return { calls, state: s };
}

describe("size groups", () => {
  it("groups the other nodes of the family by effective size, in node order", () => {
    expect(sizeGroups(PROJECT, "rect", "G1", "standard")).toEqual([
      { size: 112, ids: ["T", "C"] },
      { size: 140, ids: ["G2"] },
    ]);
    expect(sizeGroups(PROJECT, "circle", "E2", "standard")).toEqual([{ size: 30, ids: ["E1"] }]);
  });

  it.each<[number, number | null]>([
    [135, 140],
    [134, 130],
    [116, 112],
    [121, null],
  ])("the nearest group of %d within 5 is %s (the earlier on a tie)", (v, size) => {
    const groups = [
      { size: 112, ids: ["a"] },
      { size: 140, ids: ["b"] },
      { size: 130, ids: ["c"] },
    ];
    expect(nearestSizeGroup(v, groups, 5)?.size ?? null).toBe(size);
  });
});

describe("the size handle", () => {
  it.each<[string, string, Step[], string[]]>([
    ["a width drag from 112 near 140 snaps, then commits in one step after putting the document back", "G1", [["move", 12, 0], ["up"]], ["preview G1 width 140", "preview G1 width null", "set G1 width 140"]],
    ["widths are even and at least 72", "G1", [["move", -40, 0], ["move", -41.3, 5], ["up"]], ["preview G1 width 72", "preview G1 width 72", "preview G1 width null", "set G1 width 72"]],
    ["widths stay at most 280", "G2", [["move", 200, 0], ["up"]], ["preview G2 width 280", "preview G2 width 140", "set G2 width 280"]],
    ["a radius follows the mean of both moves and reverts to the node's own field", "E1", [["move", 10, 6], ["up"]], ["preview E1 radius 38", "preview E1 radius 30", "set E1 radius 38"]],
    ["radii stay within 18..60", "E2", [["move", -40, -40], ["up"]], ["preview E2 radius 18", "preview E2 radius null", "set E2 radius 18"]],
    ["a release without a move changes nothing", "G1", [["up"]], []],
    ["a cancelled drag puts the document back and commits nothing", "G1", [["move", 30, 0], ["cancel"]], ["preview G1 width 172", "preview G1 width null"]],
  ])("%s", (_, id, steps, calls) => {
    expect(run(id, steps).calls).toEqual(calls);
  });

  it("shows the snapped group while it snaps", () => {
    const { state } = run("G1", [["move", 12, 0]]);
    expect(state.size).toEqual({ nodeId: "G1", dimension: "width", value: 140, snapped: { size: 140, ids: ["G2"] } });
  });
});
