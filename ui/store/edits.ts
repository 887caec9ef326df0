// The document store's edits of the tree that commit one undo step: selection, adding, deleting,
// values, gates, links, moves, free positions and the assistant's whole-project edits. Needs the
// project model's pure edits, ./history and ./docState.
import {
  addChildNode,
  addConditionNode,
  addGateChildNode,
  addSiblingNode,
  applyNodeRadius,
  applyNodeWidth,
  bulkTargets,
  copyRecord,
  deleteNodes,
  deleteSubtree,
  getNode,
  idPrefixByKind,
  isDormancyValue,
  isFloatingRoot,
  isProbValue,
  isRateValue,
  linkChild,
  moveChild,
  moveChildStep,
  nextFreeId,
  promoteChildren,
  removeConditionNode,
  selectionKey,
  setAllLeavesProbMode,
  setHouseEventState,
  setLeafDormancy,
  setLeafProb,
  setLeafProbMode,
  setLeafRate,
  setLeavesProb,
  setLeavesProbMode,
  setNodeGate,
  setNodeLabel,
  setProjectMcTrials,
  setProjectSolveMethod,
  setProjectTaskTime,
  unlinkChild,
  unlinkEverywhere,
} from "../document";
import type { AddableKind, GateSpec, NodePath, Point, ProbMode, Project, SolveMethod } from "../document";
import { storeServices } from "./services";
import { activeDoc, patchActive } from "./docState";
import { commit, commitEdit, dropStaleBreaks, withBreaks } from "./history";

// Selection (no undo step)

export function selectPath(path: NodePath | null): void {
  patchActive({ selectedPath: path, selectedPaths: path === null ? [] : [path] });
}

export function toggleSelect(path: NodePath): void {
  patchActive((d) => {
    const key = selectionKey(path);
    const has = d.selectedPaths.some((p) => selectionKey(p) === key);
    const selectedPaths = has ? d.selectedPaths.filter((p) => selectionKey(p) !== key) : [...d.selectedPaths, path];
    return { selectedPaths, selectedPath: selectedPaths.length > 0 ? selectedPaths[selectedPaths.length - 1] : null };
  });
}

export function selectMany(paths: NodePath[]): void {
  patchActive({ selectedPaths: paths, selectedPath: paths.length > 0 ? paths[paths.length - 1] : null });
}

function isAddable(kind: string): kind is AddableKind {
  return Object.hasOwn(idPrefixByKind, kind);
}

/** Adds a child of the kind; answers its id, or null when refused. */
export function addChild(parentId: string, kind: AddableKind): string | null {
  const d = activeDoc();
  if (!d || !isAddable(kind)) return null;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind[kind]);
  commit((p) => addChildNode(p, parentId, kind));
  const now = activeDoc();
  if (!now || !getNode(now.project, predicted)) return null;
  storeServices().setLastKind(kind);
  return predicted;
}

export function addGateChild(parentId: string, gate: GateSpec): string | null {
  const d = activeDoc();
  if (!d) return null;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind.intermediate);
  if (!commit((p) => addGateChildNode(p, parentId, gate))) return null;
  storeServices().setLastKind("intermediate");
  return predicted;
}

export function addSibling(path: NodePath): string | null {
  const d = activeDoc();
  if (!d || path.length < 2) return null;
  const parentId = path[path.length - 2];
  const sibling = getNode(d.project, path[path.length - 1]);
  if (!sibling || !isAddable(sibling.kind)) return null;
  const kind = sibling.kind;
  const gate = kind === "intermediate" && sibling.gate ? { ...sibling.gate } : undefined;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind[kind]);
  if (!commit((p) => addSiblingNode(p, parentId, sibling.id, kind, gate))) return null;
  storeServices().setLastKind(kind);
  return predicted;
}

export function deleteNode(nodeId: string): void {
  commit(withBreaks((p) => (isFloatingRoot(p, nodeId) && getNode(p, nodeId) ? deleteNodes(p, [nodeId]) : deleteSubtree(p, nodeId))));
}

export function deleteKeepChildren(nodeId: string): void {
  commit(withBreaks((p) => promoteChildren(p, nodeId)));
}

export function deleteMany(ids: readonly string[]): void {
  commit(withBreaks((p) => deleteNodes(p, ids)));
  patchActive({ selectedPath: null, selectedPaths: [] });
}

export const rename = (id: string, label: string) => void commit((p) => setNodeLabel(p, id, label));
// Values are stored only within the ranges the document reader and the engine accept: a value
// outside them is refused; null clears the value.

/** Sets (null: clears) a leaf's fixed probability; refused outside 0..1. */
export function setProb(id: string, prob: number | null): void {
  if (prob !== null && !isProbValue(prob)) return;
  commit((p) => setLeafProb(p, id, prob ?? undefined));
}
export const setProbMode = (id: string, mode: ProbMode) => void commit((p) => setLeafProbMode(p, id, mode));
export const setAllProbMode = (mode: ProbMode) => void commit((p) => setAllLeavesProbMode(p, mode));
/** Sets (null: clears) a leaf's failure rate; refused when negative or not finite. */
export function setRate(id: string, rate: number | null): void {
  if (rate !== null && !isRateValue(rate)) return;
  commit((p) => setLeafRate(p, id, rate ?? undefined));
}

/** Sets a standby leaf's dormancy factor; refused outside 0..1. */
export function setDormancy(id: string, alpha: number): void {
  if (!isDormancyValue(alpha)) return;
  commit((p) => setLeafDormancy(p, id, alpha));
}
export const setNodeWidth = (id: string, width: number | null) =>
  void commit((p) => applyNodeWidth(p, id, width ?? undefined), true);
export const setNodeRadius = (id: string, radius: number | null) =>
  void commit((p) => applyNodeRadius(p, id, radius ?? undefined), true);
/**
 * Sets (null: clears) the rate of the rate-mode leaves among the ids and the probability of the
 * others; refused as a whole when the value is outside the range of one of them.
 */
export function setProbMany(ids: readonly string[], value: number | null): void {
  const d = activeDoc();
  if (!d) return;
  if (value !== null) {
    const targets = bulkTargets(d.project, ids).prob.map((id) => getNode(d.project, id));
    if (!targets.every((n) => (n?.probMode === "rate" ? isRateValue(value) : isProbValue(value)))) return;
  }
  commit((p) => setLeavesProb(p, ids, value ?? undefined));
}
export const setProbModeMany = (ids: readonly string[], mode: ProbMode) => void commit((p) => setLeavesProbMode(p, ids, mode));
export const setTaskTime = (t: number | null) => void commit((p) => setProjectTaskTime(p, t ?? undefined));
export const setMcTrials = (n: number | null) => void commit((p) => setProjectMcTrials(p, n ?? undefined));
export const setSolveMethod = (m: SolveMethod | null) => void commit((p) => setProjectSolveMethod(p, m ?? undefined));
export const setHouseState = (id: string, state: boolean) => void commit((p) => setHouseEventState(p, id, state));
export const setGateType = (id: string, gate: GateSpec) => void commit((p) => setNodeGate(p, id, gate));
/** Makes the gate an INHIBIT gate with a condition (one added when it has none), as one step. */
export const setInhibitGate = (id: string) =>
  void commit((p) => addConditionNode(setNodeGate(p, id, { type: "inhibit" }), id));
export const reorderChild = (gateId: string, childId: string, direction: "up" | "down") =>
  void commit((p) => moveChildStep(p, gateId, childId, direction));
export const deleteEverywhere = (id: string) => void commit(withBreaks((p) => unlinkEverywhere(p, id)));
export const link = (gateId: string, nodeId: string) => void commit((p) => linkChild(p, gateId, nodeId));
export const addCondition = (gateId: string) => void commit((p) => addConditionNode(p, gateId));
export const removeCondition = (gateId: string) => void commit((p) => removeConditionNode(p, gateId));

export function unlinkAt(path: NodePath): void {
  if (path.length < 2) return;
  commit(withBreaks((p) => unlinkChild(p, path[path.length - 2], path[path.length - 1])));
}

export function moveAt(path: NodePath, toGateId: string): void {
  if (path.length < 2) return;
  commit(withBreaks((p) => moveChild(p, path[path.length - 2], path[path.length - 1], toGateId)));
}

/** The assistant's tree tools store their project as one undoable edit of that tab. */
export function applyAgentProject(tabId: string, project: Project): void {
  commitEdit(tabId, () => dropStaleBreaks(project));
}

/** Merges positions into the free layout (given keys win), keeping the analysis result. */
export function setFreePositions(positions: Record<string, Point>): void {
  commit((p) => {
    const entries = Object.entries(positions).filter(([k, v]) => {
      const old = Object.hasOwn(p.layout, k) ? p.layout[k] : undefined;
      return !old || old.x !== v.x || old.y !== v.y;
    });
    if (entries.length === 0) return p;
    const layout = copyRecord(p.layout);
    for (const [k, v] of entries) layout[k] = { x: v.x, y: v.y };
    return { ...p, layout };
  }, true);
}
