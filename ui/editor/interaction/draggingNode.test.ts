import { describe, expect, it } from "vitest";
import type { LayoutInstance } from "../../picture";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import type { Camera } from "../camera";
import { press } from "./idle";
import { testHost } from "./testHost";
import type { Interaction, PointerSample } from "./types";

// T at the top with three basic events (radius 28) in one row: A and B 100 apart, C off the grid.
const PROJECT = projectOf([gate("T", "and", ["A", "B", "C"]), leaf("A"), leaf("B"), leaf("C")], { layoutMode: "free" });
const INSTANCES: LayoutInstance[] = [
  { path: ["T"], nodeId: "T", x: 100, y: 40 },
  { path: ["T", "A"], nodeId: "A", x: 0, y: 200 },
  { path: ["T", "B"], nodeId: "B", x: 100, y: 200 },
  { path: ["T", "C"], nodeId: "C", x: 233, y: 207 },
];
const byId = (id: string) => INSTANCES.find((i) => i.nodeId === id)!;

function host(cam: Camera, calls: string[]) {
  const t = testHost(PROJECT, INSTANCES, cam);
  t.calls.push = (...items: string[]) => calls.push(...items);
  return t.host;
}

const pt = (x: number, y: number, alt = false): PointerSample => ({ x, y, shift: false, mod: false, alt });

describe("dragging nodes in the free layout", () => {
  it.each<[string, string, [number, number][], boolean, number, string[]]>([
    ["a click without a move lands the node on the grid and selects it", "C", [], false, 1, ['{"T/C":{"x":240,"y":200}}', "select T/C"]],
    ["a drag near the gap its siblings keep takes that gap, and y snaps to their row", "C", [[-30, -5]], false, 1, ['{"T/C":{"x":200,"y":200}}']],
    ["a drag near a place both aligned and spaced lands there", "C", [[-129, -40]], false, 1, ['{"T/C":{"x":100,"y":160}}']],
    ["a node stays below its parent's bus", "A", [[0, -100]], false, 1, ['{"T/A":{"x":0,"y":160}}']],
    ["the pointer offset is divided by the zoom", "C", [[-60, -10]], false, 2, ['{"T/C":{"x":200,"y":200}}']],
    ["a gate moves with its drawn subtree", "T", [[17, 0]], false, 1, ['{"T":{"x":120,"y":40},"T/A":{"x":20,"y":200},"T/B":{"x":120,"y":200},"T/C":{"x":253,"y":207}}']],
    ["a gate moved alone stays above its children's tops", "T", [[0, 200]], true, 1, ['{"T":{"x":100,"y":80}}']],
  ])("%s", (_, id, moves, alt, k, calls) => {
    const out: string[] = [];
    const inst = byId(id);
    const start = pt(inst.x, inst.y, alt);
    let s: Interaction = press(host({ tx: 0, ty: 0, k }, out), start, inst);
    expect(s.name).toBe("draggingNode");
    for (const [dx, dy] of moves) s = s.move(pt(start.x + dx, start.y + dy, alt));
    s.up(pt(0, 0));
    expect(out).toEqual(calls);
  });

  it("previews the moved places and shows the guides that caught the node", () => {
    const out: string[] = [];
    const s = press(host({ tx: 0, ty: 0, k: 1 }, out), pt(233, 207), byId("C")).move(pt(203, 202));
    expect(s.display!(PROJECT).layout["T/C"]).toEqual({ x: 200, y: 200 });
    expect(s.guides?.x).toBeNull();
    expect(s.guides?.y).toBe(200);
    expect(s.guides?.gap).toMatchObject({ x: 200, gap: 100 });
    // x 100 is both B's x and a gap of 100 from A: the gap wins a tie.
    const tie = press(host({ tx: 0, ty: 0, k: 1 }, out), pt(233, 207), byId("C")).move(pt(104, 167));
    expect(tie.guides).toMatchObject({ x: null, y: null, gap: { x: 100 } });
  });

  it("a cancelled drag stores nothing and leaves the project as it was", () => {
    const out: string[] = [];
    const s = press(host({ tx: 0, ty: 0, k: 1 }, out), pt(0, 200), byId("A")).move(pt(50, 250));
    const after = s.cancel();
    expect(out).toEqual([]);
    expect(after.display).toBeUndefined();
  });
});
