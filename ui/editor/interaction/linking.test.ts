import { describe, expect, it } from "vitest";
import type { LayoutInstance } from "../../picture";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { linking, wireTargetAt, type WireDrop } from "./linking";
import { testHost } from "./testHost";

// T ─ G1 ─ E1 ; T ─ G2 ─ E2, C1 (conditional). G1 is the source.
const PROJECT = projectOf([gate("T", "or", ["G1", "G2"]), gate("G1", "and", ["E1"]), gate("G2", "inhibit", ["E2", "C1"]), leaf("E1"), leaf("E2"), leaf("C1", "conditional")]);
const INSTANCES: LayoutInstance[] = [
  { path: ["T"], nodeId: "T", x: 200, y: 40 },
  { path: ["T", "G1"], nodeId: "G1", x: 100, y: 200 },
  { path: ["T", "G2"], nodeId: "G2", x: 300, y: 200 },
  { path: ["T", "G1", "E1"], nodeId: "E1", x: 100, y: 360 },
  { path: ["T", "G2", "E2"], nodeId: "E2", x: 260, y: 360 },
  { path: ["T", "G2", "C1"], nodeId: "C1", x: 340, y: 360 },
];
const pt = (x: number, y: number) => ({ x, y, shift: false, mod: false, alt: false });

describe("linking by wire", () => {
  const targets = new Set(["G2", "E2", "C1", "E1"]);
  it.each<[string, number, number, string | null]>([
    ["inside a gate box", 300 + 55, 200 + 24, "G2"],
    ["just outside a gate box", 300, 200 + 25, null],
    ["beside a basic event, within radius + 8", 260 + 36, 360, "E2"],
    ["below a basic event, beyond its radius", 260, 360 + 29, null],
    ["a conditional event counts with radius 28", 340 + 36, 360 + 28, "C1"],
  ])("finds the target %s", (_, x, y, id) => {
    expect(wireTargetAt(PROJECT, INSTANCES, targets, x, y)?.nodeId ?? null).toBe(id);
  });

  it("cues only what the gate may take: not itself, its children or its ancestors", () => {
    const { host } = testHost(PROJECT, INSTANCES);
    const s = linking(host, pt(100, 274), INSTANCES[1], () => {});
    expect([...s.wire!.targets].sort()).toEqual(["C1", "E2", "G2"]);
    expect(s.wire!.from).toEqual({ x: 100, y: 274 });
  });

  it.each<[string, [number, number][], string | null]>([
    ["released over a valid target opens the action menu there", [[260, 350]], "E2"],
    ["released over the gate's own ancestor does nothing", [[200, 40]], null],
    ["released on empty canvas does nothing", [[600, 600]], null],
  ])("%s", (_, moves, target) => {
    const { host } = testHost(PROJECT, INSTANCES);
    const drops: WireDrop[] = [];
    let s = linking(host, pt(100, 274), INSTANCES[1], (d) => drops.push(d));
    for (const [x, y] of moves) s = s.move(pt(x, y));
    expect(s.wire!.hovered?.nodeId ?? null).toBe(target);
    const [x, y] = moves.at(-1)!;
    expect(s.up(pt(x, y)).name).toBe("idle");
    expect(drops).toEqual(target ? [{ targetPath: ["T", "G2", target], targetId: target, sourceId: "G1", x, y }] : []);
  });

  it("a cancelled wire opens nothing", () => {
    const { host } = testHost(PROJECT, INSTANCES);
    const drops: WireDrop[] = [];
    linking(host, pt(100, 274), INSTANCES[1], (d) => drops.push(d)).move(pt(260, 350)).cancel();
    expect(drops).toEqual([]);
  });
});
