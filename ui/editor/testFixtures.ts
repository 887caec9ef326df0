// Small builders of projects for the editor's tests and benchmarks, and a converter from the
// engine's `Tree` JSON (as the reference fault trees are stored) into a project. Test support only:
// nothing in the program imports it.
import { emptyProject, nodeMapOf } from "../document";
import type { GateSpec, GateType, NodeKind, Project, TreeNode } from "../document";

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

interface TreeJson {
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

/**
 * A random tree of about `size` nodes: gates of two to six inputs, about a tenth of the inputs
 * shared with an earlier gate, deterministic for a seed.
 */
export function randomProject(size: number, seed = 1): Project {
  let s = seed >>> 0 || 1;
  const rnd = (): number => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
  const types: GateType[] = ["and", "or", "vote", "or", "and"];
  const nodes: TreeNode[] = [{ id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: [] }];
  const open: TreeNode[] = [nodes[0]];
  let gates = 0;
  let leaves = 0;
  while (nodes.length < size && open.length > 0) {
    const parent = open.shift() as TreeNode;
    const n = 2 + Math.floor(rnd() * 5);
    for (let i = 0; i < n && nodes.length < size; i++) {
      const r = rnd();
      if (r < 0.1 && leaves > 0) {
        const shared = "X" + (1 + Math.floor(rnd() * leaves));
        if (!parent.children?.includes(shared)) parent.children?.push(shared);
        continue;
      }
      let child: TreeNode;
      if (r < 0.45) {
        gates++;
        child = { id: "M" + gates, kind: "intermediate", label: "中间事件" + gates, gate: { type: types[gates % types.length] }, children: [] };
        open.push(child);
      } else {
        leaves++;
        child = { id: "X" + leaves, kind: "basic", label: "基本事件" + leaves, prob: 0.01 };
      }
      nodes.push(child);
      parent.children?.push(child.id);
    }
  }
  // Gates left without inputs get one leaf each, so every gate is a real gate.
  for (const g of nodes) {
    if (g.gate && g.children?.length === 0) {
      leaves++;
      const x: TreeNode = { id: "X" + leaves, kind: "basic", label: "基本事件" + leaves, prob: 0.01 };
      nodes.push(x);
      g.children.push(x.id);
    }
  }
  const p = emptyProject("random", "2026-01-01T00:00:00.000Z");
  return { ...p, tree: { topEventId: "T", nodes: nodeMapOf(nodes) } };
}
