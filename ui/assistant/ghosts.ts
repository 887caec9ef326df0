// Ghost candidates: the display copy of a project with proposed causes hung under their target as
// undeveloped children, under ids that no real node can have. Needs the project model. Pure.
import { getNode, isProposalTarget, nodeMapOf } from "../document";
import type { GateType, Project, TreeNode } from "../document";

const GHOST_PREFIX = "__ghost:";

export function ghostId(candidateId: string): string {
  return GHOST_PREFIX + candidateId;
}

export function isGhostId(id: string): boolean {
  return id.startsWith(GHOST_PREFIX);
}

export function candidateIdOfGhost(id: string): string {
  return id.slice(GHOST_PREFIX.length);
}

/** The current type when the target has children; else the proposed one when it is "and" or "or". */
export function proposalGateType(current: GateType, childCount: number, proposed: string | undefined): GateType {
  if (childCount > 0) return current;
  return proposed === "and" || proposed === "or" ? proposed : current;
}

const LEAF_ONLY_FIELDS = ["prob", "probSource", "probMode", "rate", "dormancy", "radius"] as const;

/** The project with the nodes as undeveloped children of a proposal target; unchanged otherwise. */
export function appendUndevelopedChildren(
  project: Project,
  targetId: string,
  nodes: readonly { id: string; label: string }[],
  gate?: string,
): Project {
  const target = getNode(project, targetId);
  if (!target || nodes.length === 0 || !isProposalTarget(target)) return project;
  const added: TreeNode[] = nodes.map((n) => ({ kind: "undeveloped", id: n.id, label: n.label }));
  let next: TreeNode;
  if (target.kind === "undeveloped") {
    const rest: TreeNode = { ...target };
    for (const f of LEAF_ONLY_FIELDS) delete rest[f];
    next = { ...rest, kind: "intermediate", gate: { type: proposalGateType("or", 0, gate) }, children: added.map((n) => n.id) };
  } else {
    const children = target.children ?? [];
    const type = proposalGateType(target.gate?.type ?? "or", children.length, gate);
    next = { ...target, gate: type === target.gate?.type ? target.gate : { type }, children: [...children, ...added.map((n) => n.id)] };
  }
  const list = Object.values(project.tree.nodes).map((n) => (n.id === targetId ? next : n));
  return { ...project, tree: { ...project.tree, nodes: nodeMapOf([...list, ...added]) } };
}

/** The display copy with the candidates under their ghost ids. */
export function withGhostChildren(
  project: Project,
  targetId: string,
  candidates: readonly { id: string; label: string }[],
  gate?: string,
): Project {
  return appendUndevelopedChildren(
    project,
    targetId,
    candidates.map((c) => ({ id: ghostId(c.id), label: c.label })),
    gate,
  );
}
