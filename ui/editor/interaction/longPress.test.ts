import { describe, expect, it } from "vitest";
import type { Project } from "../../document";
import type { LayoutInstance } from "../../picture";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { press } from "./idle";
import { isForcePressure } from "./longPress";
import { testHost } from "./testHost";
import type { Interaction } from "./types";

const PROJECT = projectOf([gate("T", "or", ["G", "U", "B"]), gate("G", "and", []), leaf("U", "undeveloped"), leaf("B")]);
const at = (id: string, x: number): LayoutInstance => ({ path: id === "T" ? ["T"] : ["T", id], nodeId: id, x, y: 100 });
const INSTANCES = [at("T", 0), at("G", -100), at("U", 0), at("B", 100)];
const pt = (x: number, y: number) => ({ x, y, shift: false, mod: false, alt: false });

type Step = ["wait", number] | ["move", number, number] | ["up"] | ["cancel"];

function run(inst: LayoutInstance, steps: Step[], project: Project = PROJECT, ghosts: string[] = []) {
  const { host, calls, advance } = testHost(project, INSTANCES, undefined, ghosts);
  let s: Interaction = press(host, pt(inst.x, inst.y), inst);
  const first = s.name;
  const rings: boolean[] = [];
  for (const step of steps) {
    if (step[0] === "wait") advance(step[1]);
    else if (step[0] === "move") s = s.move(pt(inst.x + step[1], inst.y + step[2]));
    else if (step[0] === "up") s = s.up(pt(inst.x, inst.y));
    else s = s.cancel();
    rings.push(s.ring !== undefined);
  }
  return { first, calls: calls.filter((c) => c !== "refresh"), rings };
}

describe("the long press", () => {
  it.each<[string, string, Step[], string[], boolean[]]>([
    ["the ring shows after 220 ms and the proposal starts at 700 ms", "G", [["wait", 219], ["wait", 1], ["wait", 480], ["up"]], ["propose G", "select T/G"], [false, true, false, false]],
    ["a press of 650 ms shows the ring but starts nothing, and still selects", "T", [["wait", 650], ["up"]], ["select T"], [true, false]],
    ["a move of 4 pixels keeps it", "U", [["move", 4, 0], ["wait", 700]], ["propose U"], [false, false]],
    ["a move of over 4 pixels cancels it and pans", "U", [["wait", 300], ["move", 3, 4.5], ["wait", 700]], ["pan 3,4.5"], [true, false, false]],
    ["a cancelled press starts nothing", "G", [["wait", 300], ["cancel"], ["wait", 700]], [], [true, false, false]],
  ])("%s", (_, id, steps, calls, rings) => {
    const r = run(INSTANCES.find((i) => i.nodeId === id)!, steps);
    expect(r.first).toBe("longPress");
    expect(r.calls).toEqual(calls);
    expect(r.rings).toEqual(rings);
  });

  type ForceStep = ["move", number, number] | ["up"];
  it.each<[string, number, ForceStep[], string[]]>([
    ["a deep press asks at once, and the release still selects", 0.9, [["up"]], ["propose G", "select T/G"]],
    ["a press that deepens while held asks then, once", 0.3, [["move", 0.5, 0], ["move", 0.7, 0], ["move", 0.9, 1], ["up"]], ["propose G", "select T/G"]],
    ["a mouse's press (pressure 0.5) only selects", 0.5, [["move", 0.5, 0], ["up"]], ["select T/G"]],
    ["a deep press after the pointer moved away is a pan", 0.3, [["move", 0.3, 10], ["move", 0.9, 10]], ["pan 10,0"]],
  ])("force click: %s", (_, down, steps, calls) => {
    const g = INSTANCES.find((i) => i.nodeId === "G")!;
    const { host, calls: seen } = testHost(PROJECT, INSTANCES);
    const p = (pressure: number, dx: number) => ({ ...pt(g.x + dx, g.y), force: isForcePressure(pressure) });
    let s: Interaction = press(host, p(down, 0), g);
    expect(s.name).toBe("longPress");
    for (const step of steps) s = step[0] === "up" ? s.up(p(0, 0)) : s.move(p(step[1], step[2]));
    expect(seen.filter((c) => c !== "refresh")).toEqual(calls);
  });

  it.each<[string, string, Project, string[]]>([
    ["a basic event", "B", PROJECT, []],
    ["any node in the free layout", "G", { ...PROJECT, layoutMode: "free" }, []],
    ["a drawn candidate", "U", PROJECT, ["U"]],
  ])("is not offered on %s", (_, id, project, ghosts) => {
    const r = run(INSTANCES.find((i) => i.nodeId === id)!, [["wait", 800]], project, ghosts);
    expect(r.first).not.toBe("longPress");
    expect(r.calls.filter((c) => c.startsWith("propose"))).toEqual([]);
  });
});
