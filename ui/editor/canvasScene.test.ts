import { describe, expect, it } from "vitest";
import type { AnalyzeResult } from "../analysis";
import { analyzeResult } from "../analysis/testResults";
import { canvasLayout, cometOrbit, deriveScene, entranceDelays, firstFocusInstance, newNodeIds, probabilityMap, proposalBarAnchor, type Scene } from "./canvasScene";
import { nodeOutlinePath } from "../picture/nodeGeometry";
import type { LayoutInstance } from "../picture/layout";
import { gate, leaf, mixedRandomProject, projectOf } from "../picture/testFixtures";
import { addChildNode, deleteSubtree, setNodeGate, type Project } from "../document";
import { shapedLayout } from "./canvasShape";

function sceneOf(p: ReturnType<typeof projectOf>, opts: { nameInCircle?: boolean; probsShown?: boolean; displayMode?: "full" | "transfer" } = {}) {
  const layout = canvasLayout({ project: p, displayMode: opts.displayMode ?? "full", nameInCircle: opts.nameInCircle ?? false, probsShown: opts.probsShown ?? false });
  return deriveScene(p, layout);
}

/** The scene with its maps and sets as plain ones, to compare contents whatever holds them. */
function plain(scene: Scene) {
  return {
    ...scene,
    trees: scene.trees.map((t) => ({ ...t, byPath: new Map(t.byPath), rowDepth: new Map(t.rowDepth) })),
    placeCount: new Map(scene.placeCount),
    spareRoles: new Map(scene.spareRoles),
    drawnIds: new Set(scene.drawnIds),
  };
}

function result(probs: Record<string, number>): AnalyzeResult {
  return analyzeResult({ node_probabilities: Object.entries(probs).map(([node_id, prob]) => ({ node_id, prob })) });
}

// T ─ M1 ─ X1, X2 ; T ─ M2 ─ X2 (X2 shared); M2 broken out as block 1.
const shared = projectOf(
  [gate("T", "or", ["M1", "M2"]), gate("M1", "and", ["X1", "X2"]), gate("M2", "or", ["X2", "X3"]), leaf("X1"), leaf("X2"), leaf("X3")],
  { breaks: { M2: { x: 500, y: 0, n: 1 } } },
);

describe("scene", () => {
  it("keeps the trees, counts and roles that a structural edit elsewhere left as they were", () => {
    const inputs = (project: typeof shared) => ({ project, displayMode: "full" as const, nameInCircle: false, probsShown: false });
    const first = shapedLayout(null, inputs(shared));
    const scene = deriveScene(shared, first.layout);
    // A child of M1 (main tree only): block M2 is drawn as it was.
    const grown = addChildNode(shared, "M1", "basic");
    const next = deriveScene(grown, shapedLayout(first, inputs(grown)).layout, scene, shared.tree.nodes);
    expect(next.trees[0]).not.toBe(scene.trees[0]);
    expect(next.trees[1]).toBe(scene.trees[1]);
    expect(next.placeCount).not.toBe(scene.placeCount);
    expect(plain(next)).toEqual(plain(deriveScene(grown, canvasLayout(inputs(grown)))));
    // The gate type of M1 changes no count, role or drawn id.
    const voted = setNodeGate(grown, "M1", { type: "and" });
    const again = deriveScene(voted, shapedLayout(first, inputs(voted)).layout, next, grown.tree.nodes);
    expect([new Map(again.placeCount), new Map(again.spareRoles), new Set(again.drawnIds)]).toEqual([new Map(next.placeCount), new Map(next.spareRoles), new Set(next.drawnIds)]);
    expect(again.placeCount).toBe(next.placeCount);
    expect(again.drawnIds).toBe(next.drawnIds);
  });

  it("moves the place index, counts and drawn ids on by what each edit changed, as a full derivation gives them", () => {
    // Some events with names of two lines: rows of one and of two lines.
    const mixed = mixedRandomProject(400, 5);
    const base = { ...mixed, tree: { ...mixed.tree, nodes: Object.fromEntries(Object.entries(mixed.tree.nodes).map(([id, n], i) => [id, i % 7 === 3 && n.kind === "basic" ? { ...n, label: "冷却水泵出口止回阀内漏".repeat(2) } : n])) } };
    const gates = Object.values(base.tree.nodes).filter((n) => n.kind === "intermediate" && n.gate?.type !== "fdep");
    const [g1, g2, g3] = [gates[3].id, gates[gates.length - 2].id, gates[Math.floor(gates.length / 2)].id];
    const grown = addChildNode(addChildNode(base, g1, "basic"), g2, "intermediate");
    const cut = deleteSubtree(grown, g3);
    for (const displayMode of ["full", "transfer"] as const) {
      const inputs = (project: Project) => ({ project, displayMode, nameInCircle: false, probsShown: false });
      // Edits, undos back to a map drawn before, and a layout the canvas never drew (skipped).
      const steps: { p: Project; drawn: boolean }[] = [
        { p: grown, drawn: true },
        { p: cut, drawn: true },
        { p: grown, drawn: true },
        { p: base, drawn: true },
        { p: cut, drawn: false },
        { p: grown, drawn: true },
        { p: base, drawn: true },
      ];
      let shaped = shapedLayout(null, inputs(base));
      let scene = deriveScene(base, shaped.layout);
      let prevNodes = base.tree.nodes;
      for (const { p, drawn } of steps) {
        shaped = shapedLayout(shaped, inputs(p));
        if (!drawn) continue;
        const next = deriveScene(p, shaped.layout, scene, prevNodes);
        const full = deriveScene(p, canvasLayout(inputs(p)));
        expect(next.trees.map((t) => [t.key, [...t.byPath].sort(([a], [b]) => (a < b ? -1 : 1))])).toEqual(full.trees.map((t) => [t.key, [...t.byPath].sort(([a], [b]) => (a < b ? -1 : 1))]));
        expect([new Map(next.placeCount), new Set(next.drawnIds), next.all, new Map(next.spareRoles)]).toEqual([new Map(full.placeCount), new Set(full.drawnIds), full.all, new Map(full.spareRoles)]);
        expect(next.trees.map((t) => new Map(t.rowDepth))).toEqual(full.trees.map((t) => new Map(t.rowDepth)));
        // The ids that enter, known from the edit, are those a comparison of all ids finds.
        expect(newNodeIds(scene.drawnIds, next.drawnIds)).toEqual(new Set([...full.drawnIds].filter((id) => !scene.drawnIds.has(id))));
        scene = next;
        prevNodes = p.tree.nodes;
      }
    }
  });

  it.each([
    ["the only event of two lines leaves its row", (p: Project) => deleteSubtree(p, "X1")],
    ["an event of two lines joins a row of one line", (p: Project) => addChildNode(deleteSubtree(p, "X1"), "M2", "basic")],
  ])("measures the row depths after an edit as a full derivation does: %s", (_, edit) => {
    const long = "冷却水泵出口止回阀内漏".repeat(2);
    const p = projectOf([gate("T", "or", ["M1", "M2"]), gate("M1", "and", ["X1", "X2"]), gate("M2", "or", ["X3"]), leaf("X1", "basic", { label: long }), leaf("X2"), leaf("X3")]);
    const inputs = (project: Project) => ({ project, displayMode: "full" as const, nameInCircle: false, probsShown: false });
    const first = shapedLayout(null, inputs(p));
    let scene = deriveScene(p, first.layout);
    let shaped = first;
    let prev = p;
    for (const q of [edit(p), p]) {
      shaped = shapedLayout(shaped, inputs(q));
      scene = deriveScene(q, shaped.layout, scene, prev.tree.nodes);
      expect(new Map(scene.trees[0].rowDepth)).toEqual(new Map(sceneOf(q).trees[0].rowDepth));
      prev = q;
    }
  });

  it("counts places over the main tree and the blocks, not the transfer-out copies", () => {
    const s = sceneOf(shared);
    expect(s.trees.map((t) => t.key)).toEqual(["main", "block:M2"]);
    // X2 under M1 in the main tree and under M2 in its block.
    expect(s.placeCount.get("X2")).toBe(2);
    // M2: its transfer-out copy in the main tree does not count, its block root does.
    expect(s.placeCount.get("M2")).toBe(1);
    expect(s.placeCount.get("X1")).toBe(1);
    expect(s.drawnIds.has("M2")).toBe(true);
  });

  it("finds a focus target past the transfer-out copy, and none for an undrawn id", () => {
    const s = sceneOf(shared);
    const m2 = firstFocusInstance(s.all, "M2")!;
    expect(m2.xfer).toBeUndefined();
    expect(m2.x).toBeGreaterThanOrEqual(500); // in the block, in absolute coordinates
    expect(firstFocusInstance(s.all, "NOPE")).toBeUndefined();
  });

  it("a project whose top is missing has an empty main tree and default bounds", () => {
    const p = { ...projectOf([gate("T", "or", [])]), tree: { topEventId: "GONE", nodes: projectOf([gate("T", "or", [])]).tree.nodes } };
    const s = sceneOf(p);
    expect(s.all).toEqual([]);
    expect(s.bounds).toEqual({ x: -90, y: -50, w: 180, h: 100 });
  });

  it("keeps the label depth of each row from its basic and undeveloped events", () => {
    const p = projectOf([
      gate("T", "or", ["X1", "X2", "H1"]),
      leaf("X1", "basic", { label: "短" }),
      leaf("X2", "undeveloped", { label: "一个很长很长很长的事件名称" }),
      leaf("H1", "house", { label: "一个很长很长很长的屋形事件名称" }),
    ]);
    const s = sceneOf(p);
    const row = Math.round(s.all.find((i) => i.nodeId === "X1")!.y);
    expect(s.trees[0].rowDepth.get(row)).toBe(2);
    expect(s.trees[0].rowDepth.get(0)).toBeUndefined(); // the top's row has no events
  });

  it("gives spare roles from the first spare gate in node order", () => {
    const p = projectOf([gate("T", "spare", ["X1", "X2", "X3"]), gate("M1", "spare", ["X3", "X1"]), leaf("X1"), leaf("X2"), leaf("X3")]);
    const s = sceneOf(p);
    expect(s.spareRoles.get("X1")).toEqual({ role: "primary", index: 0 });
    expect(s.spareRoles.get("X3")).toEqual({ role: "standby", index: 2 });
  });

  it("the probability map takes the result's node probabilities, and is empty without a result", () => {
    expect(probabilityMap(null).size).toBe(0);
    expect(probabilityMap(result({ T: 0.5, X1: 0 })).get("X1")).toBe(0);
  });

  it("the second row of a double block drops further when probabilities are shown", () => {
    const kids = ["X1", "X2", "X3", "X4", "X5"];
    const p = projectOf([gate("T", "or", kids), ...kids.map((k) => leaf(k))], { layoutMode: "double" });
    const y = (shown: boolean) => canvasLayout({ project: p, displayMode: "full", nameInCircle: false, probsShown: shown }).main.instances.find((i) => i.nodeId === "X2")!.y;
    expect(y(true) - y(false)).toBe(29); // row extra 129 with labels, 100 without
  });
});

describe("entrance", () => {
  const inst = (id: string, x: number, y: number): LayoutInstance => ({ path: ["T", id], nodeId: id, x, y });

  it("the first drawing has no new ids; later drawings have those not drawn before", () => {
    expect(newNodeIds(null, new Set(["T", "X1"])).size).toBe(0);
    expect([...newNodeIds(new Set(["T"]), new Set(["T", "X1", "X2"]))]).toEqual(["X1", "X2"]);
  });

  it("delays run 60 ms per rank by y then x, at most 720 ms", () => {
    const all = [inst("B", 100, 120), inst("A", 0, 120), inst("C", 0, 0), ...Array.from({ length: 20 }, (_, i) => inst("Z" + i, i, 240))];
    const fresh = new Set(["A", "B", "C", ...Array.from({ length: 20 }, (_, i) => "Z" + i)]);
    const d = entranceDelays(all, fresh);
    expect(d.get("T/C")).toBe(0);
    expect(d.get("T/A")).toBe(60);
    expect(d.get("T/B")).toBe(120);
    expect(d.get("T/Z19")).toBe(720);
    expect(entranceDelays(all, new Set(["B"])).get("T/B")).toBe(0);
  });
});

describe("proposal placement", () => {
  const inst = (id: string, x: number, y: number): LayoutInstance => ({ path: ["T", id], nodeId: id, x, y });

  it("puts the bar under the drawn candidates, at their mean x", () => {
    const all = [inst("T", 0, 0), inst("g1", 0, 120), inst("g2", 100, 120), inst("g3", 200, 249)];
    expect(proposalBarAnchor(all, new Set(["g1", "g2", "g3"]), 28)).toEqual({ x: 100, y: 249 + 28 + 48 });
    expect(proposalBarAnchor(all, new Set(["gone"]), 28)).toBeNull();
  });

  it("runs the comet along the outline of the target's first drawn place", () => {
    const s = sceneOf(shared);
    const x2 = firstFocusInstance(s.all, "X2")!;
    expect(cometOrbit(shared, s.all, "X2")).toBe(nodeOutlinePath("basic", x2.x, x2.y, { radius: 28 }));
    expect(cometOrbit(shared, s.all, "NOPE")).toBeNull();
  });
});

