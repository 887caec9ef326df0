// Small builders of projects for the picture's and the editor's tests and benchmarks, positions of
// a layout by instance key, and a converter from the engine's `Tree` JSON (as the reference fault
// trees are stored) into a project. Test support only:
// nothing in the program imports it.
import { emptyProject, nodeMapOf } from "../document";
import type { GateSpec, GateType, NodeKind, Project, TreeNode } from "../document";
import { instanceKey, type InstanceLayout } from "./layoutTypes";

export function gate(id: string, type: GateType, children: string[], extra: Partial<TreeNode> = {}): TreeNode {
  return { id, kind: "intermediate", label: "", gate: { type }, children, ...extra };
}

export function leaf(id: string, kind: NodeKind = "basic", extra: Partial<TreeNode> = {}): TreeNode {
  return { id, kind, label: "", ...extra };
}

/** A project whose first node is the top event (its kind is set to "top"). */
export function projectOf(nodes: TreeNode[], extra: Partial<Project> = {}): Project {
  const [top, ...rest] = nodes;
  const p = emptyProject("测试", "2026-01-01T00:00:00.000Z");
  return {
    ...p,
    tree: { topEventId: top.id, nodes: nodeMapOf([{ ...top, kind: "top" }, ...rest]) },
    ...extra,
  };
}

export interface TreeJson {
  top: string;
  gates: { id: string; gate: { type: GateType; k?: number }; inputs: string[] }[];
  events: { id: string; prob?: number | null; rate?: number | null; dormancy?: number | null }[];
  houses?: { id: string; state: boolean }[];
}

/**
 * A project from the engine's input: gates become top or intermediate nodes (an fdep gate's first
 * input its trigger), basic events basic nodes with their data, house events house nodes.
 */
export function projectFromTreeJson(tree: TreeJson, name = "reference"): Project {
  const nodes: TreeNode[] = [];
  for (const g of tree.gates) {
    const spec: GateSpec = g.gate.type === "vote" ? { type: "vote", k: g.gate.k ?? 1 } : { type: g.gate.type };
    const node: TreeNode = {
      id: g.id,
      kind: g.id === tree.top ? "top" : "intermediate",
      label: g.id,
      gate: spec,
      children: [...g.inputs],
    };
    if (g.gate.type === "fdep" && g.inputs.length > 0) node.trigger = g.inputs[0];
    nodes.push(node);
  }
  for (const e of tree.events) {
    const node: TreeNode = { id: e.id, kind: "basic", label: e.id };
    if (typeof e.rate === "number") {
      node.probMode = "rate";
      node.rate = e.rate;
    } else if (typeof e.prob === "number") node.prob = e.prob;
    if (typeof e.dormancy === "number") node.dormancy = e.dormancy;
    nodes.push(node);
  }
  for (const h of tree.houses ?? []) nodes.push({ id: h.id, kind: "house", label: h.id, state: h.state });
  const p = emptyProject(name, "2026-01-01T00:00:00.000Z");
  return { ...p, tree: { topEventId: tree.top, nodes: nodeMapOf(nodes) } };
}

/** A deterministic random number generator (xorshift32): numbers in [0, 1). */
export function xorshift(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

/**
 * A random tree of `size` nodes: each new node goes under a random gate (recent gates more
 * likely, so the tree has depth), about a third of the new nodes are gates, and about one input in
 * ten links an existing leaf, which is then shared. Deterministic for a seed.
 */
export function randomProject(size: number, seed = 1): Project {
  const rnd = xorshift(seed);
  const types: GateType[] = ["and", "or", "vote", "or", "and"];
  const top: TreeNode = { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: [] };
  const nodes: TreeNode[] = [top];
  const gates: TreeNode[] = [top];
  const leaves: TreeNode[] = [];
  const pickGate = (): TreeNode => gates[Math.floor(gates.length * Math.sqrt(rnd()))];
  while (nodes.length < size) {
    const parent = pickGate();
    const kids = parent.children as string[];
    if (rnd() < 0.1 && leaves.length > 0) {
      const shared = leaves[Math.floor(rnd() * leaves.length)].id;
      if (!kids.includes(shared)) kids.push(shared);
      continue;
    }
    let child: TreeNode;
    if (rnd() < 0.33) {
      const n = gates.length;
      child = { id: "M" + n, kind: "intermediate", label: "中间事件" + n, gate: { type: types[n % types.length], k: 2 }, children: [] };
      gates.push(child);
    } else {
      const n = leaves.length + 1;
      child = { id: "X" + n, kind: "basic", label: "基本事件" + n, prob: 0.01 };
      leaves.push(child);
    }
    nodes.push(child);
    kids.push(child.id);
  }
  // Gates left without inputs get one leaf each.
  for (const g of gates) {
    if ((g.children as string[]).length === 0) {
      const x: TreeNode = { id: "X" + (leaves.length + 1), kind: "basic", label: "基本事件", prob: 0.01 };
      leaves.push(x);
      nodes.push(x);
      (g.children as string[]).push(x.id);
    }
  }
  const p = emptyProject("random", "2026-01-01T00:00:00.000Z");
  return { ...p, tree: { topEventId: "T", nodes: nodeMapOf(nodes) } };
}

/**
 * A random tree of about `size` nodes with every kind of gate and leaf: static gates over any
 * inputs (an inhibit gate with its condition), dynamic ones over basic events (an fdep gate's first
 * input its trigger), basic, undeveloped and house events, shared leaves, and a few gates and
 * leaves of their own width or radius. Deterministic for a seed.
 */
export function mixedRandomProject(size: number, seed = 1): Project {
  const rnd = xorshift(seed);
  const types: GateType[] = ["or", "and", "vote", "inhibit", "or", "pand", "spare", "seq", "fdep", "and"];
  const top: TreeNode = { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: [] };
  const nodes: TreeNode[] = [top];
  const gates: TreeNode[] = [top];
  const leaves: TreeNode[] = [];
  const kidsOf = (g: TreeNode) => g.children as string[];
  const addLeaf = (under: TreeNode, kind: NodeKind = "basic"): TreeNode => {
    const x: TreeNode = { id: "X" + nodes.length, kind, label: "事件" + nodes.length };
    if (kind === "house") x.state = true;
    if (rnd() < 0.05) x.radius = 20 + Math.floor(rnd() * 30);
    nodes.push(x);
    leaves.push(x);
    kidsOf(under).push(x.id);
    return x;
  };
  while (nodes.length < size) {
    const parent = gates[Math.floor(gates.length * Math.sqrt(rnd()))];
    const r = rnd();
    if (r < 0.08 && leaves.length > 0) {
      const shared = leaves[Math.floor(rnd() * leaves.length)].id;
      if (!kidsOf(parent).includes(shared) && parent.condition !== shared) kidsOf(parent).push(shared);
    } else if (r < 0.4) {
      const type = types[gates.length % types.length];
      const g: TreeNode = { id: "M" + nodes.length, kind: "intermediate", label: "门" + nodes.length, gate: type === "vote" ? { type, k: 2 } : { type }, children: [] };
      if (rnd() < 0.05) g.width = 80 + Math.floor(rnd() * 120) + 0.5;
      nodes.push(g);
      kidsOf(parent).push(g.id);
      if (type === "inhibit") g.condition = addLeaf(g, "conditional").id;
      if (type === "pand" || type === "spare" || type === "seq" || type === "fdep") {
        const n = 2 + Math.floor(rnd() * 3);
        for (let i = 0; i < n; i++) addLeaf(g);
        if (type === "fdep") g.trigger = kidsOf(g)[0];
      }
      gates.push(g);
    } else {
      addLeaf(parent, rnd() < 0.85 ? "basic" : rnd() < 0.5 ? "undeveloped" : "house");
    }
  }
  for (const g of gates) if (kidsOf(g).length === (g.condition ? 1 : 0)) addLeaf(g);
  const p = emptyProject("mixed", "2026-01-01T00:00:00.000Z");
  return { ...p, tree: { topEventId: "T", nodes: nodeMapOf(nodes) } };
}

/** Positions by instance key. */
export function pos(layout: InstanceLayout): Record<string, [number, number]> {
  const out: Record<string, [number, number]> = {};
  for (const i of layout.instances) out[instanceKey(i)] = [i.x, i.y];
  return out;
}

/** T (or) over X1 and X2. */
export const twoLeaves: Project = projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]);
