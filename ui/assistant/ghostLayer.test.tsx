// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../document";
import { canvasProps } from "../editor/canvasTestProps";
import { CanvasView } from "../editor/CanvasView";
import { gate, leaf, projectOf } from "../picture/testFixtures";
import { useCanvasProposal } from "./ghostLayer";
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

describe("the assistant's proposal on the canvas", () => {
  it("draws ready candidates of this document as ghosts with their states and numbers, and ignores other documents", () => {
    const p = projectOf([gate("T", "or", ["D1"], { label: "系统" }), leaf("D1", "undeveloped", { label: "电源故障" })]);
    const session: ProposalSession = {
      docId: "doc1",
      targetId: "D1",
      status: "ready",
      batch: 1,
      candidates: [
        { id: "g1", label: "电网失电", batch: 1 },
        { id: "g2", label: "电池耗尽", batch: 1 },
        { id: "g3", label: "开关卡死", batch: 1 },
      ],
      dropped: ["g2"],
      locked: ["g3"],
    };
    const { container } = show(p, session);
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
});
