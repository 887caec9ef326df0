// Safe access to a project's node map, and its copies for edits: a copy of one map can be made
// ahead (`keepSpareCopy`) for its next edit to take. Needs ./types. Never consults the object
// prototype, so an id such as "toString" or "__proto__" is an ordinary id; maps built here have
// no prototype.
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

/**
 * A copy of a record without prototype (keeps the key order). One native copy: on a map of
 * thousands of nodes, as each edit makes, about a third faster in the web view than a loop.
 */
export function copyRecord<T>(map: Record<string, T>): Record<string, T> {
  return Object.assign(Object.create(null) as Record<string, T>, map);
}

/**
 * The one copy of a node map made ahead of an edit (`keepSpareCopy`): the map it copies (held
 * weakly) and the copy, which nothing else holds until `copyNodeMap` hands it out once.
 */
let spare: { base: WeakRef<NodeMap>; copy: NodeMap } | null = null;

/**
 * Copies the map now for the next edit of it to take, in place of any copy kept before: a store
 * calls this while the page is idle, so that an edit of one node of a large tree (a keystroke in
 * a name) does not copy every key while the user waits. Nothing when that copy is already kept.
 */
export function keepSpareCopy(map: NodeMap): void {
  if (spare !== null && spare.base.deref() === map) return;
  spare = { base: new WeakRef(map), copy: copyRecord(map) };
}

/** Whether a copy of the map is kept for its next edit. */
export function hasSpareCopy(map: NodeMap): boolean {
  return spare !== null && spare.base.deref() === map;
}

/**
 * A new map with the keys and records of `map`, for an edit to change and then hold as its
 * result: the copy kept ahead by `keepSpareCopy` when it is of this map (handed out once), else
 * a fresh copy.
 */
export function copyNodeMap(map: NodeMap): NodeMap {
  if (spare !== null && spare.base.deref() === map) {
    const { copy } = spare;
    spare = null;
    return copy;
  }
  return copyRecord(map);
}

/** The project with `nodes` replaced (everything else shared). */
export function withNodes(project: Project, nodes: NodeMap): Project {
  return { ...project, tree: { ...project.tree, nodes } };
}

/** The project with some nodes replaced in place (same keys, same order). */
export function replaceNodes(project: Project, changed: readonly TreeNode[]): Project {
  if (changed.length === 0) return project;
  const base = project.tree.nodes;
  const nodes = copyNodeMap(base);
  let sameKeys = true;
  for (const n of changed) {
    if (!Object.hasOwn(base, n.id)) sameKeys = false;
    nodes[n.id] = n;
  }
  if (sameKeys) replacements.set(nodes, { base: new WeakRef(base), ids: changed.map((n) => n.id) });
  return withNodes(project, nodes);
}

/**
 * The maps `replaceNodes` made: the map they were made from (held weakly, so a chain of edits
 * keeps no old map alive) and the ids replaced.
 */
const replacements = new WeakMap<NodeMap, { base: WeakRef<NodeMap>; ids: readonly string[] }>();

/**
 * The ids whose records may differ between two node maps when one was made from the other by
 * `replaceNodes` (same ids in the same order): a view that derives from a map then looks at
 * those records alone. Null when neither map was made from the other.
 */
export function replacedIds(a: NodeMap, b: NodeMap): readonly string[] | null {
  if (a === b) return [];
  const fromA = replacements.get(b);
  if (fromA !== undefined && fromA.base.deref() === a) return fromA.ids;
  const fromB = replacements.get(a);
  if (fromB !== undefined && fromB.base.deref() === b) return fromB.ids;
  return null;
}

/**
 * The maps made from another by changing, adding or removing records (edits that add or remove
 * nodes, and the steps of the undo history): the map they were made from, held weakly, and the
 * ids whose records differ.
 */
const changes = new WeakMap<NodeMap, { base: WeakRef<NodeMap>; ids: readonly string[] }>();

/** Notes that `next` was made from `base` by changing, adding or removing the records of `ids` alone. */
export function noteChangedIds(base: NodeMap, next: NodeMap, ids: readonly string[]): void {
  if (base !== next) changes.set(next, { base: new WeakRef(base), ids });
}

/** How many edits one answer of `changedIds` follows back at most. */
const CHAIN = 4;

/** The ids changed on the way from `base` to `to` (made from `base` in up to `CHAIN` noted edits), or null. */
function changedAlong(base: NodeMap, to: NodeMap): readonly string[] | null {
  let at = to;
  let ids: readonly string[] | null = null;
  for (let i = 0; i < CHAIN; i++) {
    const step = changes.get(at) ?? replacements.get(at);
    const from = step?.base.deref();
    if (step === undefined || from === undefined) return null;
    ids = ids === null ? step.ids : [...ids, ...step.ids];
    if (from === base) return ids;
    at = from;
  }
  return null;
}

/**
 * The ids whose records may differ between two node maps (an id that one of them lacks among
 * them) when one was made from the other by edits that noted what they changed (`replaceNodes`,
 * `noteChangedIds`); null otherwise. Unlike `replacedIds`, the maps may hold different ids.
 */
export function changedIds(a: NodeMap, b: NodeMap): readonly string[] | null {
  if (a === b) return [];
  return changedAlong(a, b) ?? changedAlong(b, a);
}

