// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NodePath, Project } from "../../document";
import { gate, leaf, projectOf } from "../../picture/testFixtures";
import { canvasProps, type CanvasTestProps } from "../canvasTestProps";
import { CanvasView } from "../CanvasView";

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ x: 0, y: 0, left: 0, top: 0, right: 1000, bottom: 700, width: 1000, height: 700, toJSON: () => ({}) } as DOMRect);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const tree = projectOf(
  [gate("T", "or", ["G1", "S1", "I1"]), gate("G1", "and", ["E1"]), gate("S1", "spare", ["E2"]), gate("I1", "inhibit", ["E3", "C1"]), leaf("E1"), leaf("E2"), leaf("E3"), leaf("C1", "conditional")],
  { breaks: { G1: { n: 1, x: 0, y: 0 } } } as Partial<Project>,
);

function open(path: string, extra: CanvasTestProps = {}, project: Project = tree) {
  const calls: string[] = [];
  const log = (name: string) => (...args: unknown[]) => void calls.push(`${name} ${args.map((a) => JSON.stringify(a)).join(" ")}`);
  const c = render(
    <CanvasView
      {...canvasProps(project, {
        selectPath: log("select"),
        addChild: (...a) => (log("addChild")(...a), "E9"),
        addGateChild: (...a) => (log("addGateChild")(...a), "G9"),
        requestFocusNode: log("focus"),
        toggleBreak: log("toggleBreak"),
        createFloatingFDEP: log("createFloatingFDEP"),
        createEmptyFloatingFDEP: log("createEmptyFloatingFDEP"),
        openLinkPicker: log("openLinkPicker"),
        requestAiExpansion: log("requestAiExpansion"),
        ...extra,
      })}
    />,
  ).container;
  const node = c.querySelector(`[data-testid="node-${path}"]`)!;
  fireEvent.contextMenu(node.firstElementChild ?? node, { clientX: 100, clientY: 120 });
  return { c, calls };
}

const rowIds = (c: HTMLElement) => Array.from(c.querySelectorAll('[data-testid="node-menu"] [data-testid]')).map((e) => e.getAttribute("data-testid"));
const row = (c: HTMLElement, id: string) => c.querySelector(`[data-testid="${id}"]`) as HTMLElement;

describe("the canvas's menus", () => {
  it("a secondary click on a gate selects it and lists every row of the gate menu; a row adds and focuses", () => {
    const { c, calls } = open("T");
    expect(rowIds(c)).toEqual(["menu-add-gate", "menu-row-basic", "menu-row-undeveloped", "menu-row-house", "menu-row-ref", "menu-row-ai-1", "menu-row-ai-full", "menu-row-footer"]);
    fireEvent.click(row(c, "menu-row-basic"));
    expect(calls).toEqual(['select ["T"]', 'addChild "T" "basic"', 'focus "E9" {}']);
    expect(row(c, "node-menu")).toBeNull();
  });

  it("an intermediate event's menu has the break row, reading the state of its break", () => {
    const { c, calls } = open("T/G1");
    expect(row(c, "menu-row-break").textContent).toBe("取消断开");
    fireEvent.click(row(c, "menu-row-break"));
    expect(calls.at(-1)).toBe('toggleBreak "G1"');
    cleanup();
    expect(open("T/I1").c.querySelector('[data-testid="menu-row-break"]')!.textContent).toBe("在此断开（转移）");
  });

  it("a SPARE gate's menu disables gates, houses and the assistant with the reason", () => {
    const { c, calls } = open("T/S1");
    for (const id of ["menu-add-gate", "menu-row-house", "menu-row-ai-1", "menu-row-ai-full"]) {
      expect(row(c, id).getAttribute("aria-disabled")).toBe("true");
      expect(row(c, id).title).toContain("SPARE");
    }
    fireEvent.click(row(c, "menu-row-house"));
    expect(calls).toEqual(['select ["T","S1"]']);
    expect(row(c, "menu-row-basic").getAttribute("aria-disabled")).toBeNull();
  });

  it("a full INHIBIT gate shows the note instead of the add rows", () => {
    const { c } = open("T/I1");
    expect(row(c, "node-menu").textContent).toContain("禁门只能有 1 个输入（已满）");
    expect(row(c, "menu-row-basic")).toBeNull();
  });

  it("the gate submenu adds a gate of the chosen type", () => {
    const { c, calls } = open("T");
    fireEvent.pointerEnter(row(c, "menu-add-gate"));
    expect(Array.from(c.querySelectorAll('[data-testid^="gate-choice-"]')).map((e) => e.lastChild?.textContent)).toEqual(["与门", "或门", "表决门", "禁门", "优先与门 PAND", "顺序门 SEQ", "备件门 SPARE"]);
    fireEvent.click(row(c, "gate-choice-vote"));
    expect(calls.slice(1)).toEqual(['addGateChild "T" {"type":"vote","k":2}', 'focus "G9" {}']);
  });

  it("an event's menu makes it the dependent of a new FDEP gate", () => {
    const { c, calls } = open("T/G1/E1");
    expect(rowIds(c)).toEqual(["menu-row-new-fdep"]);
    fireEvent.click(row(c, "menu-row-new-fdep"));
    expect(calls.at(-1)).toBe('createFloatingFDEP "E1"');
  });

  it("a floating FDEP root's menu lists the trigger and dependent rows", () => {
    const p = projectOf([gate("T", "or", ["E1"]), leaf("E1"), gate("F1", "fdep", [])], { floatingRoots: { F1: { x: 400, y: 0 } } } as Partial<Project>);
    const { c, calls } = open("F1", {}, p);
    expect(rowIds(c)).toEqual(["menu-row-trig-ref", "menu-row-trig-basic", "menu-row-trig-gate", "menu-row-dep-ref", "menu-row-del-fdep"]);
    fireEvent.click(row(c, "menu-row-trig-ref"));
    expect(calls.at(-1)).toBe('openLinkPicker "F1" "trigger"');
  });

  it("Escape and a press outside close the menu; a secondary click on empty canvas opens the canvas menu", () => {
    const { c, calls } = open("T");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(row(c, "node-menu")).toBeNull();
    fireEvent.contextMenu(c.querySelector("svg")!, { clientX: 300, clientY: 200 });
    expect(row(c, "canvas-menu")).not.toBeNull();
    fireEvent.click(row(c, "menu-row-new-empty-fdep"));
    expect(calls.at(-1)).toMatch(/^createEmptyFloatingFDEP -?[\d.]+ -?[\d.]+$/);
    fireEvent.contextMenu(c.querySelector("svg")!, { clientX: 300, clientY: 200 });
    fireEvent.pointerDown(c.querySelector("svg")!, { button: 0 });
    expect(row(c, "canvas-menu")).toBeNull();
  });

  it("the selected gate shows the add-child button, which opens its menu", () => {
    const selectedPath: NodePath = ["T"];
    const c = render(<CanvasView {...canvasProps(tree, { selectedPath, selectedPaths: [selectedPath] })} />).container;
    fireEvent.click(c.querySelector('[data-testid="add-child"]')!);
    expect(row(c, "node-menu")).not.toBeNull();
  });

  it("the add-child button leaves the gate's id tag readable", () => {
    const selectedPath: NodePath = ["T"];
    const c = render(<CanvasView {...canvasProps(tree, { selectedPath, selectedPaths: [selectedPath] })} />).container;
    const tag = c.querySelector('[data-testid="node-T"] text.tovra-mono')!;
    const circle = c.querySelector('[data-testid="add-child"] circle')!;
    const n = (el: Element, a: string) => Number(el.getAttribute(a));
    // The tag's box: 9.5-pixel type from its baseline up, the lowered digits a little below it.
    const tagBox = { left: n(tag, "x"), right: n(tag, "x") + 9.5 * 0.6 * 3, top: n(tag, "y") - 9.5 * 0.8, bottom: n(tag, "y") + 3 };
    const r = n(circle, "r");
    const button = { left: n(circle, "cx") - r, right: n(circle, "cx") + r, top: n(circle, "cy") - r, bottom: n(circle, "cy") + r };
    const overlap = button.left < tagBox.right && tagBox.left < button.right && button.top < tagBox.bottom && tagBox.top < button.bottom;
    expect(overlap).toBe(false);
  });

  it("the add-child button of a hovered gate stays while the pointer moves onto it", () => {
    vi.useFakeTimers();
    try {
      const c = render(<CanvasView {...canvasProps(tree)} />).container;
      const node = c.querySelector('[data-testid="node-T"]')!;
      act(() => void fireEvent.pointerEnter(node));
      expect(c.querySelector('[data-testid="add-child"]')).not.toBeNull();
      act(() => void fireEvent.pointerLeave(node));
      act(() => void fireEvent.pointerEnter(c.querySelector('[data-testid="add-child"]')!));
      act(() => void vi.advanceTimersByTime(500));
      expect(c.querySelector('[data-testid="add-child"]')).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
