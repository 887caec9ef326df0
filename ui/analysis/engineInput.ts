// The conversion of a project into the engine's input and the analysis key that tells whether a
// stored curve or process view still belongs to a project. Needs ../document. Pure; validates
// nothing (the engine answers bad trees with its own error records), but the ids it generates are
// always free, so they never clash with the tree's own.
import { conditionOf, isGateNode, triggerOf } from "../document";
import type { GateSpec, Project, TreeNode } from "../document";
import type { EngineBasicEvent, EngineGate, EngineGateType, EngineHouseEvent, EngineTree } from "./engineTypes";

/** Suffix of the extra gate that carries a conditioned gate's own logic. */
export const BASE_SUFFIX = "__base";

/** The engine's gate type of a spec: vote carries its k (1 when absent), every other type just `type`. */
export function toEngineGate(spec: GateSpec): EngineGateType {
  if (spec.type === "vote") return { type: "vote", k: spec.k ?? 1 };
  return { type: spec.type };
}

/** The children with an fdep gate's trigger moved to the front. */
function orderedInputs(spec: GateSpec, children: string[], trigger: string | undefined): string[] {
  if (spec.type !== "fdep" || trigger === undefined) return [...children];
  return [trigger, ...children.filter((c) => c !== trigger)];
}

/**
 * The id of a conditioned gate's extra gate: `<id>__base`, or when a node or an earlier extra gate
 * already has that id, `<id>__base2`, `<id>__base3`, … the first that is free. Marks it taken.
 */
function freeBaseId(id: string, taken: Set<string>): string {
  let base = id + BASE_SUFFIX;
  for (let n = 2; taken.has(base); n++) base = id + BASE_SUFFIX + n;
  taken.add(base);
  return base;
}

/**
 * The engine gates of one gate node: one gate, or for a conditioned gate of a type other than and
 * and inhibit its own logic as `<id>__base` followed by the AND of that gate and the condition.
 * `taken` holds every id in use (all node ids first) and receives the generated ones, so callers
 * that walk every node in node order get the ids that `toEngineInput` gives.
 */
export function toEngineGates(node: TreeNode, taken: Set<string>): EngineGate[] {
  const spec: GateSpec = node.gate ?? { type: "or" };
  const children = node.children ?? [];
  const cond = conditionOf(node);
  const trig = triggerOf(node);
  if (cond === undefined || spec.type === "and" || spec.type === "inhibit") {
    return [{ id: node.id, gate: toEngineGate(spec), inputs: orderedInputs(spec, children, trig) }];
  }
  // Any other gate with a condition: its own logic over the other children, ANDed with the condition.
  const base = freeBaseId(node.id, taken);
  const own = children.filter((c) => c !== cond);
  return [
    { id: base, gate: toEngineGate(spec), inputs: orderedInputs(spec, own, trig === cond ? undefined : trig) },
    { id: node.id, gate: { type: "and" }, inputs: [base, cond] },
  ];
}

function eventOf(node: TreeNode): EngineBasicEvent {
  const dormancy = node.dormancy ?? null;
  if (node.probMode === "rate") return { id: node.id, rate: node.rate ?? null, dormancy };
  return { id: node.id, prob: node.prob ?? null, dormancy };
}

/** The engine's `Tree` of a project: every node, in node order, sorted into gates, events and houses. */
export function toEngineInput(project: Project): EngineTree {
  const gates: EngineGate[] = [];
  const events: EngineBasicEvent[] = [];
  const houses: EngineHouseEvent[] = [];
  // Generated ids never take the id of a node.
  const taken = new Set(Object.keys(project.tree.nodes));
  for (const node of Object.values(project.tree.nodes)) {
    if (isGateNode(node)) gates.push(...toEngineGates(node, taken));
    else if (node.kind === "house") houses.push({ id: node.id, state: node.state ?? false });
    else events.push(eventOf(node));
  }
  return {
    top: project.tree.topEventId,
    gates,
    events,
    houses,
    task_time: project.taskTime ?? null,
    mc_trials: project.mcTrials ?? null,
    solve_method: project.solveMethod ?? null,
  };
}

/** Text that is equal exactly when two projects give the same analysis input (labels included). */
export function analysisKey(project: Project): string {
  return JSON.stringify({
    nodes: project.tree.nodes,
    root: project.tree.topEventId,
    t: project.taskTime,
    m: project.solveMethod,
    mc: project.mcTrials,
  });
}
