// Which subtrees a new node map changed: the ids whose record differs from the last map seen, and
// every id above them along children, conditions and triggers (in the last map or the new one).
// A layout that keeps its pieces by place needs to look into those subtrees alone; every other
// subtree holds the very records it was laid out from. Offers `createSubtreeChanges` and
// `changedSubtrees`. Needs the project model. Pure but for the record the caller owns.
import { changedIds } from "../document";
import type { NodeMap, TreeNode } from "../document";

/** The last node map seen and, once a second map came, who points at each id in it. */
export interface SubtreeChanges {
  nodes: NodeMap | null;
  /** Id → the ids whose record names it as a child, condition or trigger (once per mention). */
  parents: Map<string, string[]> | null;
  /** What the last call answered, given again for the same map. */
  last: ReadonlySet<string> | null;
}

export function createSubtreeChanges(): SubtreeChanges {
  return { nodes: null, parents: null, last: null };
}

/** The ids a record points at: its children, condition and trigger (a repeated one repeated). */
function pointsAt(node: TreeNode | undefined, visit: (id: string) => void): void {
  if (node === undefined) return;
  for (const c of node.children ?? []) visit(c);
  if (node.condition !== undefined) visit(node.condition);
  if (node.trigger !== undefined) visit(node.trigger);
}

function own(nodes: NodeMap, id: string): TreeNode | undefined {
  return Object.hasOwn(nodes, id) ? nodes[id] : undefined;
}

function parentIndex(nodes: NodeMap): Map<string, string[]> {
  const parents = new Map<string, string[]>();
  for (const id of Object.keys(nodes)) {
    pointsAt(nodes[id], (c) => {
      const list = parents.get(c);
      if (list === undefined) parents.set(c, [id]);
      else list.push(id);
    });
  }
  return parents;
}

/** The ids whose records differ between the maps, either way round. */
function differingIds(a: NodeMap, b: NodeMap): readonly string[] {
  const known = changedIds(a, b);
  if (known !== null) return known;
  const out: string[] = [];
  for (const id of Object.keys(b)) if (own(a, id) !== b[id]) out.push(id);
  for (const id of Object.keys(a)) if (!Object.hasOwn(b, id)) out.push(id);
  return out;
}

/** Adds `from` and every id above it in the index to `into`. */
function addAbove(parents: ReadonlyMap<string, readonly string[]>, from: readonly string[], into: Set<string>): void {
  const seen = new Set<string>();
  const stack = [...from];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (seen.has(id)) continue;
    seen.add(id);
    into.add(id);
    for (const p of parents.get(id) ?? []) if (!seen.has(p)) stack.push(p);
  }
}

/**
 * The ids whose subtree may hold another record in `nodes` than in the map of the last call; null
 * when every subtree must be looked into (the first map, or one that shares little with the
 * last). The same map twice gives the same answer again.
 */
export function changedSubtrees(record: SubtreeChanges, nodes: NodeMap): ReadonlySet<string> | null {
  const before = record.nodes;
  if (before === nodes) return record.last;
  record.nodes = nodes;
  record.last = null;
  if (before === null) return null;
  const changed = differingIds(before, nodes);
  // A map that replaces a good part of the tree: looking into every subtree costs no more.
  if (changed.length > 64 && changed.length * 8 > Object.keys(nodes).length) {
    record.parents = null;
    return null;
  }
  const parents = record.parents ?? parentIndex(before);
  const out = new Set<string>();
  addAbove(parents, changed, out);
  for (const id of changed) {
    pointsAt(own(before, id), (c) => {
      const list = parents.get(c);
      const at = list === undefined ? -1 : list.indexOf(id);
      if (at >= 0) list!.splice(at, 1);
    });
    pointsAt(own(nodes, id), (c) => {
      const list = parents.get(c);
      if (list === undefined) parents.set(c, [id]);
      else list.push(id);
    });
  }
  addAbove(parents, changed, out);
  record.parents = parents;
  record.last = out;
  return out;
}
