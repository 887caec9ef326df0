// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../document";
import { canvasProps } from "../editor/canvasTestProps";
import { CanvasView } from "../editor/CanvasView";
import { gate, leaf, projectOf } from "../picture/testFixtures";
import { useCanvasProposal } from "./ghostLayer";
import { bump, cometOutline, cometParams } from "./proposal/ThinkingComet";
import { useProposalStore, type ProposalSession } from "./proposalStore";

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    x: 0, y: 0, left: 0, top: 0, right: 1000, bottom: 700, width: 1000, height: 700, toJSON: () => ({}),
  } as DOMRect);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useProposalStore.setState({ session: null });
});

const byTestId = (c: HTMLElement, id: string) => c.querySelector(`[data-testid="${id}"]`);

/** The canvas of document "doc1" with the assistant's proposal of the program's session. */
function Canvas({ project }: { project: Project }) {
  const proposal = useCanvasProposal("doc1");
  return <CanvasView {...canvasProps(project, { proposal })} />;
}

function show(project: Project, session: ProposalSession | null) {
  useProposalStore.setState({ session });
  return render(<Canvas project={project} />);
}

const setSession = (session: ProposalSession | null) => act(() => useProposalStore.setState({ session }));

// T(or) ─ M1(and) ─ X1, X2 ; T ─ X2 (shared).
const sharedTree = projectOf([gate("T", "or", ["M1", "X2"], { label: "系统失效" }), gate("M1", "and", ["X1", "X2"], { label: "子系统" }), leaf("X1", "basic", { label: "泵" }), leaf("X2", "basic", { label: "阀门" })]);

const ready = (extra: Partial<ProposalSession> = {}): ProposalSession => ({
  docId: "doc1",
  targetId: "D1",
  status: "ready",
  batch: 1,
  candidates: [
    { id: "g1", label: "电网失电", batch: 1 },
    { id: "g2", label: "电池耗尽", batch: 1 },
    { id: "g3", label: "开关卡死", batch: 1 },
  ],
  dropped: [],
  locked: [],
  ...extra,
});
const undevTree = projectOf([gate("T", "or", ["D1"], { label: "系统" }), leaf("D1", "undeveloped", { label: "电源故障" })]);

describe("the assistant's proposal on the canvas", () => {
  it("draws ready candidates of this document as ghosts with their states and numbers, and ignores other documents", () => {
    const session = ready({ dropped: ["g2"], locked: ["g3"] });
    const { container } = show(undevTree, session);
    const ghost = (g: string) => byTestId(container, "node-T/D1/__ghost:" + g)!;
    expect(ghost("g1").getAttribute("data-ghost")).toBe("passed");
    expect(ghost("g2").getAttribute("data-ghost")).toBe("dropped");
    expect(ghost("g3").getAttribute("data-ghost")).toBe("locked");
    expect(ghost("g2").getAttribute("opacity")).toBe("0.22");
    // No id tags on ghosts.
    expect(ghost("g1").textContent).not.toContain("__ghost");
    const numbers = byTestId(container, "ghost-layer")!.querySelectorAll("text");
    expect(Array.from(numbers).map((t) => [t.textContent, t.getAttribute("opacity")])).toEqual([
      ["1", "0.85"],
      ["2", "0.4"],
      ["3", "0.85"],
    ]);
    setSession({ ...session, docId: "other" });
    expect(container.querySelector("[data-ghost]")).toBeNull();
    expect(byTestId(container, "ghost-layer")).toBeNull();
  });

  it("marks the target of a thinking session of this document with the comet's orbit", () => {
    const thinking = (docId: string, targetId: string): ProposalSession => ({ docId, targetId, status: "thinking", batch: 0, candidates: [], dropped: [], locked: [] });
    const { container } = show(sharedTree, thinking("doc1", "M1"));
    expect(byTestId(container, "ghost-comet")).not.toBeNull();
    expect(byTestId(container, "comet-track")!.getAttribute("d")).toMatch(/^M/);
    setSession(thinking("other", "M1"));
    expect(byTestId(container, "ghost-comet")).toBeNull();
    setSession(thinking("doc1", "NOPE"));
    expect(byTestId(container, "ghost-comet")).toBeNull();
  });

  const session = () => useProposalStore.getState().session!;

  it("shows the chips of the hovered candidate, and they keep, drop and take back", () => {
    const { container } = show(undevTree, ready());
    expect(byTestId(container, "ghost-lock-g1")).toBeNull();
    fireEvent.pointerEnter(byTestId(container, "node-T/D1/__ghost:g1")!);
    expect(byTestId(container, "ghost-lock-g1")!.querySelector("title")!.textContent).toBe("就要这条");
    expect(byTestId(container, "ghost-lock-g2")).toBeNull();
    fireEvent.click(byTestId(container, "ghost-lock-g1")!);
    expect(session().locked).toEqual(["g1"]);
    expect(byTestId(container, "ghost-unlock-g1")).not.toBeNull();
    fireEvent.click(byTestId(container, "ghost-unlock-g1")!);
    expect(session().locked).toEqual([]);
    // The strip under a candidate keeps its chips once the pointer leaves the node.
    fireEvent.pointerEnter(byTestId(container, "ghost-bridge-g2")!);
    fireEvent.click(byTestId(container, "ghost-drop-g2")!);
    expect(session().dropped).toEqual(["g2"]);
    fireEvent.click(byTestId(container, "ghost-restore-g2")!);
    expect(session().dropped).toEqual([]);
  });

  it("places the bar under the candidates with counts that follow the picking", () => {
    const { container } = show(undevTree, ready({ rename: "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十" }));
    const bar = () => byTestId(container, "ghost-bar") as HTMLElement;
    const accept = () => byTestId(container, "ghost-accept") as HTMLButtonElement;
    expect(accept().textContent).toBe("采纳全部 3 个");
    expect(byTestId(container, "ghost-rename-note")!.textContent).toBe("采纳后把「一二三四五六七八九十一二三四五六七八九十一二…」用作该节点的名称");
    expect(bar().textContent).toContain("数字 只要这条 · ⇧+数字 不要 · ⏎ 全部采纳 · Esc 取消");
    setSession(ready({ locked: ["g1", "g3"] }));
    expect(accept().textContent).toBe("采纳选中 2 个");
    expect(bar().textContent).toContain("数字 加选");
    setSession(ready({ locked: ["g1", "g2", "g3"] }));
    expect(byTestId(container, "ghost-refill")).toBeNull();
    fireEvent.click(byTestId(container, "ghost-drop-all")!);
    expect(session().dropped).toEqual(["g1", "g2", "g3"]);
    expect(accept().disabled).toBe(true);
    expect((byTestId(container, "ghost-drop-all") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(byTestId(container, "ghost-cancel")!);
    expect(useProposalStore.getState().session).toBeNull();
    expect(byTestId(container, "ghost-bar")).toBeNull();
  });

  it("draws the comet's three tapered layers around the thinking target", () => {
    const { container } = show(sharedTree, { docId: "doc1", targetId: "M1", status: "thinking", batch: 0, candidates: [], dropped: [], locked: [] });
    expect(byTestId(container, "ghost-comet")!.querySelectorAll(".tovra-comet")).toHaveLength(3);
    expect(byTestId(container, "ghost-comet")!.querySelectorAll(".tovra-comet-static")).toHaveLength(1);
  });
});

describe("the comet's outline", () => {
  it("tapers to nothing at both ends and is widest at k/(k+p)", () => {
    expect(bump(0)).toBe(0);
    expect(bump(1)).toBe(0);
    expect(bump(cometParams.k / (cometParams.k + cometParams.p))).toBeCloseTo(1, 12);
  });

  it("follows the path behind the head and closes", () => {
    // A horizontal line of length 100: the head at 50, a tail of 14 reaches back to 36.
    const d = cometOutline((t) => ({ x: t, y: 0 }), 100, 50, 14, 1);
    const points = d.replace(/^M /, "").replace(/ Z$/, "").split(" L ");
    expect(points).toHaveLength(2 * (cometParams.samples + 1));
    expect(points[0]).toBe("50.00,0.00");
    expect(points[cometParams.samples]).toBe("36.00,0.00");
    const ys = points.map((p) => Number(p.split(",")[1]));
    expect(Math.max(...ys)).toBeCloseTo(cometParams.halfW, 1);
    expect(Math.min(...ys)).toBeCloseTo(-cometParams.halfW, 1);
  });
});
