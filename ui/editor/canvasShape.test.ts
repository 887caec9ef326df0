import { describe, expect, it } from "vitest";
import { addChildNode, applyNodeWidth, changeNodeId, deleteSubtree, replacedIds, setLeafProb, setNodeGate, setNodeLabel, type Project } from "../document";
import { deriveScene } from "./canvasScene";
import { sameShapes, shapedLayout, type ShapedLayout } from "./canvasShape";
import { gate, leaf, projectOf } from "../picture/testFixtures";

// T ─ M1 ─ X1, X2 ; T ─ X3
const base = projectOf([gate("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), leaf("X1", "basic", { label: "泵" }), leaf("X2", "basic", { label: "阀" }), leaf("X3")]);

const shaped = (project: Project, prev: ShapedLayout | null = null) => shapedLayout(prev, { project, displayMode: "full", nameInCircle: false, probsShown: false });

describe("the layout kept while an edit changes no shape", () => {
  // Edit, layout kept, node shapes the same.
  const EDITS: [string, (p: Project) => Project, boolean, boolean][] = [
    ["a name", (p) => setNodeLabel(p, "X1", "新名称"), true, true],
    ["a probability", (p) => setLeafProb(p, "X2", 0.5), true, true],
    ["a new child", (p) => addChildNode(p, "M1", "basic"), false, false],
    ["a subtree deleted", (p) => deleteSubtree(p, "M1"), false, false],
    ["an id changed", (p) => changeNodeId(p, "X1", "X9"), false, false],
    ["a gate type", (p) => setNodeGate(p, "M1", { type: "vote", k: 1 }), false, false],
    ["a box width", (p) => applyNodeWidth(p, "M1", 180), false, false],
    ["a break", (p) => ({ ...p, breaks: { M1: { x: 400, y: 0, n: 1 } } }), false, true],
    ["the layout mode", (p) => ({ ...p, layoutMode: "compact" }), false, true],
  ];
  it.each(EDITS)("after %s: kept %s", (_, edit, kept, shapes) => {
    const first = shaped(base);
    const edited = edit(base);
    const next = shaped(edited, first);
    expect(next.layout === first.layout).toBe(kept);
    // The node map of the shapes stays the one the layout was made from while it is kept.
    expect(next.nodes).toBe(kept ? base.tree.nodes : edited.tree.nodes);
    expect(sameShapes(base.tree.nodes, edit(base).tree.nodes)).toBe(shapes);
  });

  it("keeps the layout over a run of names typed and their undo, and lays out again after a change of shape", () => {
    const first = shaped(base);
    let p = base;
    let at = first;
    const steps: Project[] = [];
    for (const name of ["a", "ab", "abc"]) {
      p = setNodeLabel(p, "X1", name);
      steps.push(p);
      at = shaped(p, at);
      expect(at.layout).toBe(first.layout);
    }
    at = shaped(steps[1], at);
    expect(at.layout).toBe(first.layout);
    const grown = addChildNode(p, "M1", "basic");
    const after = shaped(grown, at);
    expect(after.layout).not.toBe(first.layout);
    expect(after.layout.main.instances).toHaveLength(first.layout.main.instances.length + 1);
  });

  it("the same layout gives the same scene unless a label's line count changes a row", () => {
    const first = shaped(base);
    const scene = deriveScene(base, first.layout);
    const renamed = setNodeLabel(base, "X1", "甲");
    expect(deriveScene(renamed, first.layout, scene, base.tree.nodes)).toBe(scene);
    // A name of two lines deepens its row: the trees are measured again.
    const long = setNodeLabel(base, "X1", "一个很长很长很长很长的基本事件名称");
    const deeper = deriveScene(long, first.layout, scene, base.tree.nodes);
    expect(deeper).not.toBe(scene);
    expect(Math.max(...deeper.trees[0].rowDepth.values())).toBe(2);
    expect(deeper.all).toBe(scene.all);
  });
});

describe("the records an edit replaced", () => {
  it("answers the replaced ids between a map and the one made from it, either way round", () => {
    const renamed = setNodeLabel(base, "X1", "x");
    expect(replacedIds(base.tree.nodes, renamed.tree.nodes)).toEqual(["X1"]);
    expect(replacedIds(renamed.tree.nodes, base.tree.nodes)).toEqual(["X1"]);
    expect(replacedIds(base.tree.nodes, base.tree.nodes)).toEqual([]);
  });

  it("answers nothing for maps two edits apart or made otherwise", () => {
    const once = setNodeLabel(base, "X1", "x");
    const twice = setNodeLabel(once, "X2", "y");
    expect(replacedIds(base.tree.nodes, twice.tree.nodes)).toBeNull();
    expect(replacedIds(base.tree.nodes, addChildNode(base, "M1", "basic").tree.nodes)).toBeNull();
    // Two edits apart, the maps are compared whole.
    expect(sameShapes(base.tree.nodes, twice.tree.nodes)).toBe(true);
  });
});

describe("places kept from the previous layout", () => {
  // A free-layout tree with a floating FDEP tree: moving one place leaves every other place the
  // very object it was, so the canvas draws only what moved.
  const free = projectOf([gate("T", "or", ["G", "C"]), gate("G", "and", ["A", "B"]), leaf("A"), leaf("B"), leaf("C"), gate("F", "fdep", ["C"])], {
    layoutMode: "free",
    floatingRoots: { F: { x: 400, y: 0 } },
  });

  it("gives back the previous trees themselves when nothing moved", () => {
    const prev = shaped(free);
    // A new record of the stored positions: laid out again, to the same places.
    const again = shaped({ ...free, layout: { ...free.layout } }, prev);
    expect(again.layout).not.toBe(prev.layout);
    expect(again.layout.main).toBe(prev.layout.main);
    expect(again.layout.floatingFDEPs[0]).toBe(prev.layout.floatingFDEPs[0]);
  });

  it("keeps every place but the moved ones, which take their new position", () => {
    const prev = shaped(free);
    const a = prev.layout.main.instances.find((i) => i.nodeId === "A")!;
    const moved = { ...free, layout: { ...free.layout, "T/G/A": { x: a.x + 40, y: a.y + 20 } } };
    const kept = shaped(moved, prev).layout;
    for (const inst of kept.main.instances) {
      const before = prev.layout.main.instances.find((i) => i.path.join("/") === inst.path.join("/"))!;
      if (inst.nodeId === "A") expect([inst === before, inst.x, inst.y]).toEqual([false, a.x + 40, a.y + 20]);
      else expect(inst).toBe(before);
    }
    expect(kept.floatingFDEPs[0]).toBe(prev.layout.floatingFDEPs[0]);
    expect(kept).toEqual(shaped(moved).layout);
  });

  it("keeps the places a new child does not move, in the standard arrangement", () => {
    // T ─ M1 ─ X1, X2 ; T ─ X3: a child added under X3's neighbour M1 moves M1's row and X3, not X1.
    const prev = shaped(base);
    const grown = shaped(addChildNode(base, "M1", "basic"), prev).layout;
    const at = (l: typeof grown, key: string) => l.main.instances.find((i) => i.path.join("/") === key)!;
    expect(at(grown, "T/M1/X1")).toBe(at(prev.layout, "T/M1/X1"));
    expect(at(grown, "T/X3")).not.toBe(at(prev.layout, "T/X3"));
    expect(grown).toEqual(shaped(addChildNode(base, "M1", "basic")).layout);
  });
});
