// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnalyzeResult } from "../analysis";
import { analyzeResult } from "../analysis/testResults";
import type { NodePath } from "../document";
import { canvasProps } from "./canvasTestProps";
import { CanvasView } from "./CanvasView";
import { gate, leaf, projectOf, randomProject } from "../picture/testFixtures";
import { canvasLayout, deriveScene } from "./canvasScene";
import { SKETCH_ZOOM } from "./canvasFar";
import { SETTLE_MS } from "./useCanvasCamera";

const W = 1000;
const H = 700;

beforeEach(() => {
  // jsdom lays nothing out: give every element the canvas's size.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    x: 0,
    y: 0,
    left: 0,
    top: 0,
    right: W,
    bottom: H,
    width: W,
    height: H,
    toJSON: () => ({}),
  } as DOMRect);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const props = canvasProps;

function result(probs: Record<string, number>): AnalyzeResult {
  return analyzeResult({ node_probabilities: Object.entries(probs).map(([node_id, prob]) => ({ node_id, prob })) });
}

/** Lets a gesture's live camera rest, so the drawing is made with it (needs fake timers). */
const rest = () => act(() => void vi.advanceTimersByTime(SETTLE_MS));
const byTestId = (c: HTMLElement, id: string) => c.querySelector(`[data-testid="${id}"]`);
const allByTestId = (c: HTMLElement, id: string) => Array.from(c.querySelectorAll(`[data-testid="${id}"]`));

function cameraOf(c: HTMLElement): { tx: number; ty: number; k: number } {
  const t = byTestId(c, "canvas-camera")!.getAttribute("transform")!;
  const m = /translate\(([-\d.e]+) ([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(t)!;
  return { tx: Number(m[1]), ty: Number(m[2]), k: Number(m[3]) };
}

// T(or) ─ M1(and) ─ X1, X2 ; T ─ X2 (shared).
const sharedTree = projectOf([gate("T", "or", ["M1", "X2"], { label: "系统失效" }), gate("M1", "and", ["X1", "X2"], { label: "子系统" }), leaf("X1", "basic", { label: "泵" }), leaf("X2", "basic", { label: "阀门" })]);

describe("drawing", () => {
  it("draws every instance under its path test id and the gate symbols, in the fixed order", () => {
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    expect(byTestId(container, "canvas-root")).not.toBeNull();
    for (const id of ["node-T", "node-T/M1", "node-T/M1/X1", "node-T/M1/X2", "node-T/X2", "gate-sym-T", "gate-sym-T M1"]) {
      expect(byTestId(container, id), id).not.toBeNull();
    }
    expect(byTestId(container, "node-T/M1/X2")!.getAttribute("data-node-id")).toBe("X2");
    // Edges, then symbols, then nodes inside the camera group.
    const group = byTestId(container, "canvas-camera")!;
    const order = Array.from(group.querySelectorAll("path, [data-testid]")).map((e) => e.getAttribute("data-testid") ?? "path");
    expect(order.indexOf("path")).toBeLessThan(order.indexOf("gate-sym-T"));
    expect(order.indexOf("gate-sym-T M1")).toBeLessThan(order.indexOf("node-T"));
  });

  it("draws a shared node at both places with the share badge, and the linked highlight around the other place", () => {
    const { container, rerender } = render(<CanvasView {...props(sharedTree)} />);
    for (const path of ["node-T/M1/X2", "node-T/X2"]) {
      const badge = byTestId(byTestId(container, path) as HTMLElement, "share-badge");
      expect(badge?.textContent).toBe("×2");
    }
    expect(byTestId(byTestId(container, "node-T/M1/X1") as HTMLElement, "share-badge")).toBeNull();
    expect(allByTestId(container, "linked-highlight")).toHaveLength(0);

    const sel: NodePath = ["T", "X2"];
    rerender(<CanvasView {...props(sharedTree, { selectedPath: sel, selectedPaths: [sel] })} />);
    const highlights = allByTestId(container, "linked-highlight");
    expect(highlights).toHaveLength(1);
    expect(highlights[0].closest('[data-testid^="node-"]')!.getAttribute("data-testid")).toBe("node-T/M1/X2");
  });

  it("draws a house event that is off in grey with a 0 mark, unless selected", () => {
    const p = projectOf([gate("T", "or", ["H1"]), leaf("H1", "house", { label: "电源", state: false })]);
    const { container, rerender } = render(<CanvasView {...props(p)} />);
    const node = () => byTestId(container, "node-T/H1") as HTMLElement;
    expect(byTestId(node(), "house-off-mark")?.textContent).toBe("0");
    expect(node().querySelector("polygon")!.getAttribute("stroke")).toBe("#B0B0B0");
    rerender(<CanvasView {...props(p, { selectedPath: ["T", "H1"], selectedPaths: [["T", "H1"]] })} />);
    expect(node().querySelector("polygon")!.getAttribute("stroke")).toBe("#C2338B");
  });

  it("shows probabilities only with a result, the pills of one row at one height", () => {
    const p = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1", "basic", { label: "短" }), leaf("X2", "basic", { label: "一二三四五六七八九十一二" })]);
    const { container, rerender } = render(<CanvasView {...props(p, { showNodeProbs: true })} />);
    expect(container.querySelector('[data-testid^="nodeprob-annot-"]')).toBeNull();
    const yBefore = byTestId(container, "node-T/X1")!.querySelector("circle")!.getAttribute("cy");

    rerender(<CanvasView {...props(p, { showNodeProbs: true, result: result({ T: 0.5, X1: 0.000345, X2: 0.25 }) })} />);
    const pill = (id: string) => byTestId(container, "nodeprob-annot-" + id)!;
    expect(pill("X1").textContent).toContain("3.45×10⁻⁴");
    expect(pill("X1").querySelector("title")!.textContent).toBe("精确概率 3.45×10⁻⁴");
    const rectY = (id: string) => pill(id).querySelector("rect")!.getAttribute("y");
    expect(rectY("X1")).toBe(rectY("X2"));
    expect(pill("T").querySelector("path")).not.toBeNull(); // the gate's tab
    // Annotations shown: the leaves' row does not move in the standard layout.
    expect(byTestId(container, "node-T/X1")!.querySelector("circle")!.getAttribute("cy")).toBe(yBefore);
  });

  it("marks spare roles, order badges and empty gates", () => {
    const p = projectOf([gate("T", "spare", ["X1", "X2", "M1"]), leaf("X1"), leaf("X2"), gate("M1", "or", [])]);
    const { container } = render(<CanvasView {...props(p)} />);
    const roles = allByTestId(container, "spare-role").map((e) => e.textContent);
    expect(roles).toEqual(["主件", "备件1", "备件2"]);
    expect(allByTestId(container, "order-badge").map((e) => e.textContent)).toEqual(["1", "2", "3"]);
    // The standby inputs are dashed.
    expect(byTestId(container, "node-T/X2")!.querySelector("circle")!.getAttribute("stroke-dasharray")).toBe("4 3");
    // M1 has no children: the warning rectangle.
    expect(byTestId(container, "node-T/M1")!.querySelector('rect[stroke="#D97E0F"]')).not.toBeNull();
  });

  it("draws transfer blocks with handles and marks, and floating FDEP trees", () => {
    const p = projectOf(
      [gate("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2", "X3"], { label: "模块" }), leaf("X1"), leaf("X2"), leaf("X3"), gate("F1", "fdep", ["X4", "X1"], { trigger: "X4" }), leaf("X4")],
      { breaks: { M1: { x: 400, y: 0, n: 1 } }, floatingRoots: { F1: { x: 0, y: 400 } } },
    );
    const { container } = render(<CanvasView {...props(p)} />);
    expect(byTestId(byTestId(container, "node-T/M1") as HTMLElement, "transfer-out")!.textContent).toBe("1");
    expect(byTestId(container, "block-handle-M1")!.textContent).toBe("1");
    expect(byTestId(container, "block-handle-F1")).not.toBeNull();
    expect(byTestId(container, "fdep-box-F1")).not.toBeNull();
    expect(byTestId(container, "node-F1/X4")).not.toBeNull();
    // The floating root has no dashed stub above it.
    expect(byTestId(container, "node-F1")!.querySelector('line[stroke-dasharray="5 4"]')).toBeNull();
  });

  it("a tree whose top is missing shows only the grid and the overlays", () => {
    const p = projectOf([gate("T", "or", [])]);
    const broken = { ...p, tree: { ...p.tree, topEventId: "GONE" } };
    const { container } = render(<CanvasView {...props(broken)} />);
    expect(container.querySelector('[data-testid^="node-"]')).toBeNull();
    expect(byTestId(container, "zoom-control")).not.toBeNull();
  });
});

describe("camera", () => {
  it("fits on the first real size and keeps wheel zoom within 20 % and 250 %", () => {
    vi.useFakeTimers();
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    const root = byTestId(container, "canvas-root") as HTMLElement;
    expect(cameraOf(container).k).toBeLessThanOrEqual(1.3);
    expect(cameraOf(container).k).toBeGreaterThan(0);
    for (let i = 0; i < 60; i++) fireEvent.wheel(root, { deltaY: -100, clientX: 300, clientY: 200 });
    rest();
    expect(cameraOf(container).k).toBe(2.5);
    expect(byTestId(container, "zoom-level")!.textContent).toBe("250%");
    for (let i = 0; i < 120; i++) fireEvent.wheel(root, { deltaY: 100, clientX: 300, clientY: 200 });
    rest();
    expect(cameraOf(container).k).toBe(0.2);
    expect(byTestId(container, "zoom-level")!.textContent).toBe("20%");
  });

  it("shows wheel steps as one transform of the drawing, drawn anew once the wheel rests", () => {
    vi.useFakeTimers();
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    const root = byTestId(container, "canvas-root") as HTMLElement;
    const svg = container.querySelector("svg")!;
    const drawn = cameraOf(container);
    expect(root.dataset.drawing).toBe("exact");
    for (let i = 0; i < 3; i++) fireEvent.wheel(root, { deltaY: 100, clientX: 300, clientY: 200 });
    // The drawing and its camera stay; the live zoom is shown by the transform and the control.
    expect(cameraOf(container)).toEqual(drawn);
    const s = 1 / 1.1 ** 3;
    const m = /^translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)$/.exec(svg.style.transform)!;
    expect(Number(m[3])).toBeCloseTo(s, 9);
    // The world point under the pointer stays under it.
    expect(Number(m[1]) + s * 300).toBeCloseTo(300, 6);
    expect(Number(m[2]) + s * 200).toBeCloseTo(200, 6);
    expect(byTestId(container, "zoom-level")!.textContent).toBe(`${Math.round(drawn.k * s * 100)}%`);
    expect(root.dataset.drawing).toBe("live");
    act(() => void vi.advanceTimersByTime(SETTLE_MS - 1));
    expect(cameraOf(container)).toEqual(drawn);
    act(() => void vi.advanceTimersByTime(1));
    expect(cameraOf(container).k).toBeCloseTo(drawn.k * s, 9);
    expect(svg.style.transform).toBe("");
    expect(root.dataset.drawing).toBe("exact");
  });

  it("shows a pan's steps as one transform of the drawing, drawn anew when the pan ends or rests", () => {
    vi.useFakeTimers();
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    const svg = container.querySelector("svg")!;
    const drawn = cameraOf(container);
    const moved = (dx: number, dy: number) => ({ tx: drawn.tx + dx, ty: drawn.ty + dy, k: drawn.k });
    fireEvent.pointerDown(svg, { button: 0, clientX: 100, clientY: 100 });
    for (let i = 1; i <= 3; i++) fireEvent.pointerMove(window, { clientX: 100 + 10 * i, clientY: 100 - 5 * i });
    expect(cameraOf(container)).toEqual(drawn);
    expect(svg.style.transform).toBe("translate(30px, -15px) scale(1)");
    // Resting without a release: drawn anew after the rest.
    act(() => void vi.advanceTimersByTime(SETTLE_MS - 1));
    expect(cameraOf(container)).toEqual(drawn);
    act(() => void vi.advanceTimersByTime(1));
    expect(cameraOf(container)).toEqual(moved(30, -15));
    expect(svg.style.transform).toBe("");
    // Moving on, then releasing: drawn anew at once.
    fireEvent.pointerMove(window, { clientX: 140, clientY: 85 });
    expect(svg.style.transform).toBe("translate(10px, 0px) scale(1)");
    fireEvent.pointerUp(window);
    expect(cameraOf(container)).toEqual(moved(40, -15));
    expect(svg.style.transform).toBe("");
  });

  it("draws only the nodes near the view, and leaves tiny texts and shadows out far away", () => {
    const kids = Array.from({ length: 80 }, (_, i) => "X" + (i + 1));
    const p = projectOf([gate("T", "or", kids), ...kids.map((k) => leaf(k, "basic", { label: "事件" + k }))]);
    const { container } = render(<CanvasView {...props(p)} />);
    const root = byTestId(container, "canvas-root") as HTMLElement;
    const svg = container.querySelector("svg")!;
    // Fitted: 80 leaves 100 apart fit at about 12 %: every node drawn, texts and shadows left out.
    expect(container.querySelectorAll('[data-testid^="node-"]')).toHaveLength(81);
    expect(svg.getAttribute("class")).toBe("tovra-lod-notext tovra-lod-noshadow tovra-lod-nogrid");
    // Zoomed in at the left edge: the far right leaves are not drawn.
    vi.useFakeTimers();
    for (let i = 0; i < 40; i++) fireEvent.wheel(root, { deltaY: -100, clientX: 0, clientY: 350 });
    rest();
    expect(cameraOf(container).k).toBe(2.5);
    expect(svg.getAttribute("class")).toBeNull();
    expect(byTestId(container, "node-T/X1")).not.toBeNull();
    expect(byTestId(container, "node-T/X80")).toBeNull();
    fireEvent.click(byTestId(container, "zoom-fit")!);
    expect(byTestId(container, "node-T/X80")).not.toBeNull();
  });

  it("the zoom buttons step by 1.2 and the fit button fits again", () => {
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    const fitted = cameraOf(container);
    fireEvent.click(byTestId(container, "zoom-in")!);
    expect(cameraOf(container).k).toBeCloseTo(fitted.k * 1.2, 9);
    fireEvent.click(byTestId(container, "zoom-out")!);
    fireEvent.click(byTestId(container, "zoom-out")!);
    expect(cameraOf(container).k).toBeCloseTo(fitted.k / 1.2, 9);
    fireEvent.click(byTestId(container, "zoom-fit")!);
    expect(cameraOf(container)).toEqual(fitted);
  });

  it("panning while the assistant edits this document frees the camera", () => {
    const setAiCameraFree = vi.fn();
    const { container } = render(<CanvasView {...props(sharedTree, { streaming: true, setAiCameraFree })} />);
    const before = cameraOf(container);
    const svg = container.querySelector("svg")!;
    fireEvent.pointerDown(svg, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 130, clientY: 90 });
    fireEvent.pointerUp(window);
    const after = cameraOf(container);
    expect(after.tx - before.tx).toBeCloseTo(30, 9);
    expect(after.ty - before.ty).toBeCloseTo(-10, 9);
    expect(setAiCameraFree).toHaveBeenCalledWith(true);
  });

  it("shows the follow button while the assistant runs and the camera is free; pressing it focuses again", () => {
    const setAiCameraFree = vi.fn();
    const requestFocusNode = vi.fn();
    const focusRequest = { nodeId: "X1", seq: 3, select: true, gentle: true };
    const { container } = render(
      <CanvasView {...props(sharedTree, { streaming: true, aiCameraFree: true, focusRequest, setAiCameraFree, requestFocusNode })} />,
    );
    fireEvent.click(byTestId(container, "follow-ai")!);
    expect(setAiCameraFree).toHaveBeenCalledWith(false);
    expect(requestFocusNode).toHaveBeenCalledWith("X1", { select: false });
  });

  it("answers focus requests newer than the canvas: centres at 100 % or more and selects", async () => {
    vi.useFakeTimers();
    const selectPath = vi.fn();
    const old = { nodeId: "X1", seq: 4, select: true, gentle: false };
    const { container, rerender } = render(<CanvasView {...props(sharedTree, { focusRequest: old, selectPath })} />);
    await act(async () => vi.advanceTimersByTime(400));
    expect(selectPath).not.toHaveBeenCalled(); // made before the canvas: not replayed

    rerender(<CanvasView {...props(sharedTree, { focusRequest: { ...old, seq: 5 }, selectPath })} />);
    await act(async () => vi.advanceTimersByTime(400));
    expect(selectPath).toHaveBeenCalledWith(["T", "M1", "X1"]);
    const cam = cameraOf(container);
    expect(cam.k).toBe(1.3); // the fit zoom of this small tree, kept since it is above 100 %
    const circle = byTestId(container, "node-T/M1/X1")!.querySelector("circle")!;
    const x = Number(circle.getAttribute("cx"));
    const y = Number(circle.getAttribute("cy"));
    expect(x * cam.k + cam.tx).toBeCloseTo(W / 2, 6);
    expect(y * cam.k + cam.ty).toBeCloseTo(H / 2, 6);

    // A request for an id that is not drawn does nothing.
    rerender(<CanvasView {...props(sharedTree, { focusRequest: { nodeId: "NOPE", seq: 6, select: true, gentle: false }, selectPath })} />);
    await act(async () => vi.advanceTimersByTime(400));
    expect(selectPath).toHaveBeenCalledTimes(1);
    expect(cameraOf(container)).toEqual(cam);
  });

  it("a gentle focus for a node inside the margins leaves the camera unchanged", async () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<CanvasView {...props(sharedTree)} />);
    const before = cameraOf(container);
    rerender(<CanvasView {...props(sharedTree, { focusRequest: { nodeId: "T", seq: 1, select: false, gentle: true } })} />);
    await act(async () => vi.advanceTimersByTime(400));
    expect(cameraOf(container)).toEqual(before);
  });
});

describe("hover, flashes, entrance and candidates", () => {
  it("shows the full label 500 ms after entering a node and hides it on a press", async () => {
    vi.useFakeTimers();
    const long = "一个名字非常非常长的基本事件，画布上只显示两行";
    const p = projectOf([gate("T", "or", ["X1"]), leaf("X1", "basic", { label: long })]);
    const { container } = render(<CanvasView {...props(p)} />);
    const node = byTestId(container, "node-T/X1")!;
    fireEvent.pointerEnter(node);
    await act(async () => vi.advanceTimersByTime(450));
    expect(byTestId(container, "event-label-tip")).toBeNull();
    await act(async () => vi.advanceTimersByTime(100));
    const tip = byTestId(container, "event-label-tip")!;
    expect(tip.textContent).toBe(long);
    expect(tip.getAttribute("role")).toBe("tooltip");
    fireEvent.pointerDown(byTestId(container, "canvas-root")!);
    expect(byTestId(container, "event-label-tip")).toBeNull();
  });

  it("hovering gives the node the hover glow, released 100 ms after leaving", async () => {
    vi.useFakeTimers();
    const { container } = render(<CanvasView {...props(sharedTree)} />);
    const shape = () => byTestId(container, "node-T/M1/X1")!.querySelector("circle")!;
    expect(shape().getAttribute("filter")).toBe("url(#nodeShadow)");
    fireEvent.pointerEnter(byTestId(container, "node-T/M1/X1")!);
    expect(shape().getAttribute("filter")).toBe("url(#nodeHoverGlow)");
    fireEvent.pointerLeave(byTestId(container, "node-T/M1/X1")!);
    await act(async () => vi.advanceTimersByTime(50));
    expect(shape().getAttribute("filter")).toBe("url(#nodeHoverGlow)");
    await act(async () => vi.advanceTimersByTime(60));
    expect(shape().getAttribute("filter")).toBe("url(#nodeShadow)");
  });

  it("flashes renamed nodes, rolls their id tags and clears the flash after 1.7 s", async () => {
    vi.useFakeTimers();
    const clearNodeFlash = vi.fn();
    const p = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
    const { container } = render(<CanvasView {...props(p, { nodeFlash: { map: { X5: "X2" }, key: 1 }, clearNodeFlash })} />);
    const node = byTestId(container, "node-T/X2")!;
    expect(node.getAttribute("class")).toContain("tovra-node-flash");
    expect(node.querySelector(".tovra-tag-out")!.textContent).toBe("X5");
    expect(node.querySelector(".tovra-tag-in")!.textContent).toBe("X2");
    expect(container.querySelectorAll(".tovra-node-glow")).toHaveLength(1);
    expect(byTestId(container, "node-T/X1")!.getAttribute("class")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1699));
    expect(clearNodeFlash).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(clearNodeFlash).toHaveBeenCalledTimes(1);
  });

  it("animates the entrance of new nodes only, never on the first drawing", () => {
    const p = projectOf([gate("T", "or", ["X1"]), leaf("X1")]);
    const { container, rerender } = render(<CanvasView {...props(p)} />);
    expect(container.querySelector(".tovra-enter")).toBeNull();
    const q = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
    rerender(<CanvasView {...props(q)} />);
    expect(byTestId(container, "node-T/X2")!.getAttribute("class")).toBe("tovra-enter");
    expect(byTestId(container, "node-T/X1")!.getAttribute("class")).toBeNull();
    expect(container.querySelectorAll(".tovra-enter-fade")).toHaveLength(1); // the edge into X2
  });
});

describe("the far drawing of a large tree", () => {
  const wheelOut = (svg: SVGSVGElement, times: number) => {
    for (let i = 0; i < times; i++) act(() => void svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY: 100, clientX: W / 2, clientY: H / 2 })));
  };

  const big = randomProject(600, 3);
  const places = deriveScene(big, canvasLayout({ project: big, displayMode: "full", nameInCircle: false, probsShown: false })).all.length;

  it("sketches the tree fitted, then draws outlines that carry each place's test id, and full nodes for the selected one", () => {
    const top = big.tree.topEventId;
    const first = big.tree.nodes[top].children![0];
    const { container } = render(<CanvasView {...canvasProps(big, { selectedPath: [top, first], selectedPaths: [[top, first]] })} />);
    // Fitted, the whole tree is a few pixels high: boxes in a path a run, the outlines of the top
    // three levels alone kept.
    expect(cameraOf(container).k).toBeLessThan(SKETCH_ZOOM);
    const kept = [...container.querySelectorAll('[data-testid="far-drawing"] [data-node-id]')].map((e) => e.getAttribute("data-testid")!.split("/").length);
    expect(kept.length).toBeGreaterThan(3);
    expect(Math.max(...kept)).toBe(3);
    const svg = container.querySelector("svg")!;
    // Zoomed in about the selected place, which stays in view.
    const place = deriveScene(big, canvasLayout({ project: big, displayMode: "full", nameInCircle: false, probsShown: false })).all.find((i) => i.path.join("/") === `${top}/${first}`)!;
    const fitted = cameraOf(container);
    const at = { clientX: place.x * fitted.k + fitted.tx, clientY: place.y * fitted.k + fitted.ty };
    while (cameraOf(container).k < SKETCH_ZOOM) {
      act(() => void svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY: -100, ...at })));
    }
    expect(container.querySelector('[data-testid="far-drawing"]')).not.toBeNull();
    const drawn = container.querySelectorAll('[data-testid="far-drawing"] [data-node-id]');
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThanOrEqual(places);
    for (const e of drawn) expect(e.getAttribute("data-testid")).toMatch(/^node-/);
    // The selected node is drawn in full over its outline; no other node is.
    const full = [...container.querySelectorAll('[data-testid^="node-"]:not([data-testid="far-drawing"] *)')].map((e) => e.getAttribute("data-node-id"));
    expect(full.length).toBeGreaterThan(0);
    expect(new Set(full)).toEqual(new Set([first]));
  });

  it("is left for full nodes once zoomed in, and a small tree is drawn in full at any zoom", () => {
    const { container, unmount } = render(<CanvasView {...canvasProps(big)} />);
    const svg = container.querySelector("svg")!;
    for (let i = 0; i < 40 && container.querySelector('[data-testid="far-drawing"]'); i++) {
      act(() => void svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY: -100, clientX: W / 2, clientY: H / 2 })));
    }
    expect(container.querySelector('[data-testid="far-drawing"]')).toBeNull();
    expect(container.querySelectorAll('[data-node-id] text').length).toBeGreaterThan(0);
    unmount();
    const small = randomProject(60, 3);
    const s = render(<CanvasView {...canvasProps(small)} />);
    wheelOut(s.container.querySelector("svg")!, 40);
    expect(s.container.querySelector('[data-testid="far-drawing"]')).toBeNull();
  });
});
