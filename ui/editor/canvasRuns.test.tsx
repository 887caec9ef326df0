// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { randomProject } from "../picture/testFixtures";
import type { Box } from "./camera";
import { canvasLayout, deriveScene } from "./canvasScene";
import { TreeEdges } from "./canvasTree";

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
