// Structural edits of a project: adding, linking, moving, reordering, unlinking and deleting
// nodes, conditions and triggers, pruning and the vote threshold. Needs ./types, ./nodeMap,
// ./kinds, ./ids and ./queries. Every function is pure: it returns a new project when it applies
// and the input project itself when it refuses or finds nothing to change; it never mutates.
import { nextFreeId } from "./ids";
import { CONDITION_PREFIX, idPrefixByKind, isGateNode } from "./kinds";
import { copyNodeMap, emptyNodeMap, getNode, noteChangedIds, ownValue, replaceNodes, withNodes } from "./nodeMap";
import { conditionOf, reachableIds, subtreeIds, triggerOf } from "./queries";
import type { AddableKind, GateSpec, NodeMap, Project, TreeNode } from "./types";

const NEW_LABEL = "新事件";
const HOUSE_LABEL = "屋形事件";
const CONDITION_LABEL = "条件事件";

function isAddableKind(kind: string): kind is AddableKind {
  return kind === "intermediate" || kind === "basic" || kind === "undeveloped" || kind === "house";
}

function gateOf(project: Project, id: string): TreeNode | undefined {
  const n = getNode(project, id);
  return n && isGateNode(n) ? n : undefined;
}

function copyGate(spec: GateSpec): GateSpec {
  return spec.k === undefined ? { type: spec.type } : { type: spec.type, k: spec.k };
}

/** A new node of an addable kind with the next free id of its prefix. */
function newNode(nodes: NodeMap, kind: AddableKind, gate?: GateSpec): TreeNode {
  const id = nextFreeId(nodes, idPrefixByKind[kind]);
  if (kind === "intermediate") {
    return { kind, id, label: NEW_LABEL, gate: gate ? copyGate(gate) : { type: "or" }, children: [] };
  }
  if (kind === "house") return { kind, id, label: HOUSE_LABEL, state: true };
  return { kind, id, label: NEW_LABEL };
}

/** A node copy without the optional key (the key removed, not set to undefined). */
function without<K extends keyof TreeNode>(node: TreeNode, key: K): TreeNode {
  if (!Object.hasOwn(node, key)) return node;
  const copy = { ...node };
  delete copy[key];
  return copy;
}

/**
 * Adds `node` at the end of the map and puts its id into the parent's children (at `at`, or at
 * the end), giving the parent the returned gate when the new node is inhibit (with a condition).
 */
function insertChild(project: Project, parent: TreeNode, node: TreeNode, at?: number): Project {
  const nodes = copyNodeMap(project.tree.nodes);
  const children = [...(parent.children ?? [])];
  if (at === undefined) children.push(node.id);
  else children.splice(at, 0, node.id);
  nodes[parent.id] = { ...parent, children };
  nodes[node.id] = node;
  noteChangedIds(project.tree.nodes, nodes, [parent.id, node.id]);
  let next = withNodes(project, nodes);
  if (node.gate?.type === "inhibit") next = addConditionNode(next, node.id);
  return next;
}

export function addChildNode(project: Project, parentId: string, kind: AddableKind): Project {
  const parent = gateOf(project, parentId);
  if (!parent || !isAddableKind(kind)) return project;
  return insertChild(project, parent, newNode(project.tree.nodes, kind));
}

/** A new intermediate node with the given gate under the parent; an inhibit gate gets a condition. */
export function addGateChildNode(project: Project, parentId: string, gate: GateSpec): Project {
  const parent = gateOf(project, parentId);
  if (!parent) return project;
  return insertChild(project, parent, newNode(project.tree.nodes, "intermediate", gate));
}

/** A new node right after the first occurrence of the sibling in the parent's children. */
export function addSiblingNode(
  project: Project,
  parentId: string,
  siblingId: string,
  kind: AddableKind,
  gate?: GateSpec,
): Project {
  const parent = gateOf(project, parentId);
  if (!parent || !isAddableKind(kind)) return project;
  const at = (parent.children ?? []).indexOf(siblingId);
  if (at < 0) return project;
  return insertChild(project, parent, newNode(project.tree.nodes, kind, gate), at + 1);
}

/** A new conditional event appended to the gate's children and made its condition. */
export function addConditionNode(project: Project, gateId: string): Project {
  const gate = gateOf(project, gateId);
  if (!gate || conditionOf(gate) !== undefined) return project;
  const id = nextFreeId(project.tree.nodes, CONDITION_PREFIX);
  const nodes = copyNodeMap(project.tree.nodes);
  nodes[gateId] = { ...gate, children: [...(gate.children ?? []), id], condition: id };
  nodes[id] = { kind: "conditional", id, label: CONDITION_LABEL };
  noteChangedIds(project.tree.nodes, nodes, [gateId, id]);
  return withNodes(project, nodes);
}

export function removeConditionNode(project: Project, gateId: string): Project {
  const gate = gateOf(project, gateId);
  const cond = conditionOf(gate);
  if (!gate || cond === undefined) return project;
  const next = without({ ...gate, children: (gate.children ?? []).filter((c) => c !== cond) }, "condition");
  return pruneUnreachable(replaceNodes(project, [next]));
}

export function setGateTrigger(project: Project, gateId: string, childId: string): Project {
  const gate = gateOf(project, gateId);
  if (!gate || !(gate.children ?? []).includes(childId) || gate.trigger === childId) return project;
  return replaceNodes(project, [{ ...gate, trigger: childId }]);
}

/** Appends an existing node as a further child of the gate (a conditional one as its condition). */
export function linkChild(project: Project, gateId: string, nodeId: string): Project {
  const gate = gateOf(project, gateId);
  const node = getNode(project, nodeId);
  if (!gate || !node || nodeId === gateId) return project;
  const children = gate.children ?? [];
  if (children.includes(nodeId)) return project;
  if (subtreeIds(project, nodeId).has(gateId)) return project;
  if (node.kind === "conditional") {
    if (conditionOf(gate) !== undefined) return project;
    return replaceNodes(project, [{ ...gate, children: [...children, nodeId], condition: nodeId }]);
  }
  return replaceNodes(project, [{ ...gate, children: [...children, nodeId] }]);
}

/** Moves the node from one gate's children to the end of another's, then prunes. */
export function moveChild(project: Project, fromId: string, nodeId: string, toId: string): Project {
  const from = gateOf(project, fromId);
  const to = gateOf(project, toId);
  const node = getNode(project, nodeId);
  if (!from || !to || !node) return project;
  if (!(from.children ?? []).includes(nodeId)) return project;
  if (toId === fromId || toId === nodeId) return project;
  if ((to.children ?? []).includes(nodeId)) return project;
  if (subtreeIds(project, nodeId).has(toId)) return project;
  const fromChildren = (from.children ?? []).filter((c) => c !== nodeId);
  let newFrom: TreeNode = { ...from, children: fromChildren };
  let newTo: TreeNode;
  if (node.kind === "conditional") {
    if (conditionOf(to) !== undefined) return project;
    newTo = { ...to, children: [...(to.children ?? []), nodeId], condition: nodeId };
    if (from.condition === nodeId) newFrom = without(newFrom, "condition");
  } else {
    newTo = { ...to, children: [...(to.children ?? []), nodeId] };
  }
  // A trigger that left the gate must not come back to life if the node is linked again.
  if (from.trigger === nodeId) newFrom = without(newFrom, "trigger");
  return pruneUnreachable(replaceNodes(project, [newFrom, newTo]));
}

/** Swaps the child with its neighbour before ("up") or after ("down") it. */
export function moveChildStep(project: Project, gateId: string, childId: string, direction: "up" | "down"): Project {
  const gate = gateOf(project, gateId);
  if (!gate) return project;
  const children = gate.children ?? [];
  const i = children.indexOf(childId);
  if (i < 0) return project;
  const j = direction === "up" ? i - 1 : direction === "down" ? i + 1 : -1;
  if (j < 0 || j >= children.length) return project;
  const next = [...children];
  next[i] = children[j];
  next[j] = children[i];
  return replaceNodes(project, [{ ...gate, children: next }]);
}

/** Replaces the gate's children by a permutation of them. */
export function setChildOrder(project: Project, gateId: string, ids: readonly string[]): Project {
  const gate = gateOf(project, gateId);
  if (!gate) return project;
  const children = gate.children ?? [];
  if (ids.length !== children.length) return project;
  if (new Set(ids).size !== ids.length) return project;
  if (!ids.every((id) => children.includes(id))) return project;
  if (ids.every((id, i) => id === children[i])) return project;
  return replaceNodes(project, [{ ...gate, children: [...ids] }]);
}

/** A gate copy without the child, and without a condition or trigger naming it. */
function dropChild(gate: TreeNode, childId: string): TreeNode {
  let next: TreeNode = { ...gate, children: (gate.children ?? []).filter((c) => c !== childId) };
  if (gate.condition === childId) next = without(next, "condition");
  if (gate.trigger === childId) next = without(next, "trigger");
  return next;
}

export function unlinkChild(project: Project, gateId: string, childId: string): Project {
  const gate = gateOf(project, gateId);
  if (!gate || !(gate.children ?? []).includes(childId)) return project;
  return pruneUnreachable(replaceNodes(project, [dropChild(gate, childId)]));
}

/** Takes the node out of every gate's children, then prunes; refused for the top event. */
export function unlinkEverywhere(project: Project, nodeId: string): Project {
  if (nodeId === project.tree.topEventId || !getNode(project, nodeId)) return project;
  const changed: TreeNode[] = [];
  for (const n of Object.values(project.tree.nodes)) {
    if (isGateNode(n) && (n.children ?? []).includes(nodeId)) changed.push(dropChild(n, nodeId));
  }
  if (changed.length === 0) return project;
  return pruneUnreachable(replaceNodes(project, changed));
}

/** Removes the nodes of `removed` and takes their ids out of the remaining gates. */
function removeIds(project: Project, removed: Set<string>): Project {
  const nodes = emptyNodeMap();
  const changed = [...removed];
  for (const n of Object.values(project.tree.nodes)) {
    if (removed.has(n.id)) continue;
    if (isGateNode(n) && (n.children ?? []).some((c) => removed.has(c))) {
      let next: TreeNode = { ...n, children: (n.children ?? []).filter((c) => !removed.has(c)) };
      if (next.condition !== undefined && removed.has(next.condition)) next = without(next, "condition");
      if (next.trigger !== undefined && removed.has(next.trigger)) next = without(next, "trigger");
      nodes[n.id] = next;
      changed.push(n.id);
    } else {
      nodes[n.id] = n;
    }
  }
  noteChangedIds(project.tree.nodes, nodes, changed);
  let next = withNodes(project, nodes);
  if (project.floatingRoots && Object.keys(project.floatingRoots).some((k) => removed.has(k))) {
    const roots = emptyRecord<{ x: number; y: number }>();
    for (const [k, v] of Object.entries(project.floatingRoots)) if (!removed.has(k)) roots[k] = v;
    next = { ...next, floatingRoots: roots };
  }
  return next;
}

function emptyRecord<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

/** Removes the node and all its descendants (shared ones too); refused for the top event. */
export function deleteSubtree(project: Project, nodeId: string): Project {
  if (nodeId === project.tree.topEventId || !getNode(project, nodeId)) return project;
  return removeIds(project, subtreeIds(project, nodeId));
}

/** Removes the node and puts its children in its place under its first parent. */
export function promoteChildren(project: Project, nodeId: string): Project {
  const node = getNode(project, nodeId);
  if (!node || nodeId === project.tree.topEventId || !isGateNode(node)) return project;
  const cond = conditionOf(node);
  const trig = triggerOf(node);
  const promoted = (node.children ?? []).filter((c) => c !== cond && c !== trig);
  if (promoted.length === 0) return project;
  const parents = Object.values(project.tree.nodes).filter(
    (n) => n.id !== nodeId && isGateNode(n) && (n.children ?? []).includes(nodeId),
  );
  if (parents.length === 0) return project;
  const first = parents[0];
  const pc = first.children ?? [];
  const at = pc.indexOf(nodeId);
  const isPromoted = (c: string) => promoted.includes(c);
  const before = pc.slice(0, at).filter((c) => !isPromoted(c) && c !== nodeId);
  const after = pc.slice(at + 1).filter((c) => !isPromoted(c) && c !== nodeId);
  let newFirst: TreeNode = { ...first, children: [...before, ...promoted, ...after] };
  if (first.trigger === nodeId) newFirst = without(newFirst, "trigger");
  if (first.condition === nodeId) newFirst = without(newFirst, "condition");
  const nodes = emptyNodeMap();
  for (const n of Object.values(project.tree.nodes)) {
    if (n.id === nodeId) continue;
    if (n.id === first.id) nodes[n.id] = newFirst;
    else if (isGateNode(n) && (n.children ?? []).includes(nodeId)) nodes[n.id] = dropChild(n, nodeId);
    else nodes[n.id] = n;
  }
  return clampVoteK(pruneUnreachable(withNodes(project, nodes)));
}

/** Removes the listed nodes (never the top event) and their links, then prunes. */
export function deleteNodes(project: Project, ids: readonly string[]): Project {
  const removed = new Set(ids.filter((id) => id !== project.tree.topEventId && getNode(project, id)));
  if (removed.size === 0) return project;
  return pruneUnreachable(removeIds(project, removed));
}

/** Keeps only the nodes reachable from the top event and the floating roots; always a new project. */
export function pruneUnreachable(project: Project): Project {
  const keep = reachableIds(project);
  const nodes = emptyNodeMap();
  const dropped: string[] = [];
  for (const n of Object.values(project.tree.nodes)) {
    if (keep.has(n.id)) nodes[n.id] = n;
    else dropped.push(n.id);
  }
  noteChangedIds(project.tree.nodes, nodes, dropped);
  let next = withNodes(project, nodes);
  if (project.floatingRoots) {
    const roots = emptyRecord<{ x: number; y: number }>();
    for (const [k, v] of Object.entries(project.floatingRoots)) if (keep.has(k)) roots[k] = v;
    next = { ...next, floatingRoots: roots };
  }
  return next;
}

/** Brings every vote gate's k (1 when absent), or only those of the given ids, into 1..number of children. */
export function clampVoteK(project: Project, ids?: readonly string[]): Project {
  const changed: TreeNode[] = [];
  const nodes = project.tree.nodes;
  for (const n of ids ? ids.map((id) => ownValue(nodes, id)) : Object.values(nodes)) {
    if (!n || !isGateNode(n) || n.gate?.type !== "vote") continue;
    const k = n.gate.k ?? 1;
    const clamped = Math.max(1, Math.min((n.children ?? []).length, k));
    if (clamped !== k) changed.push({ ...n, gate: { ...n.gate, k: clamped } });
  }
  return replaceNodes(project, changed);
}
