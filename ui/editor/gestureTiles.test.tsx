// @vitest-environment jsdom
// What a pan or a wheel zoom of a large tree costs the canvas: the nodes it renders (counted on the
// node component) and the reads of the canvas's place on the page (each makes WebKit lay the page
// out in the middle of the gesture).
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { memo, type ComponentProps } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canvasProps } from "./canvasTestProps";
import { CanvasView } from "./CanvasView";
import { randomProject } from "../picture/testFixtures";
import { SETTLE_MS } from "./useCanvasCamera";

const rendered: string[] = [];

// The node component, counting its renders (the memo keeps the original's bail-out).
vi.mock("./canvasNode", async (original) => {
  const real = await original<typeof import("./canvasNode")>();
  const Counted = memo(function Counted(p: ComponentProps<typeof real.NodeView>) {
    rendered.push(p.inst.path.join("/"));
    return <real.NodeView {...p} />;
  });
  return { ...real, NodeView: Counted };
});

// A small budget of new places a frame, so that this sparse tree's moves fill more than a frame.
const BUDGET = 20;
vi.mock("./tileAdmission", async (original) => {
  const real = await original<typeof import("./tileAdmission")>();
  return { ...real, pendingTiles: (...a: Parameters<typeof real.pendingTiles>) => real.pendingTiles(a[0], a[1], a[2], a[3], BUDGET) };
});

const W = 1000;
const H = 700;
let rectReads = 0;

beforeEach(() => {
  rectReads = 0;
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => {
    rectReads += 1;
    return { x: 0, y: 0, left: 0, top: 0, right: W, bottom: H, width: W, height: H, toJSON: () => ({}) } as DOMRect;
  });
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const big = randomProject(1500, 7);

/** The canvas at `percent` (at least; 100 by default) about its middle, at rest, with the counts cleared. */
function atFullSize(percent = 100) {
  const view = render(<CanvasView {...canvasProps(big)} />);
  const root = view.container.querySelector('[data-testid="canvas-root"]') as HTMLElement;
  const zoom = () => parseInt(view.container.querySelector('[data-testid="zoom-level"]')!.textContent!, 10);
  for (let i = 0; i < 60 && zoom() < percent; i++) {
    fireEvent.wheel(root, { deltaY: -100, clientX: W / 2, clientY: H / 2 });
  }
  rest(view.container);
  rendered.length = 0;
  rectReads = 0;
  return view;
}

/** Lets the camera rest and the frames pass until the drawing is exact. */
function rest(c: HTMLElement) {
  const root = c.querySelector('[data-testid="canvas-root"]') as HTMLElement;
  act(() => void vi.advanceTimersByTime(SETTLE_MS));
  for (let i = 0; i < 100 && root.dataset.drawing !== "exact"; i++) act(() => void vi.advanceTimersByTime(16));
}

const drawnPlaces = (c: HTMLElement) => new Set([...c.querySelectorAll('[data-testid^="node-"]')].map((e) => e.getAttribute("data-testid")!));

type Gesture = (svg: SVGSVGElement, root: HTMLElement) => void;

const pan =
  (dx: number, dy: number, steps: number): Gesture =>
  (svg) => {
    fireEvent.pointerDown(svg, { button: 0, clientX: W / 2, clientY: H / 2 });
    for (let i = 1; i <= steps; i++) fireEvent.pointerMove(window, { clientX: W / 2 + (dx * i) / steps, clientY: H / 2 + (dy * i) / steps });
    fireEvent.pointerUp(window, { clientX: W / 2 + dx, clientY: H / 2 + dy });
  };

const wheel =
  (deltaY: number, steps: number): Gesture =>
  (_, root) => {
    for (let i = 0; i < steps; i++) fireEvent.wheel(root, { deltaY, clientX: W / 3, clientY: H / 3 });
  };

describe("a gesture on a large tree", () => {
  it.each<[string, Gesture, "none" | "some"]>([
    ["a short pan stays inside the drawn window", pan(60, -40, 12), "none"],
    ["a pan of two canvas widths brings new tiles near", pan(-2 * W, 0, 40), "some"],
    ["a zoom in of a few steps keeps the drawing's detail", wheel(-100, 3), "none"],
    ["a zoom out to half the size draws the tiles that come into view", wheel(100, 8), "some"],
  ])("%s: it renders no node but those of the places it brings near", (_, gesture, expected) => {
    const { container } = atFullSize();
    const svg = container.querySelector("svg")!;
    const root = container.querySelector('[data-testid="canvas-root"]') as HTMLElement;
    const before = drawnPlaces(container);
    gesture(svg, root);
    rest(container);
    expect(root.dataset.drawing).toBe("exact");
    const brought = [...drawnPlaces(container)].filter((p) => !before.has(p));
    if (expected === "none") expect(rendered).toEqual([]);
    else expect(brought.length).toBeGreaterThan(0);
    // Every node rendered is one of a place newly drawn: none already drawn is rendered again.
    for (const path of rendered) expect(before.has("node-" + path), path).toBe(false);
    expect(rendered.length).toBeLessThanOrEqual(brought.length);
  });

  it("draws the tiles a long pan brings near over frames, live until all are drawn", () => {
    const { container } = atFullSize();
    const root = container.querySelector('[data-testid="canvas-root"]') as HTMLElement;
    pan(-3 * W, -H / 2, 1)(container.querySelector("svg")!, root);
    const places = () => drawnPlaces(container).size;
    const counts = [places()];
    for (let i = 0; i < 30 && root.dataset.drawing !== "exact"; i++) {
      expect(root.dataset.drawing).toBe("live");
      act(() => void vi.advanceTimersByTime(16));
      counts.push(places());
    }
    expect(root.dataset.drawing).toBe("exact");
    // Frames after the first drawing, each adding places.
    expect(counts.length).toBeGreaterThan(1);
    expect(counts[0]).toBeGreaterThan(0);
    for (let i = 1; i < counts.length; i++) expect(counts[i] - counts[i - 1]).toBeGreaterThanOrEqual(0);
    expect(counts[counts.length - 1]).toBeGreaterThan(counts[0]);
  });

  it.each<[string, Gesture]>([
    ["a pan", pan(300, 120, 30)],
    ["a turn of the wheel", wheel(100, 10)],
  ])("%s reads the canvas's place on the page once, not at each step", (_, gesture) => {
    const { container } = atFullSize();
    gesture(container.querySelector("svg")!, container.querySelector('[data-testid="canvas-root"]') as HTMLElement);
    expect(rectReads).toBe(1);
  });
});
