import { describe, expect, it } from "vitest";
import {
  buttonZoom,
  candidateBox,
  canvasBounds,
  centerOnInstance,
  cullWindow,
  windowServes,
  easeOutCubic,
  fitCamera,
  frameBox,
  instancesInRect,
  keepInView,
  lerpCamera,
  screenToWorld,
  wheelZoom,
  worldToScreen,
  zoomBoxCamera,
  type Camera,
} from "./camera";
import { layoutTree, type LayoutInstance, type TreeLayout } from "../picture/layout";
import { gate, leaf, projectOf } from "../picture/testFixtures";

const cam = (tx: number, ty: number, k: number): Camera => ({ tx, ty, k });

function expectCamera(actual: Camera, expected: Camera) {
  expect(actual.tx).toBeCloseTo(expected.tx, 9);
  expect(actual.ty).toBeCloseTo(expected.ty, 9);
  expect(actual.k).toBeCloseTo(expected.k, 12);
}

function inst(x: number, y: number, path = ["T"]): LayoutInstance {
  return { path, nodeId: path[path.length - 1], x, y };
}

describe("wheel and button zoom", () => {
  it("stops at 20 % and 250 % however long the wheel turns", () => {
    let c: Camera = cam(0, 0, 1);
    for (let i = 0; i < 100; i++) c = wheelZoom(c, -120, 300, 200);
    expect(c.k).toBe(2.5);
    for (let i = 0; i < 200; i++) c = wheelZoom(c, 120, 300, 200);
    expect(c.k).toBe(0.2);
  });

  it.each([
    ["in, negative delta", -1, 1.1],
    ["out, positive delta", 1, 1 / 1.1],
    ["out, zero delta", 0, 1 / 1.1],
  ])("wheel %s keeps the world point under the pointer", (_name, delta, factor) => {
    const before = cam(37, -12, 0.8);
    const after = wheelZoom(before, delta, 250, 140);
    expect(after.k).toBeCloseTo(0.8 * factor, 12);
    const w0 = screenToWorld(before, 250, 140);
    const w1 = screenToWorld(after, 250, 140);
    expect(w1.x).toBeCloseTo(w0.x, 9);
    expect(w1.y).toBeCloseTo(w0.y, 9);
  });

  it("a step at the limit returns the same camera", () => {
    const top = cam(5, 5, 2.5);
    expect(wheelZoom(top, -1, 10, 10)).toBe(top);
    const bottom = cam(5, 5, 0.2);
    expect(buttonZoom(bottom, 800, 600, "out")).toBe(bottom);
  });

  it("the buttons zoom by 1.2 about the canvas centre", () => {
    const before = cam(100, 50, 1);
    const after = buttonZoom(before, 800, 600, "in");
    expect(after.k).toBeCloseTo(1.2, 12);
    const c0 = screenToWorld(before, 400, 300);
    const c1 = screenToWorld(after, 400, 300);
    expect(c1.x).toBeCloseTo(c0.x, 9);
    expect(c1.y).toBeCloseTo(c0.y, 9);
    expect(buttonZoom(cam(0, 0, 2.4), 800, 600, "in").k).toBe(2.5);
  });
});

describe("canvas bounds", () => {
  const emptyLayout: TreeLayout = { main: { instances: [], width: 0, height: 0 }, blocks: [], floatingFDEPs: [] };

  it.each<[string, TreeLayout, { x: number; y: number; w: number; h: number }]>([
    ["an empty main tree counts as x 0 and y 0", emptyLayout, { x: -90, y: -50, w: 180, h: 100 }],
    [
      "the main tree with 90 at the sides and 50 above and below",
      { main: { instances: [inst(0, 0), inst(100, 120), inst(50, 240)], width: 100, height: 240 }, blocks: [], floatingFDEPs: [] },
      { x: -90, y: -50, w: 280, h: 340 },
    ],
    [
      "a block widens the bounds by its layout size",
      {
        ...emptyLayout,
        main: { instances: [inst(0, 0)], width: 0, height: 0 },
        blocks: [{ nodeId: "M1", n: 1, x: 300, y: -100, layout: { instances: [inst(0, 0)], width: 200, height: 120 } }],
      },
      { x: -90, y: -150, w: 680, h: 220 },
    ],
    [
      "a floating gate below the tree widens the bottom",
      {
        ...emptyLayout,
        main: { instances: [inst(0, 0)], width: 0, height: 0 },
        floatingFDEPs: [{ nodeId: "F1", n: 0, x: 0, y: 260, layout: { instances: [inst(0, 0)], width: 0, height: 0 } }],
      },
      { x: -90, y: -50, w: 180, h: 360 },
    ],
  ])("%s", (_name, layout, expected) => {
    expect(canvasBounds(layout)).toEqual(expected);
  });

  it("follows the layout of a real project", () => {
    const p = projectOf([gate("T", "or", ["X1", "X2"], { kind: "top" }), leaf("X1"), leaf("X2")]);
    const b = canvasBounds(layoutTree(p));
    // Leaves at x 0 and 100, y 120; the top at x 50, y 0.
    expect(b).toEqual({ x: -90, y: -50, w: 280, h: 220 });
  });
});

describe("fit", () => {
  it.each<[string, { x: number; y: number; w: number; h: number }, number, number, Camera]>([
    ["a small tree stops at 130 %", { x: -90, y: -50, w: 180, h: 100 }, 1000, 700, cam(500, 350, 1.3)],
    ["a wide tree is limited by the width", { x: 0, y: 0, w: 2000, h: 100 }, 1000, 700, cam(0, 325, 0.5)],
    ["a tall tree is limited by the height", { x: -100, y: 0, w: 200, h: 1400 }, 1000, 700, cam(500, 0, 0.5)],
    ["a very wide tree may fit below 20 %", { x: 0, y: 0, w: 10000, h: 100 }, 1000, 700, cam(0, 345, 0.1)],
  ])("%s", (_name, bounds, W, H, expected) => {
    const c = fitCamera(bounds, W, H)!;
    expectCamera(c, expected);
    // The bounds' centre lands on the canvas centre.
    const centre = worldToScreen(c, bounds.x + bounds.w / 2, bounds.y + bounds.h / 2);
    expect(centre.x).toBeCloseTo(W / 2, 9);
    expect(centre.y).toBeCloseTo(H / 2, 9);
  });

  it.each([
    [0, 700],
    [1000, 0],
  ])("does nothing before the canvas has a size (%d × %d)", (W, H) => {
    expect(fitCamera({ x: 0, y: 0, w: 100, h: 100 }, W, H)).toBeNull();
  });
});

describe("zoom box", () => {
  it("shows the rectangle's world area centred at the zoom that fits it", () => {
    const before = cam(0, 0, 1);
    const after = zoomBoxCamera(before, 1000, 700, { x: 100, y: 100, w: 200, h: 100 });
    expect(after.k).toBeCloseTo(2.5, 12); // min(1000/200, 700/100) = 5, limited to 2.5
    const c = worldToScreen(after, 200, 150);
    expect(c.x).toBeCloseTo(500, 9);
    expect(c.y).toBeCloseTo(350, 9);
  });

  it("a box larger than the view zooms out, but not below 20 %", () => {
    const after = zoomBoxCamera(cam(0, 0, 0.25), 1000, 700, { x: 0, y: 0, w: 1000, h: 700 });
    expect(after.k).toBeCloseTo(0.25, 12);
    const far = zoomBoxCamera(cam(0, 0, 0.2), 1000, 700, { x: -500, y: -500, w: 2000, h: 1500 });
    expect(far.k).toBe(0.2);
  });

  it.each([
    ["12 wide", { x: 10, y: 10, w: 12, h: 200 }],
    ["12 high", { x: 10, y: 10, w: 200, h: 12 }],
    ["empty", { x: 10, y: 10, w: 0, h: 0 }],
  ])("a box %s leaves the camera unchanged", (_name, rect) => {
    const before = cam(3, 4, 1);
    expect(zoomBoxCamera(before, 1000, 700, rect)).toBe(before);
  });

  it("a rectangle dragged up and left counts like one dragged down and right", () => {
    const a = zoomBoxCamera(cam(0, 0, 1), 1000, 700, { x: 100, y: 100, w: 300, h: 200 });
    const b = zoomBoxCamera(cam(0, 0, 1), 1000, 700, { x: 400, y: 300, w: -300, h: -200 });
    expectCamera(b, a);
  });
});

describe("focus", () => {
  it("centring zooms to at least 100 % and keeps a larger zoom", () => {
    expectCamera(centerOnInstance(1000, 700, inst(200, 100), cam(0, 0, 0.5)), cam(300, 250, 1));
    expectCamera(centerOnInstance(1000, 700, inst(200, 100), cam(0, 0, 2)), cam(100, 150, 2));
  });

  it("keepInView leaves the camera unchanged for a node inside the margins", () => {
    const c = cam(0, 0, 1);
    expect(keepInView(1000, 700, inst(80, 620), c)).toBe(c);
    expect(keepInView(1000, 700, inst(920, 80), c)).toBe(c);
  });

  it.each<[string, LayoutInstance, Camera]>([
    ["left of the margin", inst(10, 300), cam(70, 0, 1)],
    ["above the margin", inst(500, -40), cam(0, 120, 1)],
    ["right of the margin", inst(1000, 300), cam(-80, 0, 1)],
    ["below and right", inst(1200, 900), cam(-280, -280, 1)],
  ])("keepInView pans by the least amount for a node %s", (_name, i, expected) => {
    expectCamera(keepInView(1000, 700, i, cam(0, 0, 1)), expected);
  });

  it("keepInView checks the left and top edges first on a canvas narrower than two margins", () => {
    // Left of the canvas: moved 80 inside the left edge, the right edge no longer checked.
    expectCamera(keepInView(100, 100, inst(-500, -500), cam(0, 0, 1)), cam(580, 580, 1));
    // Right of it: the left edge is fine, so it moves to 80 inside the right edge.
    expectCamera(keepInView(100, 100, inst(500, 500), cam(0, 0, 1)), cam(-480, -480, 1));
  });
});

describe("framing", () => {
  it("a box that fits is brought inside the margins by the least pan", () => {
    const c = frameBox(1000, 700, { x: 900, y: 100, w: 200, h: 100 }, cam(0, 0, 1));
    expectCamera(c, cam(-180, 0, 1));
  });

  it("a box already inside the margins leaves the camera unchanged", () => {
    const c = cam(0, 0, 1);
    expect(frameBox(1000, 700, { x: 100, y: 100, w: 200, h: 100 }, c)).toBe(c);
  });

  it("a box that does not fit zooms out and is centred", () => {
    const c = frameBox(1000, 700, { x: 0, y: 0, w: 1680, h: 100 }, cam(0, 0, 1));
    expect(c.k).toBeCloseTo(0.5, 12); // usable width 840
    const centre = worldToScreen(c, 840, 50);
    expect(centre.x).toBeCloseTo(500, 9);
    expect(centre.y).toBeCloseTo(350, 9);
  });

  it("framing zooms out to fit, but not below 30 %", () => {
    expect(frameBox(1000, 700, { x: 0, y: 0, w: 100000, h: 100 }, cam(0, 0, 1)).k).toBe(0.3);
    expect(frameBox(1000, 700, { x: 0, y: 0, w: 1000, h: 100 }, cam(0, 0, 2)).k).toBeCloseTo(0.84, 12);
    // At 0.2 the box already fits the usable 840: only panned, the zoom kept.
    expect(frameBox(1000, 700, { x: 0, y: 0, w: 2000, h: 100 }, cam(-2000, 0, 0.2)).k).toBe(0.2);
  });

  it("a box of zero size counts as 0.000001 and does not divide by zero", () => {
    const c = frameBox(100, 100, { x: 50, y: 50, w: 0, h: 0 }, cam(0, 0, 1));
    expect(Number.isFinite(c.tx) && Number.isFinite(c.ty) && Number.isFinite(c.k)).toBe(true);
  });

  it("candidateBox spans the candidates with room for the bar below", () => {
    expect(candidateBox([], { radius: 28, boxH: 48, barGap: 104 })).toBeNull();
    expect(candidateBox([inst(0, 120), inst(200, 120), inst(100, 0)], { radius: 28, boxH: 48, barGap: 104 })).toEqual({
      x: -48,
      y: -48,
      w: 296,
      h: 300,
    });
  });
});

describe("selection rectangle and animation", () => {
  it("instancesInRect takes centres inside the rectangle, borders included, in world coordinates", () => {
    const list = [inst(0, 0, ["T"]), inst(100, 120, ["T", "X1"]), inst(200, 120, ["T", "X2"])];
    // Camera at 50 %, shifted by (10, 20): world (100, 120) is screen (60, 80).
    const c = cam(10, 20, 0.5);
    expect(instancesInRect(list, { x: 60, y: 80, w: 50, h: 10 }, c)).toEqual([["T", "X1"], ["T", "X2"]]);
    expect(instancesInRect(list, { x: 110, y: 90, w: -50, h: -10 }, c)).toEqual([["T", "X1"], ["T", "X2"]]);
    expect(instancesInRect(list, { x: 61, y: 80, w: 48, h: 10 }, c)).toEqual([]);
  });

  it("the ease-out curve starts at 0, ends exactly at 1 and is past half way at the middle", () => {
    expect(easeOutCubic(0)).toBe(0);
    expect(easeOutCubic(1)).toBe(1);
    expect(easeOutCubic(0.5)).toBeCloseTo(0.875, 12);
    expect(easeOutCubic(2)).toBe(1);
    expectCamera(lerpCamera(cam(0, 10, 1), cam(100, 20, 2), 0.25), cam(25, 12.5, 1.25));
  });
});

describe("drawing window", () => {
  it("covers the view with a quarter of the canvas's longer side on every side", () => {
    for (const c of [cam(0, 0, 1), cam(-1234, 567, 0.7), cam(90, -4000, 2.5), cam(300, 200, 0.03)]) {
      const w = cullWindow(c, 1100, 700)!;
      const a = screenToWorld(c, 0, 0);
      const b = screenToWorld(c, 1100, 700);
      const m = 275 / c.k;
      expectCamera({ tx: w.x, ty: w.y, k: 1 }, { tx: a.x - m, ty: a.y - m, k: 1 });
      expectCamera({ tx: w.x + w.w, ty: w.y + w.h, k: 1 }, { tx: b.x + m, ty: b.y + m, k: 1 });
    }
    expect(cullWindow(cam(0, 0, 1), 0, 700)).toBeNull();
  });

  it("is kept through small pans and zooms, and made anew past half its margin or after a zoom in to half", () => {
    const w0 = cullWindow(cam(-100, -100, 1), 1100, 700)!;
    // Kept: pans and zooms out that stay within half the margin (137.5 pixels).
    for (const c of [cam(-100, -100, 1), cam(-237, -100, 1), cam(37, 37, 1), cam(-100, -100, 0.95), cam(-100, -100, 1.5)]) expect(windowServes(w0, c, 1100, 700)).toBe(true);
    // Made anew: a pan past it, a zoom out that shows more than it holds, a zoom in to a quarter of its area.
    for (const c of [cam(-240, -100, 1), cam(-100, 40, 1), cam(-100, -100, 0.8), cam(-100, -100, 2.2)]) expect(windowServes(w0, c, 1100, 700)).toBe(false);
    expect(windowServes(null, cam(0, 0, 1), 1100, 700)).toBe(false);
    expect(windowServes(null, cam(0, 0, 1), 0, 700)).toBe(true);
  });
});
