// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { randomProject } from "../picture/testFixtures";
import type { Box } from "./camera";
import { canvasLayout, deriveScene } from "./canvasScene";
import { sameTile, TreeEdges, TreeNodes, type DragSplit, type NodeLook } from "./canvasTree";
import { placeTiles } from "./placeChunks";
import { addChildNode, deleteSubtree, replaceNodes, type Project } from "../document";
import { shapedLayout } from "./canvasShape";

afterEach(cleanup);

// Every kind of gate but fdep (ordered ones draw badges) over 600 nodes, a tenth of them shared.
const big = randomProject(600, 3);
const scene = deriveScene(big, canvasLayout({ project: big, displayMode: "full", nameInCircle: false, probsShown: false }));
const tree = scene.trees[0];
const size = "standard" as const;

/** The drawn path pieces, one per "M". */
function pieces(el: Element): string[] {
  return [...el.querySelectorAll("path")].flatMap((p) => p.getAttribute("d")!.split(/(?=M)/));
}

/** The numbers of a piece as points. */
function points(piece: string): { x: number; y: number }[] {
  const out: { x: number; y: number }[] = [];
  let cmd = "";
  let x = 0;
  const tokens = piece.match(/[MLQHV]|-?[\d.]+(?:e-?\d+)?/g) ?? [];
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (/[MLQHV]/.test(t)) {
      cmd = t;
      continue;
    }
    if (cmd === "H") out.push({ x: (x = Number(t)), y: out[out.length - 1]?.y ?? 0 });
    else if (cmd === "V") out.push({ x, y: Number(t) });
    else {
      x = Number(t);
      out.push({ x, y: Number(tokens[++i]) });
    }
  }
  return out;
}

describe("edge runs", () => {
  it("draw the very pieces of the single path of the whole tree, and the same badges", () => {
    // A drag split of no moved place draws the static part the old way: one path.
    const one = render(<svg><TreeEdges tree={tree} nodes={big.tree.nodes} size={size} delays={new Map()} split={{ keys: new Set(), part: "static" }} /></svg>);
    const single = one.container.querySelectorAll("path");
    expect(single).toHaveLength(1);
    const whole = single[0].getAttribute("d")!;
    const runs = render(<svg><TreeEdges tree={tree} nodes={big.tree.nodes} size={size} delays={new Map()} /></svg>);
    const drawn = runs.container.querySelectorAll("g > path");
    expect(drawn.length).toBeGreaterThan(1);
    expect(pieces(runs.container).sort()).toEqual(whole.split(/(?=M)/).sort());
    expect(runs.container.querySelectorAll('[data-testid="order-badge"]').length).toBe(one.container.querySelectorAll('[data-testid="order-badge"]').length);
  });

  it.each([
    ["a child added", (p: Project, g: string) => addChildNode(p, g, "basic")],
    ["a subtree deleted", (p: Project, g: string) => deleteSubtree(p, g)],
  ])("after an edit (%s) draw what a fresh drawing draws, taking back the runs and pieces it left as they were", (_, edit) => {
    const inputs = (project: Project) => ({ project, displayMode: "full" as const, nameInCircle: false, probsShown: false });
    const shaped = shapedLayout(null, inputs(big));
    const first = deriveScene(big, shaped.layout);
    const gates = first.trees[0].layout.instances.filter((i) => big.tree.nodes[i.nodeId].kind === "intermediate");
    const g = gates[Math.floor(gates.length * 0.8)].nodeId;
    const edited = edit(big, g);
    const draw = (s: typeof first, p: Project) => pieces(render(<svg><TreeEdges tree={s.trees[0]} nodes={p.tree.nodes} size={size} delays={new Map()} /></svg>).container).sort();
    draw(first, big);
    const next = deriveScene(edited, shapedLayout(shaped, inputs(edited)).layout, first, big.tree.nodes);
    const fresh = deriveScene(edited, canvasLayout(inputs(edited)));
    expect(draw(next, edited)).toEqual(draw(fresh, edited));
    // The tiles of places the edit left where they were are the tiles drawn before.
    const before = new Set(placeTiles(first.trees[0].layout.instances));
    const after = placeTiles(next.trees[0].layout.instances);
    expect(after.filter((r) => before.has(r)).length).toBeGreaterThan(after.length / 4);
  });

  it("in a window, draw every piece that reaches into it and leave most others out", () => {
    const all = pieces(render(<svg><TreeEdges tree={tree} nodes={big.tree.nodes} size={size} delays={new Map()} /></svg>).container);
    cleanup();
    // Windows about places at the start, the middle and the end of the tree.
    const windows: Box[] = [0.1, 0.5, 0.9].map((f) => {
      const at = tree.layout.instances[Math.floor(f * tree.layout.instances.length)];
      return { x: at.x - 400, y: at.y - 300, w: 800, h: 600 };
    });
    for (const window of windows) {
      const shown = new Set(pieces(render(<svg><TreeEdges tree={tree} nodes={big.tree.nodes} size={size} delays={new Map()} window={window} /></svg>).container));
      cleanup();
      const inside = all.filter((p) => points(p).some(({ x, y }) => x >= window.x && x <= window.x + window.w && y >= window.y && y <= window.y + window.h));
      expect(inside.length).toBeGreaterThan(0);
      for (const p of inside) expect(shown.has(p), p).toBe(true);
      expect(shown.size).toBeLessThan(all.length / 3);
    }
  });
});

describe("node tiles", () => {
  const look: NodeLook = {
    selectedKeys: new Set(),
    selectedIds: new Set(),
    selectedId: null,
    hovered: null,
    probs: new Map(),
    showProbs: false,
    nameInCircle: false,
    flashOld: new Map(),
    flashKey: 0,
    ghostStates: new Map(),
    breaksN: new Map(),
    floatingRoots: new Set(),
    placeCount: scene.placeCount,
    spareRoles: scene.spareRoles,
  };
  const handlers = { enter: () => {}, leave: () => {} };

  it("in a window, draw every place whose centre lies in it and leave most others out", () => {
    const drawn = (window: Box | null) => {
      const { container } = render(<svg><TreeNodes tree={tree} nodes={big.tree.nodes} size={size} delays={new Map()} look={look} handlers={handlers} window={window} /></svg>);
      const ids = new Set([...container.querySelectorAll('[data-testid^="node-"]')].map((e) => e.getAttribute("data-testid")));
      cleanup();
      return ids;
    };
    const all = drawn(null);
    expect(all.size).toBe(tree.layout.instances.length);
    for (const f of [0.1, 0.5, 0.9]) {
      const at = tree.layout.instances[Math.floor(f * tree.layout.instances.length)];
      const window = { x: at.x - 400, y: at.y - 300, w: 800, h: 600 };
      const shown = drawn(window);
      const inside = tree.layout.instances.filter((i) => i.x >= window.x && i.x <= window.x + window.w && i.y >= window.y && i.y <= window.y + window.h);
      expect(inside.length).toBeGreaterThan(0);
      for (const i of inside) expect(shown.has("node-" + i.path.join("/"))).toBe(true);
      expect(shown.size).toBeLessThan(all.size / 3);
    }
  });

  it("are drawn again only for a change of their own places' records or of the other values", () => {
    const tiles = placeTiles(tree.layout.instances);
    const [run, other] = tiles;
    const inRun = run.items[0].nodeId;
    const elsewhere = other.items.find((i) => !run.items.some((r) => r.nodeId === i.nodeId))!.nodeId;
    const renamed = (id: string) => ({ ...big.tree.nodes, [id]: { ...big.tree.nodes[id], label: "新名称" } });
    const edited = (id: string) => replaceNodes(big, [{ ...big.tree.nodes[id], label: "新名称" }]).tree.nodes;
    const base = { run, nodes: big.tree.nodes, look, split: undefined as DragSplit | undefined };
    const keys = new Set(["x"]);
    const cases: [string, typeof base, boolean][] = [
      ["the same values", { ...base }, true],
      ["another map with the same records", { ...base, nodes: { ...big.tree.nodes } }, true],
      ["a node of another tile renamed", { ...base, nodes: renamed(elsewhere) }, true],
      ["a node of the tile renamed", { ...base, nodes: renamed(inRun) }, false],
      // An edit's map, which records the ids it replaced.
      ["an edit of a node of another tile", { ...base, nodes: edited(elsewhere) }, true],
      ["an edit of a node of the tile", { ...base, nodes: edited(inRun) }, false],
      ["another look", { ...base, look: { ...look } }, false],
      ["another tile", { ...base, run: other }, false],
      ["a drag's split", { ...base, split: { keys, part: "static" } }, false],
    ];
    for (const [what, props, same] of cases) expect(sameTile(base, props), what).toBe(same);
    expect(sameTile({ ...base, split: { keys, part: "static" } }, { ...base, split: { keys, part: "static" } }), "a split with the same keys").toBe(true);
  });
});
