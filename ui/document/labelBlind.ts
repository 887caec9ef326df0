// Derivations from a project that read no labels, kept across edits that change labels alone:
// typing a name then costs a look at the records the edit replaced instead of a pass over the
// whole tree. Needs ./nodeMap's record of which maps were made from which. Pure but for the one
// remembered answer each derivation keeps.
import { replacedIds } from "./nodeMap";
import type { NodeMap, Project } from "./types";

/** Whether two objects hold the same own keys with the same values (by identity), `skip` aside. */
function sameFieldsBut(a: object, b: object, skip: string): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  return keys.every((k) => k === skip || (Object.hasOwn(y, k) && Object.is(x[k], y[k])));
}

/**
 * Whether two node maps hold the same nodes but for labels, told from the records one edit
 * replaced; false when neither map was made from the other.
 */
function labelsAloneDiffer(a: NodeMap, b: NodeMap): boolean {
  const ids = replacedIds(a, b);
  return ids !== null && ids.every((id) => a[id] === b[id] || sameFieldsBut(a[id], b[id], "label"));
}

/** Whether the two projects agree on everything but node labels. */
function sameButLabels(a: Project, b: Project): boolean {
  if (a === b) return true;
  return sameFieldsBut(a, b, "tree") && sameFieldsBut(a.tree, b.tree, "nodes") && labelsAloneDiffer(a.tree.nodes, b.tree.nodes);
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
