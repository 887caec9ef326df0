// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addChild, closeTab, newFromTemplate, newTab, openDocTab, selectPath, switchTab, useDocumentStore } from "../store";
import { ActiveCanvas } from "./CanvasEditor";
import { useUiStore } from "../store/uiStore";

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

  it("fits each tab's own tree on its canvas's first real size, also when it opens over another canvas", () => {
    // The container has no size until the window lays it out.
    let size = { width: 0, height: 0 };
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(
      () => ({ x: 0, y: 0, left: 0, top: 0, right: size.width, bottom: size.height, ...size, toJSON: () => ({}) }) as DOMRect,
    );
    const camera = (c: HTMLElement) => byTestId(c, "canvas-camera")!.getAttribute("transform");
    // The fit button gives the fitted camera; fitting a fitted view changes nothing.
    const isFitted = (c: HTMLElement) => {
      const before = camera(c);
      fireEvent.click(byTestId(c, "zoom-fit")!);
      return camera(c) === before;
    };

    let first = "";
    act(() => {
      first = newTab();
    });
    const { container } = render(<ActiveCanvas />);
    expect(camera(container)).toBe("translate(0 0) scale(1)");
    size = { width: 900, height: 640 };
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(camera(container)).not.toBe("translate(0 0) scale(1)");
    expect(isFitted(container)).toBe(true);
    const small = camera(container);
    // Moved away from the fit, so a reused camera would show.
    fireEvent.click(byTestId(container, "zoom-in")!);

    // A larger tree opened in a new tab (the old one closed, as a reopen does) gets its own fit.
    let poison = "";
    act(() => {
      poison = newFromTemplate("poison");
    });
    const project = useDocumentStore.getState().docs[poison].project;
    act(() => {
      closeTab(poison);
      switchTab(first);
    });
    act(() => {
      openDocTab(project, "/tmp/a.tov");
    });
    expect(byTestId(container, "node-T")).not.toBeNull();
    expect(camera(container)).not.toBe(small);
    expect(isFitted(container)).toBe(true);
  });
});
