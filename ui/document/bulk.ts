// Edits of a multiple selection: which selected nodes take a kind switch or a probability, and
// the kind, probability and mode changes over all of them. Needs ./types, ./nodeMap, ./kinds,
// ./ids and ./idOps. Pure; the input project is returned when no target changes.
import { hasIdPrefix, nextFreeId } from "./ids";
import { emptyIdMap, remapNodeIds, type IdMap } from "./idOps";
import { isKindSwitchLeaf, isProbLeaf, prefixOfKind } from "./kinds";
import { copyRecord, getNode, replaceNodes } from "./nodeMap";
import type { ProbMode, Project, SwitchLeafKind, TreeNode } from "./types";

export interface BulkTargets {
  /** Distinct ids of basic or undeveloped nodes. */
  leafKind: string[];
  /** Distinct ids of basic, undeveloped or conditional nodes. */
  prob: string[];
}

export function bulkTargets(project: Project, ids: readonly string[]): BulkTargets {
  const leafKind: string[] = [];
  const prob: string[] = [];
  for (const id of ids) {
    const n = getNode(project, id);
    if (isKindSwitchLeaf(n) && !leafKind.includes(id)) leafKind.push(id);
    if (isProbLeaf(n) && !prob.includes(id)) prob.push(id);
  }
  return { leafKind, prob };
}

/** Old id → new id for switching the kind-switch targets to the new kind (consecutive numbers). */
export function leavesKindIdMap(project: Project, ids: readonly string[], kind: SwitchLeafKind): IdMap {
  const map = emptyIdMap();
  const toPrefix = prefixOfKind(kind);
  if (toPrefix === undefined) return map;
  const work = copyRecord(project.tree.nodes);
  for (const id of bulkTargets(project, ids).leafKind) {
    const node = getNode(project, id) as TreeNode;
    const from = prefixOfKind(node.kind);
    if (node.kind === kind || from === undefined || !hasIdPrefix(id, from)) continue;
    delete work[id];
    const newId = nextFreeId(work, toPrefix);
    map[id] = newId;
    work[newId] = { ...node, id: newId };
  }
  return map;
}

export function setLeavesKind(project: Project, ids: readonly string[], kind: SwitchLeafKind): Project {
  if (kind !== "basic" && kind !== "undeveloped") return project;
  const changed = bulkTargets(project, ids)
    .leafKind.map((id) => getNode(project, id) as TreeNode)
    .filter((n) => n.kind !== kind)
    .map((n): TreeNode => ({ ...n, kind }));
  if (changed.length === 0) return project;
  const map = leavesKindIdMap(project, ids, kind);
  const next = replaceNodes(project, changed);
  return Object.keys(map).length === 0 ? next : remapNodeIds(next, map);
}

/** The value as `rate` for leaves in rate mode, else as `prob`; undefined removes it. */
export function setLeavesProb(project: Project, ids: readonly string[], value: number | undefined): Project {
  const changed: TreeNode[] = [];
  for (const id of bulkTargets(project, ids).prob) {
    const n = getNode(project, id) as TreeNode;
    const key = n.probMode === "rate" ? "rate" : "prob";
    if (value === undefined) {
      if (!Object.hasOwn(n, key)) continue;
      const next = { ...n };
      delete next[key];
      changed.push(next);
      continue;
    }
    if (Object.hasOwn(n, key) && Object.is(n[key], value)) continue;
    changed.push({ ...n, [key]: value });
  }
  return replaceNodes(project, changed);
}

export function setLeavesProbMode(project: Project, ids: readonly string[], mode: ProbMode): Project {
  if (mode !== "fixed" && mode !== "rate") return project;
  const changed: TreeNode[] = [];
  for (const id of bulkTargets(project, ids).prob) {
    const n = getNode(project, id) as TreeNode;
    if ((n.probMode ?? "fixed") === mode) continue;
    const next: TreeNode = { ...n, probMode: mode };
    delete next[mode === "rate" ? "prob" : "rate"];
    changed.push(next);
  }
  return replaceNodes(project, changed);
}
