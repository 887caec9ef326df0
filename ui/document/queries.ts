// Read-only questions about the structure of a project: a gate's condition and trigger, subtrees,
// reachability and the candidates for linking. Needs ./types, ./nodeMap and ./kinds. Walks are
// iterative, so a very deep chain never overflows the stack.
import { isGateNode } from "./kinds";
import { getNode, hasOwnKey } from "./nodeMap";
import type { NodeKind, Project, TreeNode } from "./types";

/** The gate's condition while it is still among the gate's children; else undefined. */
export function conditionOf(node: TreeNode | undefined | null): string | undefined {
  if (!node || !isGateNode(node) || node.condition === undefined) return undefined;
  return (node.children ?? []).includes(node.condition) ? node.condition : undefined;
}

/** The gate's trigger while it is still among the gate's children; else undefined. */
export function triggerOf(node: TreeNode | undefined | null): string | undefined {
  if (!node || !isGateNode(node) || node.trigger === undefined) return undefined;
  return (node.children ?? []).includes(node.trigger) ? node.trigger : undefined;
}

/** Marks into `seen`, depth first in child order, every node reachable from `start`. */
function walkFrom(project: Project, start: string, seen: Set<string>): void {
  const stack = [start];
  while (stack.length > 0) {
    const id = stack.pop() as string;
    if (seen.has(id)) continue;
    const node = getNode(project, id);
    if (!node) continue;
    seen.add(id);
    if (isGateNode(node)) {
      const children = node.children ?? [];
      for (let i = children.length - 1; i >= 0; i--) {
        if (!seen.has(children[i])) stack.push(children[i]);
      }
    }
  }
}

/** The id and every node below it through gate children; the id is in the set even when it names no node. */
export function subtreeIds(project: Project, id: string): Set<string> {
  const seen = new Set<string>();
  seen.add(id);
  const node = getNode(project, id);
  if (node && isGateNode(node)) {
    for (const c of node.children ?? []) walkFrom(project, c, seen);
  }
  return seen;
}

/** The roots of a project: the top event and every floating root that names a node. */
export function rootIds(project: Project): string[] {
  const roots: string[] = [];
  const top = project.tree.topEventId;
  if (getNode(project, top)) roots.push(top);
  for (const id of Object.keys(project.floatingRoots ?? {})) {
    if (getNode(project, id) && !roots.includes(id)) roots.push(id);
  }
  return roots;
}

/** The nodes reachable from the top event and from the floating roots. */
export function reachableIds(project: Project): Set<string> {
  const seen = new Set<string>();
  for (const r of rootIds(project)) walkFrom(project, r, seen);
  return seen;
}

export function isFloatingRoot(project: Project, id: string): boolean {
  return hasOwnKey(project.floatingRoots, id);
}

export interface LinkCandidate {
  id: string;
  label: string;
  kind: NodeKind;
  valid: boolean;
  reason?: string;
}

export const LINK_SELF = "自身";
export const LINK_ALREADY_CHILD = "已是子节点";
export const LINK_HAS_CONDITION = "门已有条件";
export const LINK_CYCLE = "会成环";

/** The nodes that an existing-node link to the gate may take, each with the reason it may not. */
export function linkCandidates(project: Project, gateId: string): LinkCandidate[] {
  const gate = getNode(project, gateId);
  const children = gate?.children ?? [];
  const hasCondition = conditionOf(gate) !== undefined;
  // The gate lies in a node's subtree exactly when the node is an ancestor of the gate (or the
  // gate itself): collect the ancestors once instead of a subtree walk per node.
  const ancestors = ancestorIds(project, gateId);
  return Object.values(project.tree.nodes).map((n): LinkCandidate => {
    let reason: string | undefined;
    if (n.id === gateId) reason = LINK_SELF;
    else if (children.includes(n.id)) reason = LINK_ALREADY_CHILD;
    else if (n.kind === "conditional" && hasCondition) reason = LINK_HAS_CONDITION;
    else if (ancestors.has(n.id)) reason = LINK_CYCLE;
    const c: LinkCandidate = { id: n.id, label: n.label, kind: n.kind, valid: reason === undefined };
    if (reason !== undefined) c.reason = reason;
    return c;
  });
}

/** The id and every gate from which it can be reached through gate children. */
export function ancestorIds(project: Project, id: string): Set<string> {
  const parents = new Map<string, string[]>();
  for (const n of Object.values(project.tree.nodes)) {
    if (!isGateNode(n)) continue;
    for (const c of n.children ?? []) {
      const list = parents.get(c);
      if (list) list.push(n.id);
      else parents.set(c, [n.id]);
    }
  }
  const seen = new Set<string>([id]);
  const stack = [id];
  while (stack.length > 0) {
    const cur = stack.pop() as string;
    for (const p of parents.get(cur) ?? []) {
      if (!seen.has(p)) {
        seen.add(p);
        stack.push(p);
      }
    }
  }
  return seen;
}
