// Setting the properties of one node (label, probability, mode, rate, dormancy, house state,
// gate, drawn size, leaf kind) and of the project (mission time, trial count, method). Needs
// ./types, ./nodeMap, ./kinds and ./idOps. Pure; a setter that finds the value already in place,
// or a node that does not take it, returns the input project.
import { changeNodeId, idForLeafKindChange } from "./idOps";
import { isGateNode, isKindSwitchLeaf, isProbLeaf } from "./kinds";
import { getNode, replaceNodes } from "./nodeMap";
import type { GateSpec, NodeKind, ProbMode, Project, SolveMethod, TreeNode } from "./types";

type NodeField = "label" | "prob" | "rate" | "dormancy" | "state" | "width" | "radius";

/** The node with the field set (or removed when the value is undefined); the node itself when equal. */
function withField<K extends NodeField>(node: TreeNode, key: K, value: TreeNode[K] | undefined): TreeNode {
  if (value === undefined) {
    if (!Object.hasOwn(node, key)) return node;
    const copy = { ...node };
    delete copy[key];
    return copy;
  }
  if (Object.hasOwn(node, key) && Object.is(node[key], value)) return node;
  return { ...node, [key]: value };
}

function setField<K extends NodeField>(
  project: Project,
  id: string,
  accepts: (n: TreeNode) => boolean,
  key: K,
  value: TreeNode[K] | undefined,
): Project {
  const node = getNode(project, id);
  if (!node || !accepts(node)) return project;
  const next = withField(node, key, value);
  return next === node ? project : replaceNodes(project, [next]);
}

const anyNode = () => true;

export function setNodeLabel(project: Project, id: string, label: string): Project {
  return setField(project, id, anyNode, "label", label);
}

/** Sets the fixed probability (`probSource` is kept); undefined removes it. */
export function setLeafProb(project: Project, id: string, prob: number | undefined): Project {
  return setField(project, id, isProbLeaf, "prob", prob);
}

/** Sets the failure rate; undefined removes it. */
export function setLeafRate(project: Project, id: string, rate: number | undefined): Project {
  return setField(project, id, isProbLeaf, "rate", rate);
}

export function setLeafDormancy(project: Project, id: string, dormancy: number): Project {
  return setField(project, id, isProbLeaf, "dormancy", dormancy);
}

/** The leaf in the mode, without the other mode's value; the leaf itself when already in it. */
function inMode(node: TreeNode, mode: ProbMode): TreeNode {
  if ((node.probMode ?? "fixed") === mode) return node;
  const next: TreeNode = { ...node, probMode: mode };
  delete next[mode === "rate" ? "prob" : "rate"];
  return next;
}

export function setLeafProbMode(project: Project, id: string, mode: ProbMode): Project {
  const node = getNode(project, id);
  if (!node || !isProbLeaf(node) || (mode !== "fixed" && mode !== "rate")) return project;
  const next = inMode(node, mode);
  return next === node ? project : replaceNodes(project, [next]);
}

/** Every probability leaf not yet in the mode switched to it. */
export function setAllLeavesProbMode(project: Project, mode: ProbMode): Project {
  if (mode !== "fixed" && mode !== "rate") return project;
  const changed: TreeNode[] = [];
  for (const n of Object.values(project.tree.nodes)) {
    if (!isProbLeaf(n)) continue;
    const next = inMode(n, mode);
    if (next !== n) changed.push(next);
  }
  return replaceNodes(project, changed);
}

export function setHouseEventState(project: Project, id: string, state: boolean): Project {
  return setField(project, id, (n) => n.kind === "house", "state", state);
}

/** Replaces the gate; any type but "fdep" drops the trigger (the condition stays). */
export function setNodeGate(project: Project, id: string, gate: GateSpec): Project {
  const node = getNode(project, id);
  if (!node || !isGateNode(node)) return project;
  const spec: GateSpec = gate.k === undefined ? { type: gate.type } : { type: gate.type, k: gate.k };
  const sameGate = node.gate?.type === spec.type && node.gate?.k === spec.k;
  const dropTrigger = spec.type !== "fdep" && Object.hasOwn(node, "trigger");
  if (sameGate && !dropTrigger) return project;
  const next: TreeNode = { ...node, gate: sameGate && node.gate ? node.gate : spec };
  if (dropTrigger) delete next.trigger;
  return replaceNodes(project, [next]);
}

/** Sets (or with undefined removes) the drawn width of a gate box or conditional event. */
export function applyNodeWidth(project: Project, id: string, width: number | undefined): Project {
  const accepts = (n: TreeNode) => n.kind === "top" || n.kind === "intermediate" || n.kind === "conditional";
  return setField(project, id, accepts, "width", width);
}

/** Sets (or with undefined removes) the drawn radius of a basic, undeveloped or house event. */
export function applyNodeRadius(project: Project, id: string, radius: number | undefined): Project {
  const accepts = (n: TreeNode) => n.kind === "basic" || n.kind === "undeveloped" || n.kind === "house";
  return setField(project, id, accepts, "radius", radius);
}

/** Switches a leaf between basic and undeveloped, renaming X… to D… (and back) when the id has that form. */
export function changeLeafKind(project: Project, id: string, kind: "basic" | "undeveloped"): Project {
  const node = getNode(project, id);
  if (!node || !isKindSwitchLeaf(node) || node.kind === kind || (kind !== "basic" && kind !== "undeveloped")) {
    return project;
  }
  const newId = idForLeafKindChange(project, id, kind as NodeKind);
  const changed = replaceNodes(project, [{ ...node, kind }]);
  return newId === null ? changed : changeNodeId(changed, id, newId);
}

function setProjectKey<K extends "taskTime" | "mcTrials" | "solveMethod">(
  project: Project,
  key: K,
  value: Project[K] | undefined,
): Project {
  if (value === undefined) {
    if (!Object.hasOwn(project, key)) return project;
    const next = { ...project };
    delete next[key];
    return next;
  }
  if (Object.hasOwn(project, key) && Object.is(project[key], value)) return project;
  return { ...project, [key]: value };
}

export function setProjectTaskTime(project: Project, taskTime: number | undefined): Project {
  return setProjectKey(project, "taskTime", taskTime);
}

export function setProjectMcTrials(project: Project, trials: number | undefined): Project {
  return setProjectKey(project, "mcTrials", trials);
}

export function setProjectSolveMethod(project: Project, method: SolveMethod | undefined): Project {
  return setProjectKey(project, "solveMethod", method);
}
