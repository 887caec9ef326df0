import { describe, expect, it } from "vitest";
import type { LayoutInstance } from "../../picture";
import type { Camera } from "../camera";
import { gate, projectOf } from "../../picture/testFixtures";
import { idle, press } from "./idle";
import { testHost } from "./testHost";
import type { Interaction, PointerSample } from "./types";

const INSTANCES: LayoutInstance[] = [
  { path: ["T"], nodeId: "T", x: 100, y: 50 },
  { path: ["T", "A"], nodeId: "A", x: 60, y: 150 },
  { path: ["T", "B"], nodeId: "B", x: 140, y: 150 },
  { path: ["T", "R"], nodeId: "R", x: 120, y: 160, transfer: true },
  { path: ["T", "X"], nodeId: "X", x: 130, y: 140, xfer: "out" },
];

function bed(cam: Camera = { tx: 0, ty: 0, k: 1 }) {
  return testHost(projectOf([gate("T", "and", [])]), INSTANCES, cam);
}

type Step = ["down" | "move" | "up", number, number, string?] | ["cancel"];

function pt(x: number, y: number, mods = ""): PointerSample {
  return { x, y, shift: mods.includes("shift"), mod: mods.includes("ctrl"), alt: mods.includes("alt") };
}

/** Runs a sequence of pointer events; answers the host's calls and the states passed through. */
function run(steps: Step[], node: LayoutInstance | null = null) {
  const { host, calls } = bed();
  let s: Interaction = idle;
  const names: string[] = [];
  for (const step of steps) {
    if (step[0] === "cancel") s = s.cancel();
    else {
      const p = pt(step[1], step[2], step[3]);
      s = step[0] === "down" ? press(host, p, node) : step[0] === "move" ? s.move(p) : s.up(p);
    }
    names.push(s.name);
  }
  return { calls, names, end: s };
}

describe("the canvas's pointer states", () => {
  const A = INSTANCES[1];
  it.each<[string, Step[], LayoutInstance | null, string[], string[]]>([
    ["a click on empty canvas clears the selection", [["down", 5, 5], ["up", 5, 5]], null, ["select none"], ["panning", "idle"]],
    ["a plain drag pans by each step and does not select", [["down", 5, 5], ["move", 8, 9], ["move", 8, 9], ["move", 10, 9], ["up", 10, 9]], null, ["pan 3,4", "pan 2,0"], ["panning", "panning", "panning", "panning", "idle"]],
    ["a click on a node selects its path", [["down", 60, 150], ["up", 60, 150]], A, ["select T/A"], ["pointingNode", "idle"]],
    ["a Ctrl-click on a node toggles it", [["down", 60, 150, "ctrl"], ["up", 60, 150, "ctrl"]], A, ["toggle T/A"], ["pointingNode", "idle"]],
    ["a drag from a node pans", [["down", 60, 150], ["move", 70, 150], ["up", 70, 150]], A, ["pan 10,0"], ["pointingNode", "panning", "idle"]],
    ["a Ctrl-drag from a node draws a marquee", [["down", 50, 140, "ctrl"], ["move", 150, 160, "ctrl"], ["up", 150, 160, "ctrl"]], A, ["many [T/A T/B]"], ["pointingNode", "rubberBand", "idle"]],
    ["a Shift-drag over 12 pixels zooms to the box", [["down", 10, 10, "shift"], ["move", 30, 40, "shift"], ["up", 30, 40, "shift"]], null, ["zoom 10,10,20,30"], ["rubberBand", "rubberBand", "idle"]],
    ["a Shift-drag of 12 pixels or less is a click", [["down", 10, 10, "shift"], ["up", 22, 40, "shift"]], null, ["select none"], ["rubberBand", "idle"]],
    ["a Ctrl-drag leaves out transfer references and transfer-out copies", [["down", 0, 0, "ctrl"], ["up", 200, 200, "ctrl"]], null, ["many [T T/A T/B]"], ["rubberBand", "idle"]],
    ["a marquee drawn backwards selects the same", [["down", 200, 200, "ctrl"], ["up", 0, 0, "ctrl"]], null, ["many [T T/A T/B]"], ["rubberBand", "idle"]],
    ["a marquee over nothing clears the selection", [["down", 300, 300, "ctrl"], ["up", 400, 400, "ctrl"]], null, ["many []"], ["rubberBand", "idle"]],
    ["a marquee of 6 pixels or less is a click", [["down", 50, 140, "ctrl"], ["up", 56, 200, "ctrl"]], null, ["select none"], ["rubberBand", "idle"]],
    ["a cancelled pan selects nothing", [["down", 5, 5], ["cancel"]], null, [], ["panning", "idle"]],
    ["a cancelled marquee selects nothing", [["down", 0, 0, "ctrl"], ["move", 200, 200, "ctrl"], ["cancel"]], null, [], ["rubberBand", "rubberBand", "idle"]],
  ])("%s", (_, steps, node, calls, names) => {
    const r = run(steps, node);
    expect(r.calls).toEqual(calls);
    expect(r.names).toEqual(names);
  });

  it("shows the rubber band while it is drawn and the grabbing cursor only once a pan moves", () => {
    const { host } = bed();
    const band = press(host, pt(10, 10, "shift"), null).move(pt(4, 30, "shift"));
    expect(band.band).toEqual({ rect: { x: 10, y: 10, w: -6, h: 20 }, kind: "zoom" });
    const pan = press(host, pt(10, 10), null);
    expect(pan.cursor).toBeUndefined();
    expect(pan.move(pt(11, 10)).cursor).toBe("grabbing");
  });

  it("selects through the camera: a marquee in screen pixels of a zoomed view", () => {
    const { host, calls } = bed({ tx: 100, ty: 0, k: 2 });
    // World x 60..140 is screen x 220..380 at zoom 2 shifted by 100.
    press(host, pt(210, 290, "ctrl"), null).up(pt(250, 310, "ctrl"));
    expect(calls).toEqual(["many [T/A]"]);
  });
});
