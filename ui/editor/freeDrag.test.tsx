// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Point } from "../document";
import { gate, leaf, projectOf } from "../picture/testFixtures";
import { canvasProps } from "./canvasTestProps";
import { canvasLayout } from "./canvasScene";
import { CanvasView } from "./CanvasView";

// Counts the canvas's layout runs.
vi.mock("./canvasScene", async (original) => {
  const m = await original<typeof import("./canvasScene")>();
  return { ...m, canvasLayout: vi.fn(m.canvasLayout) };
});

const W = 1000;
const H = 700;

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ x: 0, y: 0, left: 0, top: 0, right: W, bottom: H, width: W, height: H, toJSON: () => ({}) } as DOMRect);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// T over the gate G (children A, B) and the leaf C, placed on the grid.
const PROJECT = projectOf([gate("T", "and", ["G", "C"]), gate("G", "or", ["A", "B"]), leaf("A"), leaf("B"), leaf("C")], {
  layoutMode: "free",
  layout: { T: { x: 200, y: 0 }, "T/G": { x: 100, y: 160 }, "T/G/A": { x: 40, y: 320 }, "T/G/B": { x: 160, y: 320 }, "T/C": { x: 300, y: 160 } },
});

const byTestId = (c: Element, id: string) => c.querySelector(`[data-testid="${id}"]`);

/** The translation of the nearest group around `el` that a drag shifts, or null. */
function shiftAround(el: Element): string | null {
  for (let e = el.parentElement; e && e.getAttribute("data-testid") !== "canvas-camera"; e = e.parentElement) {
    const t = e.getAttribute("transform");
    if (t) return t;
  }
  return null;
}

describe("dragging a node of the free layout in the canvas", () => {
  it("shifts the moved places by one transform without laying out again, and stores them once on release", () => {
    const stored: Record<string, Point>[] = [];
    const { container, rerender } = render(<CanvasView {...canvasProps(PROJECT, { setFreePositions: (p) => void stored.push(p) })} />);
    const k = Number(/scale\(([-\d.e]+)\)/.exec(byTestId(container, "canvas-camera")!.getAttribute("transform")!)![1]);
    const layouts = vi.mocked(canvasLayout);
    layouts.mockClear();

    const g = byTestId(container, "node-T/G")!;
    fireEvent.pointerDown(g.firstElementChild!, { button: 0, clientX: 500, clientY: 300 });
    for (let i = 1; i <= 5; i++) fireEvent.pointerMove(window, { clientX: 500 + 7 * i * k, clientY: 300 + 3 * i * k });
    expect(layouts).not.toHaveBeenCalled();
    // No text selection starts over the redrawn labels while the drag runs.
    const selectStart = () => byTestId(container, "node-T/G/A")!.dispatchEvent(new Event("selectstart", { bubbles: true, cancelable: true }));
    expect(selectStart()).toBe(false);
    // G and its subtree under one shift; C and the top event where they were.
    for (const id of ["node-T/G", "node-T/G/A", "node-T/G/B", "gate-sym-T G"]) expect(shiftAround(byTestId(container, id)!), id).toMatch(/^translate\(35(\.0*\d*)? 15(\.0*\d*)?\)$/);
    for (const id of ["node-T", "node-T/C"]) expect(shiftAround(byTestId(container, id)!), id).toBeNull();
    // The edge from T to G is drawn to G's new place.
    expect(byTestId(container, "drag-cross-edges")!.querySelector("path")!.getAttribute("d")).toContain("135");

    fireEvent.pointerUp(window, { clientX: 500 + 35 * k, clientY: 300 + 15 * k });
    expect(selectStart()).toBe(true);
    expect(stored).toEqual([{ "T/G": { x: 140, y: 180 }, "T/G/A": { x: 80, y: 340 }, "T/G/B": { x: 200, y: 340 } }]);
    // The store's new places come back in: one layout, nothing shifted any more.
    rerender(<CanvasView {...canvasProps({ ...PROJECT, layout: { ...PROJECT.layout, ...stored[0] } })} />);
    expect(layouts).toHaveBeenCalledTimes(1);
    expect(byTestId(container, "drag-cross-edges")).toBeNull();
    expect(shiftAround(byTestId(container, "node-T/G")!)).toBeNull();
  });
});
