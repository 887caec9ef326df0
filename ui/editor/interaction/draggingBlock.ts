// Moving a transfer block or a floating FDEP tree (layouts other than free): the block follows the
// pointer, its left, centre and right snap to those of the other blocks and of the main tree and its
// head row to theirs (closer than 7), with a guide for each snapped axis; the release rounds each
// axis without a guide to the grid of 20 and moves the block in one undo step when it moved.
import type { Project } from "../../document";
import { snapBlock, type BlockBox } from "../snapping";
import { GRID } from "./draggingNode";
import { idle } from "./idle";
import type { Interaction, InteractionHost, PointerSample } from "./types";

/** Block guides are dashed a little longer than a free drag's. */
const BLOCK_GUIDE_DASH = "6 4";

export const BLOCK_HEADER = 24;
export const BLOCK_TOLERANCE = 6;

export interface BlockTarget {
  kind: "block" | "floating";
  rootId: string;
  x: number;
  y: number;
  width: number;
}

export interface BlockScene {
  blocks: readonly BlockTarget[];
  mainWidth: number | null;
}

function withBlockAt(p: Project, b: BlockTarget, x: number, y: number): Project {
  if (b.kind === "floating") return { ...p, floatingRoots: { ...(p.floatingRoots ?? {}), [b.rootId]: { x, y } } };
  const breaks = p.breaks ?? {};
  const own = Object.hasOwn(breaks, b.rootId) ? breaks[b.rootId] : undefined;
  return own ? { ...p, breaks: { ...breaks, [b.rootId]: { ...own, x, y } } } : p;
}

export function draggingBlock(host: InteractionHost, start: PointerSample, block: BlockTarget, scene: BlockScene): Interaction {
  const others: BlockBox[] = scene.blocks.filter((b) => b.rootId !== block.rootId).map((b) => ({ x: b.x, y: b.y, width: b.width }));
  const main = scene.mainWidth === null ? null : { width: scene.mainWidth };
  let at = { x: block.x, y: block.y };
  let guides = { x: null as number | null, y: null as number | null };
  let moved = false;
  const state: Interaction = {
    name: "draggingBlock",
    cursor: "grabbing",
    get guides() {
      return moved ? { ...guides, gap: null, dash: BLOCK_GUIDE_DASH } : undefined;
    },
    display(p: Project) {
      return moved ? withBlockAt(p, block, at.x, at.y) : p;
    },
    move(p) {
      if (!moved && p.x === start.x && p.y === start.y) return state;
      moved = true;
      const k = host.camera().k;
      const s = snapBlock(block.x + (p.x - start.x) / k, block.y + (p.y - start.y) / k, block.width, others, main, BLOCK_HEADER, BLOCK_TOLERANCE);
      at = { x: s.x, y: s.y };
      guides = { x: s.guideV, y: s.guideH };
      return state;
    },
    up() {
      if (!moved) return idle;
      const x = guides.x !== null ? at.x : Math.round(at.x / GRID) * GRID;
      const y = guides.y !== null ? at.y : Math.round(at.y / GRID) * GRID;
      if (x !== block.x || y !== block.y) host.moveBlock(block.kind, block.rootId, x, y);
      return idle;
    },
    cancel: () => idle,
  };
  return state;
}
