// Small project builders for the tests of the project model, its operations and the engine input.
import { emptyProject } from "./factory";
import { nodeMapOf } from "./nodeMap";
import type { GateSpec, GateType, NodeKind, Project, TreeNode } from "./types";

export const FIXED_TIME = "2026-01-02T03:04:05.678Z";

/** A gate node; "T" becomes the top event. */
export function gate(id: string, type: GateType | GateSpec, children: string[], extra: Partial<TreeNode> = {}): TreeNode {
  const spec = typeof type === "string" ? { type } : type;
  return { kind: id === "T" ? "top" : "intermediate", id, label: id, gate: spec, children, ...extra };
}

/** A leaf node of the given kind (basic by default). */
export function leaf(id: string, kind: NodeKind = "basic", extra: Partial<TreeNode> = {}): TreeNode {
  const n: TreeNode = { kind, id, label: id, ...extra };
  if (kind === "house" && n.state === undefined) n.state = true;
  return n;
}

/** A project holding the nodes in the given order, top "T" unless said otherwise. */
export function project(nodes: TreeNode[], extra: Partial<Project> = {}): Project {
  const p = emptyProject("测试", FIXED_TIME);
  return { ...p, tree: { topEventId: "T", nodes: nodeMapOf(nodes) }, ...extra };
}

/** Gate children and kinds per id, for compact comparisons. */
export function shape(p: Project): Record<string, string> {
  const out: Record<string, string> = {};
  for (const n of Object.values(p.tree.nodes)) {
    out[n.id] = n.children ? `${n.kind}:${n.children.join(",")}` : n.kind;
  }
  return out;
}
