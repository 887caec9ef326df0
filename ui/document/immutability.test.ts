// Property: no operation changes its input, every result keeps the structural invariants, and a
// result that is not the input differs from it.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import * as ops from "./index";
import type { GateSpec, GateType, NodeKind, Project, TreeNode } from "./index";
import { project } from "./testProjects";

const GATE_TYPES: GateType[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare", "fdep"];
const LEAF_KINDS: NodeKind[] = ["basic", "undeveloped", "conditional", "house"];
const STRANGERS = ["X99", "constructor", "toString", "__proto__", ""];

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

const projectArb = fc
  .record({
    gates: fc.array(fc.record({ type: fc.constantFrom(...GATE_TYPES), k: fc.option(fc.integer({ min: 0, max: 4 }), { nil: undefined }) }), { minLength: 1, maxLength: 7 }),
    leaves: fc.array(
      fc.record({
        kind: fc.constantFrom(...LEAF_KINDS),
        prob: fc.option(fc.double({ min: 0, max: 1, noNaN: true }), { nil: undefined }),
        rateMode: fc.boolean(),
      }),
      { maxLength: 8 },
    ),
    edges: fc.array(fc.tuple(fc.nat(), fc.nat()), { maxLength: 30 }),
    marks: fc.array(fc.nat(), { maxLength: 6 }),
    floating: fc.boolean(),
    oddId: fc.boolean(),
  })
  .map(({ gates, leaves, edges, marks, floating, oddId }) => {
    const count = gates.length + leaves.length;
    const ids: string[] = [];
    gates.forEach((_, i) => ids.push(i === 0 ? "T" : floating && i === gates.length - 1 ? "F1" : `M${i}`));
    leaves.forEach((l, i) => {
      const prefix = { basic: "X", undeveloped: "D", conditional: "C", house: "H" }[l.kind as string];
      ids.push(oddId && i === 0 ? "toString" : `${prefix}${i + 1}`);
    });
    const nodes: TreeNode[] = gates.map((g, i): TreeNode => {
      const gate: GateSpec = g.k === undefined ? { type: g.type } : { type: g.type, k: g.k };
      return { kind: i === 0 ? "top" : "intermediate", id: ids[i], label: `门${i}`, gate, children: [] };
    });
    leaves.forEach((l, i) => {
      const n: TreeNode = { kind: l.kind, id: ids[gates.length + i], label: `事件${i}` };
      if (l.kind === "house") n.state = true;
      else if (l.rateMode) Object.assign(n, { probMode: "rate", rate: 0.01 });
      else if (l.prob !== undefined) n.prob = l.prob;
      nodes.push(n);
    });
    // Edges only go from a gate to a later node: no cycles.
    for (const [a, b] of edges) {
      const g = a % gates.length;
      if (count - g - 1 <= 0) continue;
      const c = g + 1 + (b % (count - g - 1));
      const children = nodes[g].children as string[];
      if (!children.includes(ids[c])) children.push(ids[c]);
    }
    for (const m of marks) {
      const g = nodes[m % gates.length];
      const children = g.children as string[];
      if (children.length === 0) continue;
      const pick = children[m % children.length];
      const node = nodes[ids.indexOf(pick)];
      if (node.kind === "conditional") g.condition = pick;
      else if (g.gate?.type === "fdep") g.trigger = pick;
    }
    const layout: Record<string, { x: number; y: number }> = {};
    for (const n of nodes) layout[`T/${n.id}`] = { x: 1, y: 2 };
    const extra: Partial<Project> = { layout, breaks: { [ids[gates.length > 1 ? 1 : 0]]: { x: 0, y: 0, n: 1 } } };
    if (floating && gates.length > 1) extra.floatingRoots = { F1: { x: 5, y: 5 } };
    return project(nodes, extra);
  });

type Op = (p: Project, id: (n: number) => string, n: number, x: number) => Project;

const OPS: Record<string, Op> = {
  addChildNode: (p, id, n) => ops.addChildNode(p, id(n), (["intermediate", "basic", "undeveloped", "house"] as const)[n % 4]),
  addGateChildNode: (p, id, n) => ops.addGateChildNode(p, id(n), { type: GATE_TYPES[n % 8] }),
  addSiblingNode: (p, id, n) => ops.addSiblingNode(p, id(n), id(n + 1), "intermediate", { type: GATE_TYPES[n % 8] }),
  addConditionNode: (p, id, n) => ops.addConditionNode(p, id(n)),
  removeConditionNode: (p, id, n) => ops.removeConditionNode(p, id(n)),
  setGateTrigger: (p, id, n) => ops.setGateTrigger(p, id(n), id(n + 2)),
  linkChild: (p, id, n) => ops.linkChild(p, id(n), id(n * 3 + 1)),
  moveChild: (p, id, n) => ops.moveChild(p, id(n), id(n + 1), id(n + 2)),
  moveChildStep: (p, id, n) => ops.moveChildStep(p, id(n), id(n + 1), n % 2 ? "up" : "down"),
  setChildOrder: (p, id, n) => {
    const c = ops.getNode(p, id(n))?.children ?? [];
    return ops.setChildOrder(p, id(n), [...c].reverse());
  },
  unlinkChild: (p, id, n) => ops.unlinkChild(p, id(n), id(n + 1)),
  unlinkEverywhere: (p, id, n) => ops.unlinkEverywhere(p, id(n)),
  deleteSubtree: (p, id, n) => ops.deleteSubtree(p, id(n)),
  promoteChildren: (p, id, n) => ops.promoteChildren(p, id(n)),
  deleteNodes: (p, id, n) => ops.deleteNodes(p, [id(n), id(n + 3)]),
  clampVoteK: (p) => ops.clampVoteK(p),
  remapNodeIds: (p, id, n) => ops.remapNodeIds(p, { [id(n)]: `Z${n}`, [id(n + 1)]: id(n) }),
  changeNodeId: (p, id, n) => ops.changeNodeId(p, id(n), `Y${n}`),
  swapNodeIds: (p, id, n) => ops.swapNodeIds(p, id(n), id(n + 1)),
  renumber: (p) => ops.remapNodeIds(p, ops.renumberMap(p)),
  setNodeLabel: (p, id, n) => ops.setNodeLabel(p, id(n), n % 2 ? "新" : id(n)),
  setLeafProb: (p, id, n, x) => ops.setLeafProb(p, id(n), x),
  setLeafProbMode: (p, id, n) => ops.setLeafProbMode(p, id(n), n % 2 ? "rate" : "fixed"),
  setAllLeavesProbMode: (p, _id, n) => ops.setAllLeavesProbMode(p, n % 2 ? "rate" : "fixed"),
  setLeafRate: (p, id, n, x) => ops.setLeafRate(p, id(n), x),
  setLeafDormancy: (p, id, n, x) => ops.setLeafDormancy(p, id(n), x),
  setHouseEventState: (p, id, n) => ops.setHouseEventState(p, id(n), n % 2 === 0),
  setNodeGate: (p, id, n) => ops.setNodeGate(p, id(n), { type: GATE_TYPES[n % 8] }),
  applyNodeWidth: (p, id, n) => ops.applyNodeWidth(p, id(n), n % 2 ? 140 : undefined),
  applyNodeRadius: (p, id, n) => ops.applyNodeRadius(p, id(n), n % 2 ? 36 : undefined),
  changeLeafKind: (p, id, n) => ops.changeLeafKind(p, id(n), n % 2 ? "basic" : "undeveloped"),
  setProjectTaskTime: (p, _id, n) => ops.setProjectTaskTime(p, n % 3 ? n : undefined),
  setProjectMcTrials: (p, _id, n) => ops.setProjectMcTrials(p, n % 3 ? n : undefined),
  setProjectSolveMethod: (p, _id, n) => ops.setProjectSolveMethod(p, n % 2 ? "exact" : undefined),
  setLeavesKind: (p, id, n) => ops.setLeavesKind(p, [id(n), id(n + 1), id(n + 2)], n % 2 ? "basic" : "undeveloped"),
  setLeavesProb: (p, id, n, x) => ops.setLeavesProb(p, [id(n), id(n + 1)], x),
  setLeavesProbMode: (p, id, n) => ops.setLeavesProbMode(p, [id(n), id(n + 1)], n % 2 ? "rate" : "fixed"),
  pruneUnreachable: (p) => ops.pruneUnreachable(p),
};

/** Structural invariants that every operation keeps. */
function checkInvariants(p: Project) {
  const nodes = p.tree.nodes;
  for (const [key, n] of Object.entries(nodes)) {
    expect(n.id).toBe(key);
    for (const c of n.children ?? []) expect(Object.hasOwn(nodes, c), `${key} → ${c}`).toBe(true);
  }
  // No cycles: a topological order exists.
  const indegree = new Map<string, number>(Object.keys(nodes).map((k) => [k, 0]));
  for (const n of Object.values(nodes)) for (const c of new Set(n.children ?? [])) indegree.set(c, (indegree.get(c) ?? 0) + 1);
  const queue = [...indegree].filter(([, d]) => d === 0).map(([k]) => k);
  let seen = 0;
  while (queue.length > 0) {
    const id = queue.pop() as string;
    seen++;
    for (const c of new Set(nodes[id].children ?? [])) {
      const d = (indegree.get(c) as number) - 1;
      indegree.set(c, d);
      if (d === 0) queue.push(c);
    }
  }
  expect(seen).toBe(Object.keys(nodes).length);
}

describe("edit operations", () => {
  it("never mutate their input and keep the invariants", () => {
    const step = fc.record({ op: fc.constantFrom(...Object.keys(OPS)), n: fc.nat({ max: 40 }), x: fc.double({ min: 0, max: 1, noNaN: true }) });
    fc.assert(
      fc.property(projectArb, fc.array(step, { minLength: 1, maxLength: 12 }), (start, steps) => {
        let p = deepFreeze(start);
        checkInvariants(p);
        for (const s of steps) {
          const ids = [...Object.keys(p.tree.nodes), ...STRANGERS];
          const id = (k: number) => ids[k % ids.length];
          const before = JSON.stringify(p);
          const next = OPS[s.op](p, id, s.n, s.x);
          expect(JSON.stringify(p)).toBe(before);
          if (next !== p && s.op !== "pruneUnreachable") expect(JSON.stringify(next), s.op).not.toBe(before);
          checkInvariants(next);
          p = deepFreeze(next);
        }
      }),
      { numRuns: 400 },
    );
  });
});
