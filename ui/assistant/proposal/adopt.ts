// Adopting proposed causes: fresh D ids for the candidates, the candidates hung under their target
// as undeveloped children, the proposed name, and the target's new M id when it was undeveloped.
// Also the filter that keeps a proposal from repeating the target's children. Needs the project
// model and ../ghosts. Pure.
import { changeNodeId, getNode, idForKindChange, nextFreeId, nodeMapOf, setNodeLabel, type Project } from "../../document";
import { appendUndevelopedChildren } from "../ghosts";

export interface CandidateLabel {
  label: string;
}

/** The candidates with the next free D ids, one after the other. */
export function allocateCandidateIds(project: Project, candidates: readonly CandidateLabel[]): { id: string; label: string }[] {
  const taken = nodeMapOf(Object.values(project.tree.nodes));
  return candidates.map((c) => {
    const id = nextFreeId(taken, "D");
    taken[id] = { kind: "undeveloped", id, label: c.label };
    return { id, label: c.label };
  });
}

/** The project with the candidates adopted under the target; the project itself when nothing changes. */
export function adoptCandidates(
  project: Project,
  targetId: string,
  candidates: readonly CandidateLabel[],
  gate?: "and" | "or",
  rename?: string,
): Project {
  if (candidates.length === 0) return project;
  const wasUndeveloped = getNode(project, targetId)?.kind === "undeveloped";
  let next = appendUndevelopedChildren(project, targetId, allocateCandidateIds(project, candidates), gate);
  if (next === project) return project;
  const name = rename?.trim() ?? "";
  if (name !== "") next = setNodeLabel(next, targetId, name);
  if (wasUndeveloped) {
    const newId = idForKindChange(next, targetId, "undeveloped", "intermediate");
    if (newId !== null) next = changeNodeId(next, targetId, newId);
  }
  return next;
}

/** The candidates whose trimmed label is not among the trimmed labels. */
export function dropExistingLabels<C extends CandidateLabel>(candidates: readonly C[], labels: readonly string[]): C[] {
  const existing = new Set(labels.map((l) => l.trim()));
  return candidates.filter((c) => !existing.has(c.label.trim()));
}
