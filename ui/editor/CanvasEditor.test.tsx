// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addChild, newTab, selectPath, switchTab, useDocumentStore } from "../store";
import { ActiveCanvas } from "./CanvasEditor";
import { useUiStore } from "./uiStore";

const initialDocs = useDocumentStore.getState();
const initialUi = useUiStore.getState();

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    x: 0, y: 0, left: 0, top: 0, right: 800, bottom: 600, width: 800, height: 600, toJSON: () => ({}),
  } as DOMRect);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  useDocumentStore.setState(initialDocs, true);
  useUiStore.setState(initialUi, true);
});

const byTestId = (c: HTMLElement, id: string) => c.querySelector(`[data-testid="${id}"]`);

describe("the canvas of the active document", () => {
  it("draws a new project's tree and follows edits and selection in the store", () => {
    act(() => {
      newTab();
    });
    const { container } = render(<ActiveCanvas />);
    expect(byTestId(container, "node-T")!.getAttribute("data-node-id")).toBe("T");
    expect(byTestId(container, "node-T")!.textContent).toContain("顶事件");

    let id: string | null = null;
    act(() => {
      id = addChild("T", "basic");
    });
    expect(id).toBe("X1");
    expect(byTestId(container, "node-T/X1")).not.toBeNull();

    act(() => selectPath(["T", "X1"]));
    expect(byTestId(container, "node-T/X1")!.querySelector("circle")!.getAttribute("stroke")).toBe("#C2338B");
  });

  it("starts a fresh canvas for another tab, which does not replay an earlier focus request", async () => {
    vi.useFakeTimers();
    let first = "";
    act(() => {
      first = newTab();
      addChild("T", "basic");
      useUiStore.getState().requestFocusNode("X1");
    });
    const { container } = render(<ActiveCanvas />);
    await act(async () => vi.advanceTimersByTime(400));
    // The request came before the canvas existed: nothing selected.
    expect(useDocumentStore.getState().docs[first].selectedPath).toBeNull();

    act(() => useUiStore.getState().requestFocusNode("X1"));
    await act(async () => vi.advanceTimersByTime(400));
    expect(useDocumentStore.getState().docs[first].selectedPath).toEqual(["T", "X1"]);

    let second = "";
    act(() => {
      second = newTab();
    });
    expect(byTestId(container, "node-T/X1")).toBeNull();
    await act(async () => vi.advanceTimersByTime(400));
    expect(useDocumentStore.getState().docs[second].selectedPath).toBeNull();
    act(() => switchTab(first));
    expect(byTestId(container, "node-T/X1")).not.toBeNull();
  });
});
