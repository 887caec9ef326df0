// The document store's id changes: each its own undo step, the assistant's conversation told of
// the ids the user changed, and the selection following the ids. Needs the project model's id
// operations, ./history, ./services and ./docState.
import {
  changeLeafKind,
  changeNodeId,
  emptyIdMap,
  getNode,
  idForKindChange,
  idForLeafKindChange,
  leavesKindIdMap,
  remapNodeIds,
  renumberMap,
  setLeavesKind,
  swapNodeIds,
  validateNodeId,
} from "../document";
import type { IdMap, NodeKind, Project, SwitchLeafKind } from "../document";
import { activeDoc, docOf, docsNow } from "./docState";
import { pushStep, remappedSelection } from "./history";
import { storeServices, type GhostCandidate } from "./services";

function idEdit(
  edit: (p: Project) => Project,
  pairsOf: (before: Project) => [string, string][],
): boolean {
  const s = docsNow();
  const tabId = s.activeId;
  const d = docOf(tabId, s);
  if (!d) return false;
  const pairs = pairsOf(d.project);
  const next = edit(d.project);
  if (next === d.project) return false;
  const map = emptyIdMap();
  for (const [a, b] of pairs) map[a] = b;
  pushStep(tabId, d, next, false, pairs.length > 0 ? remappedSelection(d, map) : {});
  if (pairs.length > 0) storeServices().noteIdChanges(tabId, pairs);
  return true;
}

/**
 * Gives a node a new id; refused when `validateNodeId` objects (an id of another form than letters
 * and digits, which the document reader or the selection keys would not take, or one in use).
 */
export function renameNodeId(oldId: string, newId: string): void {
  const d = activeDoc();
  if (!d || validateNodeId(d.project, oldId, newId) !== null) return;
  idEdit((p) => changeNodeId(p, oldId, newId), () => [[oldId, newId]]);
}

/** Exchanges the ids of two existing nodes (a swap never merges nodes). */
export function swapNodeId(a: string, b: string): void {
  idEdit((p) => swapNodeIds(p, a, b), () => [[a, b], [b, a]]);
}

/** Renumbers every id breadth first; answers how many ids changed and the map. */
export function renumber(): { count: number; map: IdMap } {
  const d = activeDoc();
  if (!d) return { count: 0, map: emptyIdMap() };
  const map = renumberMap(d.project);
  const changed = idEdit((p) => remapNodeIds(p, map), () => Object.entries(map));
  return changed ? { count: Object.keys(map).length, map } : { count: 0, map: emptyIdMap() };
}

export function setLeafKind(id: string, kind: SwitchLeafKind): void {
  idEdit(
    (p) => changeLeafKind(p, id, kind),
    (before) => {
      const newId = idForLeafKindChange(before, id, kind as NodeKind);
      return newId === null ? [] : [[id, newId]];
    },
  );
}

export function setLeafKindMany(ids: readonly string[], kind: SwitchLeafKind): void {
  idEdit(
    (p) => setLeavesKind(p, ids, kind),
    (before) => Object.entries(leavesKindIdMap(before, ids, kind)),
  );
}

/** Adopts the assistant's candidates under the target as one undoable edit. */
export function acceptGhostChildren(
  targetId: string,
  candidates: readonly GhostCandidate[],
  gate?: "and" | "or" | null,
  renameTo?: string,
): void {
  idEdit(
    (p) => storeServices().adoptCandidates(p, targetId, candidates, gate ?? undefined, renameTo),
    (before) => {
      if (getNode(before, targetId)?.kind !== "undeveloped") return [];
      const newId = idForKindChange(before, targetId, "undeveloped", "intermediate");
      return newId === null ? [] : [[targetId, newId]];
    },
  );
}
