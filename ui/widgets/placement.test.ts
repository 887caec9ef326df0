import { describe, expect, it } from "vitest";
import { intersectBoxes, placeBeside, pointBox, type Box, type PlaceOptions, type Size } from "./placement";

const WINDOW: Box = { left: 0, top: 0, right: 1024, bottom: 768 };
// The canvas of a 1100 px window with the assistant panel open (as the node menu sees it).
const CANVAS: Box = { left: 360, top: 112, right: 850, bottom: 504 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });

describe("placing a popup beside its anchor", () => {
  it.each<[string, Box, Size, Box, PlaceOptions, { left: number; top: number; side: string }]>([
    // Toolbar tooltips under their button, kept 6 px inside the window.
    ["a centred tooltip", box(100, 50, 32, 20), { width: 60, height: 20 }, WINDOW, { side: "below", align: "center", gap: 6, margin: 6 }, { left: 86, top: 76, side: "below" }],
    ["a left-aligned tooltip", box(100, 50, 32, 20), { width: 60, height: 20 }, WINDOW, { side: "below", align: "start", gap: 6, margin: 6 }, { left: 100, top: 76, side: "below" }],
    ["a right-aligned tooltip", box(100, 50, 32, 20), { width: 60, height: 20 }, WINDOW, { side: "below", align: "end", gap: 6, margin: 6 }, { left: 72, top: 76, side: "below" }],
    ["a tooltip at the right edge, shifted in", box(990, 50, 32, 20), { width: 200, height: 20 }, WINDOW, { side: "below", align: "end", gap: 6, margin: 6 }, { left: 818, top: 76, side: "below" }],
    ["a tooltip at the left edge, shifted in", box(0, 50, 20, 20), { width: 100, height: 20 }, WINDOW, { side: "below", align: "center", gap: 6, margin: 6 }, { left: 6, top: 76, side: "below" }],
    ["a tooltip near the bottom, flipped above", box(400, 740, 32, 20), { width: 60, height: 20 }, WINDOW, { side: "below", align: "start", gap: 6, margin: 6 }, { left: 400, top: 714, side: "above" }],
    // The gate submenu beside the node menu: on the right when the canvas has room, else on the left.
    ["a submenu with room on the right", box(420, 120, 208, 300), { width: 180, height: 240 }, CANVAS, { side: "right", gap: -6 }, { left: 622, top: 120, side: "right" }],
    ["a submenu at the canvas's right edge, flipped left", box(640, 120, 208, 300), { width: 180, height: 240 }, CANVAS, { side: "right", gap: -6 }, { left: 466, top: 120, side: "left" }],
    ["a submenu near the canvas's bottom, shifted up", box(420, 380, 208, 40), { width: 180, height: 240 }, CANVAS, { side: "right", gap: -6 }, { left: 622, top: 260, side: "right" }],
    // A menu opened at the pointer.
    ["a menu in open space", pointBox(500, 200), { width: 208, height: 120 }, CANVAS, { side: "right", gap: 0 }, { left: 500, top: 200, side: "right" }],
    ["a menu at the bottom-right corner, flipped left and shifted up", pointBox(840, 500), { width: 208, height: 380 }, CANVAS, { side: "right", gap: 0 }, { left: 632, top: 120, side: "left" }],
    // Too big for either side: the roomier side, then shifted in as far as it goes.
    ["a popover that fits neither below nor above, on the roomier side shifted up", box(500, 300, 30, 20), { width: 300, height: 500 }, WINDOW, { side: "above", align: "end" }, { left: 230, top: 264, side: "below" }],
    ["a popover taller than the window, pinned to the top margin", box(500, 300, 30, 20), { width: 300, height: 900 }, WINDOW, { side: "above" }, { left: 500, top: 4, side: "below" }],
  ])("%s", (_name, anchor, size, bounds, options, expected) => {
    expect(placeBeside(anchor, size, bounds, options)).toEqual(expected);
  });

  it("keeps a popup inside the bounds for anchors all over them", () => {
    const size = { width: 180, height: 240 };
    for (let x = CANVAS.left; x <= CANVAS.right; x += 35) {
      for (let y = CANVAS.top; y <= CANVAS.bottom; y += 28) {
        for (const side of ["below", "above", "right", "left"] as const) {
          const p = placeBeside(pointBox(x, y), size, CANVAS, { side, align: "center" });
          expect(p.left).toBeGreaterThanOrEqual(CANVAS.left + 4);
          expect(p.top).toBeGreaterThanOrEqual(CANVAS.top + 4);
          expect(p.left + size.width).toBeLessThanOrEqual(CANVAS.right - 4);
          expect(p.top + size.height).toBeLessThanOrEqual(CANVAS.bottom - 4);
        }
      }
    }
  });

  it("bounds a popup by the window and the canvas together", () => {
    expect(intersectBoxes(WINDOW, { left: 900, top: -20, right: 1300, bottom: 400 })).toEqual({ left: 900, top: 0, right: 1024, bottom: 400 });
    expect(intersectBoxes(WINDOW, { left: 2000, top: 0, right: 2100, bottom: 10 })).toEqual(WINDOW);
  });
});
