// Node paths: the ids from a root down to one drawn place of a node, and their two key forms.
// Needs ./types and ./nodeMap. Pure.
import { getNode, hasOwnKey } from "./nodeMap";
import type { NodePath, Project } from "./types";

/** The free-layout key of a path: ids joined by "/". */
export function pathKey(path: readonly string[]): string {
  return path.join("/");
}

/** Suffix of the layout key of a break node's transfer-out copy in the main tree. */
export const OUT_SUFFIX = "::out";

/** The layout key of the transfer-out copy of a path. */
export function outPathKey(path: readonly string[]): string {
  return pathKey(path) + OUT_SUFFIX;
}

/** The comparison key of a path in a selection: ids joined by a blank. */
export function selectionKey(path: readonly string[]): string {
  return path.join(" ");
}

/**
 * A path is live when it is not empty, starts at the top event or a floating root, every id names
 * a node, and each id but the last is a gate holding the next id among its children.
 */
export function isLivePath(project: Project, path: NodePath): boolean {
  if (path.length === 0) return false;
  const first = path[0];
  const isRoot =
    (first === project.tree.topEventId && first !== "") || hasOwnKey(project.floatingRoots, first);
  if (!isRoot) return false;
  for (let i = 0; i < path.length; i++) {
    const node = getNode(project, path[i]);
    if (!node) return false;
    if (i + 1 < path.length) {
      if (node.kind !== "top" && node.kind !== "intermediate") return false;
      if (!(node.children ?? []).includes(path[i + 1])) return false;
    }
  }
  return true;
}
