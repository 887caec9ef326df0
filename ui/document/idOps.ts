// Renaming node ids: the simultaneous rename of many ids, single renames and swaps, the
// breadth-first renumbering and the id a node takes when its kind changes. Needs ./types,
// ./nodeMap, ./kinds, ./ids and ./queries. Pure; the input project is returned when nothing
// changes or a rename would merge two nodes into one id.
import { hasIdPrefix, nextFreeId } from "./ids";
import { isGateNode, isKindSwitchLeaf, prefixOfKind, renumberPrefixByKind } from "./kinds";
import { copyRecord, emptyNodeMap, getNode, hasNode } from "./nodeMap";
import { OUT_SUFFIX } from "./paths";
import { reachableIds, rootIds } from "./queries";
import type { NodeKind, Project, TreeNode } from "./types";

/** Old id → new id. Maps made here have no prototype. */
export type IdMap = Record<string, string>;

export function emptyIdMap(): IdMap {
  return Object.create(null) as IdMap;
}

type IdMapLike = IdMap | ReadonlyMap<string, string>;

function lookupFn(map: IdMapLike): (id: string) => string {
  if (map instanceof Map) return (id) => map.get(id) ?? id;
  const rec = map as IdMap;
  return (id) => (Object.hasOwn(rec, id) ? rec[id] : id);
}

function pairsOf(map: IdMapLike): [string, string][] {
  return map instanceof Map ? [...map.entries()] : Object.entries(map as IdMap);
}

function remapKeys<T>(rec: Record<string, T>, map: (id: string) => string): Record<string, T> {
  const out = Object.create(null) as Record<string, T>;
  for (const [k, v] of Object.entries(rec)) out[map(k)] = v;
  return out;
}

function remapLayoutKey(key: string, map: (id: string) => string): string {
  const out = key.endsWith(OUT_SUFFIX);
  const base = out ? key.slice(0, -OUT_SUFFIX.length) : key;
  return base.split("/").map(map).join("/") + (out ? OUT_SUFFIX : "");
}

/**
 * Renames ids everywhere: node keys and ids, children, conditions, triggers, the top event, the
 * keys of breaks and floating roots and every id inside the layout's path keys. Refused (input
 * returned) when nothing would change or when two nodes would end up under one id.
 */
export function remapNodeIds(project: Project, idMap: IdMapLike): Project {
  const map = lookupFn(idMap);
  if (!pairsOf(idMap).some(([a, b]) => a !== b)) return project;
  const nodes = emptyNodeMap();
  let changed = false;
  for (const n of Object.values(project.tree.nodes)) {
    const id = map(n.id);
    if (Object.hasOwn(nodes, id)) return project;
    let next: TreeNode = n;
    if (id !== n.id) next = { ...next, id };
    if (isGateNode(n)) {
      const children = n.children ?? [];
      if (children.some((c) => map(c) !== c)) next = { ...next, children: children.map(map) };
      if (n.condition !== undefined && map(n.condition) !== n.condition) next = { ...next, condition: map(n.condition) };
      if (n.trigger !== undefined && map(n.trigger) !== n.trigger) next = { ...next, trigger: map(n.trigger) };
    }
    if (next !== n) changed = true;
    nodes[id] = next;
  }
  const top = map(project.tree.topEventId);
  if (!changed && top === project.tree.topEventId) return project;
  const result: Project = {
    ...project,
    tree: { topEventId: top, nodes },
    layout: (() => {
      const out = Object.create(null) as Project["layout"];
      for (const [k, v] of Object.entries(project.layout)) out[remapLayoutKey(k, map)] = v;
      return out;
    })(),
  };
  if (project.breaks) result.breaks = remapKeys(project.breaks, map);
  if (project.floatingRoots) result.floatingRoots = remapKeys(project.floatingRoots, map);
  return result;
}

/** Renames one node; refused when the ids are equal, the old one names no node or the new one does. */
export function changeNodeId(project: Project, oldId: string, newId: string): Project {
  if (oldId === newId || !hasNode(project, oldId) || hasNode(project, newId)) return project;
  const map = emptyIdMap();
  map[oldId] = newId;
  return remapNodeIds(project, map);
}

/** Exchanges the ids of two nodes. */
export function swapNodeIds(project: Project, a: string, b: string): Project {
  if (a === b || !hasNode(project, a) || !hasNode(project, b)) return project;
  const map = emptyIdMap();
  map[a] = b;
  map[b] = a;
  return remapNodeIds(project, map);
}

/**
 * The renames of a breadth-first renumbering: from the top event, then from each floating root
 * with the same counters, each kind's prefix is numbered 1, 2, 3 … in left-to-right order. Only
 * ids that change are in the map. Numbers whose id a node outside every root's tree holds are
 * skipped, so the renumbering never merges two nodes.
 */
export function renumberMap(project: Project): IdMap {
  const result = emptyIdMap();
  const reached = reachableIds(project);
  // Ids kept by nodes the walk will not rename.
  const kept = new Set<string>();
  for (const n of Object.values(project.tree.nodes)) {
    if (!reached.has(n.id) || !Object.hasOwn(renumberPrefixByKind, n.kind)) kept.add(n.id);
  }
  const counters = new Map<string, number>();
  const visited = new Set<string>();
  const roots = rootIds(project);
  // The top event leads; without a top event nothing is renumbered.
  if (!getNode(project, project.tree.topEventId)) return result;
  for (const root of roots) {
    const queue: string[] = [root];
    for (let head = 0; head < queue.length; head++) {
      const id = queue[head];
      if (visited.has(id)) continue;
      visited.add(id);
      const node = getNode(project, id);
      if (!node) continue;
      if (node.kind !== "top" && Object.hasOwn(renumberPrefixByKind, node.kind)) {
        const prefix = renumberPrefixByKind[node.kind as Exclude<NodeKind, "top">];
        let n = counters.get(prefix) ?? 0;
        do n++;
        while (kept.has(prefix + n) && prefix + n !== id);
        counters.set(prefix, n);
        if (prefix + n !== id) result[id] = prefix + n;
      }
      if (isGateNode(node)) {
        for (const c of node.children ?? []) if (!visited.has(c)) queue.push(c);
      }
    }
  }
  return result;
}

/**
 * The id a node takes when its kind changes: when the id is the old kind's prefix and digits
 * only, the next free id of the new kind's prefix among the other nodes; otherwise null.
 */
export function idForKindChange(project: Project, id: string, fromKind: NodeKind, toKind: NodeKind): string | null {
  const from = prefixOfKind(fromKind);
  const to = prefixOfKind(toKind);
  if (from === undefined || to === undefined || !hasIdPrefix(id, from)) return null;
  const others = copyRecord(project.tree.nodes);
  delete others[id];
  return nextFreeId(others, to);
}

/** `idForKindChange` for switching a basic or undeveloped leaf to the other of the two kinds. */
export function idForLeafKindChange(project: Project, id: string, newKind: NodeKind): string | null {
  const node = getNode(project, id);
  if (!node || !isKindSwitchLeaf(node) || node.kind === newKind) return null;
  return idForKindChange(project, id, node.kind, newKind);
}
