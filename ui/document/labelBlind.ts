// Derivations from a project that read no labels, kept across edits that change labels alone:
// typing a name then costs a look at the records the edit replaced instead of a pass over the
// whole tree. Needs ./nodeMap's record of which maps were made from which. Pure but for the one
// remembered answer each derivation keeps.
import { replacedIds } from "./nodeMap";
import type { NodeMap, Project, TreeNode } from "./types";

/** Whether two records of a node agree on every field but the label. */
function sameButLabel(a: TreeNode, b: TreeNode): boolean {
  if (a === b) return true;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) {
    if (k === "label") continue;
    if (!Object.hasOwn(b, k) || !Object.is((a as unknown as Record<string, unknown>)[k], (b as unknown as Record<string, unknown>)[k])) return false;
  }
  return true;
}

/**
 * Whether two node maps hold the same nodes but for labels, told from the records one edit
 * replaced; false when neither map was made from the other.
 */
export function labelsAloneDiffer(a: NodeMap, b: NodeMap): boolean {
  const ids = replacedIds(a, b);
  return ids !== null && ids.every((id) => sameButLabel(a[id], b[id]));
}

/** Whether the two projects agree on everything but node labels. */
function sameButLabels(a: Project, b: Project): boolean {
  if (a === b) return true;
  if (a.tree.topEventId !== b.tree.topEventId) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const k of keys) {
    if (k === "tree") continue;
    if (!Object.hasOwn(b, k) || !Object.is((a as unknown as Record<string, unknown>)[k], (b as unknown as Record<string, unknown>)[k])) return false;
  }
  const ta = Object.keys(a.tree);
  if (ta.length !== Object.keys(b.tree).length) return false;
  for (const k of ta) {
    if (k === "nodes") continue;
    if (!Object.is((a.tree as unknown as Record<string, unknown>)[k], (b.tree as unknown as Record<string, unknown>)[k])) return false;
  }
  return labelsAloneDiffer(a.tree.nodes, b.tree.nodes);
}

/**
 * The derivation with its last answer remembered: a project that differs from the last one in node
 * labels alone gets that answer again. Only for derivations that read no label.
 */
export function labelBlind<T>(derive: (project: Project) => T): (project: Project) => T {
  let last: { project: Project; value: T } | null = null;
  return (project) => {
    if (last && sameButLabels(last.project, project)) {
      last = { project, value: last.value };
      return last.value;
    }
    last = { project, value: derive(project) };
    return last.value;
  };
}
