// Safe access to a project's node map. Needs ./types. Never consults the object prototype, so an
// id such as "toString" or "__proto__" is an ordinary id; maps built here have no prototype.
import type { NodeMap, Project, TreeNode } from "./types";

/** A fresh, empty node map without prototype. */
export function emptyNodeMap(): NodeMap {
  return Object.create(null) as NodeMap;
}

/** A node map holding the given nodes under their ids, in the given order. */
export function nodeMapOf(nodes: Iterable<TreeNode>): NodeMap {
  const map = emptyNodeMap();
  for (const n of nodes) map[n.id] = n;
  return map;
}

export function hasOwnKey(map: object | undefined, key: string): boolean {
  return map !== undefined && map !== null && Object.hasOwn(map, key);
}

/** The value of an own key of a record, never an inherited one. */
export function ownValue<T>(map: Record<string, T> | undefined, key: string): T | undefined {
  return map !== undefined && map !== null && Object.hasOwn(map, key) ? map[key] : undefined;
}

export function hasNode(project: Project, id: string): boolean {
  return Object.hasOwn(project.tree.nodes, id);
}

export function getNode(project: Project, id: string | undefined): TreeNode | undefined {
  if (id === undefined) return undefined;
  return ownValue(project.tree.nodes, id);
}

export function lookupNode(nodes: NodeMap, id: string | undefined): TreeNode | undefined {
  return id === undefined ? undefined : ownValue(nodes, id);
}

/** The nodes in insertion order. */
export function nodeList(project: Project): TreeNode[] {
  return Object.values(project.tree.nodes);
}

/** A copy of a record without prototype (keeps the key order). */
export function copyRecord<T>(map: Record<string, T>): Record<string, T> {
  const out = Object.create(null) as Record<string, T>;
  for (const k of Object.keys(map)) out[k] = map[k];
  return out;
}

/** The project with `nodes` replaced (everything else shared). */
export function withNodes(project: Project, nodes: NodeMap): Project {
  return { ...project, tree: { ...project.tree, nodes } };
}

/** The project with some nodes replaced in place (same keys, same order). */
export function replaceNodes(project: Project, changed: readonly TreeNode[]): Project {
  if (changed.length === 0) return project;
  const nodes = copyRecord(project.tree.nodes);
  for (const n of changed) nodes[n.id] = n;
  return withNodes(project, nodes);
}
