// One step of a document's undo history: what turns the project at one end of an edit into the
// project at the other end. A step holds that project's fields but its node map (shared with the
// project, so they cost nothing), and of the node map only the records that differ from the
// project the step is applied to, with the places of ids that come or go: a history of many edits
// holds what they changed, not a copy of the tree per edit. Each node map has a version token
// that the map rebuilt by a step shares with the map it reproduces, so "the same nodes as the saved
// project" holds again after an undo. Needs the project model.
import { copyNodeMap, emptyNodeMap, invertDelta, nodeDelta, replacedIds, withExtraRecords, withNodeDelta } from "../document";
import type { NodeDelta, NodeMap, Project } from "../document";

export interface HistoryStep {
  /** The target project with an empty node map: its other fields, shared with it. */
  readonly shell: Project;
  /** What turns the node map the step is applied to into the target's. */
  readonly delta: NodeDelta;
  /** The version token of the target's node map. */
  readonly version: object;
}

const NO_NODES: NodeMap = Object.freeze(emptyNodeMap());

const versions = new WeakMap<NodeMap, object>();

/**
 * The node map's version token: one per map, shared by the maps that steps rebuild to hold the
 * same records in the same order. Held weakly by the map.
 */
export function nodesVersion(nodes: NodeMap): object {
  let v = versions.get(nodes);
  if (v === undefined) {
    v = {};
    versions.set(nodes, v);
  }
  return v;
}

/** Whether two node maps are the same map, or one was rebuilt from a step to reproduce the other. */
export function sameNodes(a: NodeMap, b: NodeMap): boolean {
  if (a === b) return true;
  const v = versions.get(a);
  return v !== undefined && v === versions.get(b);
}

/** The step that turns `from` into `to`. */
export function stepTo(from: Project, to: Project): HistoryStep {
  return {
    shell: { ...to, tree: { ...to.tree, nodes: NO_NODES } },
    delta: nodeDelta(from.tree.nodes, to.tree.nodes),
    version: nodesVersion(to.tree.nodes),
  };
}

/**
 * The step back to `current` from the project `step` makes of it: what `stepTo` answers for that
 * pair, made from the step's own delta instead of a comparison of the two maps.
 */
export function stepBack(current: Project, step: HistoryStep): HistoryStep {
  return {
    shell: { ...current, tree: { ...current.tree, nodes: NO_NODES } },
    delta: invertDelta(step.delta, current.tree.nodes),
    version: nodesVersion(current.tree.nodes),
  };
}

/** The step's target, rebuilt from the project the step was made against. */
export function applyStep(current: Project, step: HistoryStep): Project {
  let nodes = withNodeDelta(current, step.delta).tree.nodes;
  // An edit that made an equal map: the copy carries the target's version token.
  if (nodes === current.tree.nodes && versions.get(nodes) !== step.version) nodes = copyNodeMap(nodes);
  if (nodes !== current.tree.nodes) versions.set(nodes, step.version);
  return { ...step.shell, tree: { ...step.shell.tree, nodes } };
}

/**
 * The step made against `before` turned into one with the same target made against `after`: for
 * changes of the project outside the history (a size previewed while a handle is dragged).
 */
export function rebaseStep(step: HistoryStep, before: Project, after: Project): HistoryStep {
  const a = before.tree.nodes;
  const b = after.tree.nodes;
  if (a === b) return step;
  const ids = replacedIds(a, b);
  if (ids !== null) return { ...step, delta: withExtraRecords(step.delta, ids.map((id) => a[id])) };
  return stepTo(after, applyStep(before, step));
}
