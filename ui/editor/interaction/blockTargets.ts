// Which block a press lands on: a transfer block's or a floating FDEP tree's handle, or a floating
// FDEP tree's root box, in the layouts other than free (where those move as nodes).
import { pathKey, type Project } from "../../document";
import type { Scene, SceneTree } from "../canvasScene";
import type { BlockScene, BlockTarget } from "./draggingBlock";

function blockOf(tree: SceneTree): BlockTarget | null {
  if (tree.kind === "main") return null;
  return { kind: tree.kind, rootId: tree.rootId, x: tree.x, y: tree.y, width: tree.layout.width };
}

export function blockScene(scene: Scene): BlockScene {
  const main = scene.trees.find((t) => t.kind === "main");
  return { blocks: scene.trees.map(blockOf).filter((b): b is BlockTarget => b !== null), mainWidth: main ? main.layout.width : null };
}

export function blockOfTarget(scene: Scene, project: Project, target: EventTarget | null): BlockTarget | null {
  if (project.layoutMode === "free" || !(target instanceof Element)) return null;
  const handle = target.closest('[data-testid^="block-handle-"]')?.getAttribute("data-testid");
  const node = target.closest("[data-node-id]");
  for (const tree of scene.trees) {
    if (tree.kind === "main") continue;
    if (handle === "block-handle-" + tree.rootId) return blockOf(tree);
    if (tree.kind === "floating" && node?.getAttribute("data-testid") === "node-" + pathKey([tree.rootId])) return blockOf(tree);
  }
  return null;
}
