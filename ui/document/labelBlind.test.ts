import { describe, expect, it } from "vitest";
import { labelBlind } from "./labelBlind";
import { replaceNodes } from "./nodeMap";
import { setLeafProb, setNodeLabel } from "./properties";
import { gate, leaf, project } from "./testProjects";
import type { Project } from "./types";

const base = () => project([gate("T", "or", ["A", "B"]), leaf("A"), leaf("B")]);

/** A derivation that counts its runs and answers the ids of the leaves with a probability. */
function counted() {
  let runs = 0;
  const derive = labelBlind((p: Project) => {
    runs++;
    return Object.values(p.tree.nodes).filter((n) => n.prob !== undefined).map((n) => n.id);
  });
  return { derive, runs: () => runs };
}

describe("labelBlind", () => {
  it("answers again without deriving while edits change labels alone, chained and undone", () => {
    const { derive, runs } = counted();
    const p0 = base();
    const first = derive(p0);
    const p1 = setNodeLabel(p0, "A", "泵");
    const p2 = setNodeLabel(p1, "B", "阀");
    expect(derive(p1)).toBe(first);
    expect(derive(p2)).toBe(first);
    // Back to the map an edit was made from, as undo does.
    expect(derive(p1)).toBe(first);
    expect(runs()).toBe(1);
  });

  it.each<[string, (p: Project) => Project]>([
    ["a field other than the label", (p) => setLeafProb(p, "A", 0.1)],
    ["a field of the project", (p) => ({ ...p, taskTime: 5 })],
    ["the top event", (p) => ({ ...p, tree: { ...p.tree, topEventId: "A" } })],
    ["a node map not made from the last one", (p) => project([...Object.values(p.tree.nodes)])],
    ["a label and another field in one record", (p) => replaceNodes(p, [{ ...p.tree.nodes.A, label: "x", prob: 0.2 }])],
  ])("derives again after a change of %s", (_what, change) => {
    const { derive, runs } = counted();
    const p0 = base();
    derive(p0);
    const p1 = change(p0);
    expect(derive(p1)).toEqual(Object.values(p1.tree.nodes).filter((n) => n.prob !== undefined).map((n) => n.id));
    expect(runs()).toBe(2);
  });
});
