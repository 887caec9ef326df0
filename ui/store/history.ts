// The document store's history: one undo step per edit that changes the project (the tab turns
// dirty when its project differs from the saved one), undo and redo that keep the typed meta and
// report fields, and the selection and free layout brought along with each step. Needs the project
// model, the layout (free positions), ./docState and ./historySteps (what a step holds).
import { clampVoteK, getNode, isLivePath, replacedIds } from "../document";
import type { BreakEntry, IdMap, NodePath, Point, Project, ProjectTree } from "../document";
import { allInstances, layoutTree, seedFreePositions, type DisplayMode } from "../picture";
import { docOf, docsNow, patchActive, patchDoc, type AnalysisState, type DocState } from "./docState";
import { applyStep, nodesVersion, rebaseStep, sameNodes, stepBack, stepTo } from "./historySteps";

// ---------------------------------------------------------------------------------------------
// Document comparison and restored projects

function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.hasOwn(b, k) && Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** The same top event and the same nodes (a map an undo or redo rebuilt counts as the one it reproduces). */
function sameTree(a: ProjectTree, b: ProjectTree): boolean {
  return shallowEqual({ ...a, nodes: null }, { ...b, nodes: null }) && sameNodes(a.nodes, b.nodes);
}

/**
 * The two projects hold the same document: the same tree, layout, breaks and floating roots (by
 * identity, as edits share what they do not change), equal meta and report fields and settings.
 */
export function sameDocument(a: Project, b: Project): boolean {
  if (a === b) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    const x = (a as unknown as Record<string, unknown>)[k];
    const y = (b as unknown as Record<string, unknown>)[k];
    if (Object.is(x, y)) continue;
    if ((k === "meta" || k === "report") && shallowEqual(x, y)) continue;
    if (k === "tree" && sameTree(a.tree, b.tree)) continue;
    return false;
  }
  return true;
}

/**
 * A project restored by undo or redo with the current `meta` and `report`: those are typed
 * outside the tree and are not part of an edit's history. The restored project itself when they
 * agree.
 */
function withDocumentData(restored: Project, current: Project): Project {
  let next = restored;
  if (!shallowEqual(restored.meta, current.meta)) next = { ...next, meta: current.meta };
  if (!shallowEqual(restored.report, current.report)) {
    next = { ...next };
    if (current.report === undefined) delete next.report;
    else next.report = current.report;
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// Selection and layout after an edit

/** The path when it is live in the project, else null. */
export function keepLivePath(project: Project, path: NodePath | null): NodePath | null {
  return path !== null && isLivePath(project, path) ? path : null;
}

/** Only the breaks of existing intermediate nodes; the input when all are kept. */
export function dropStaleBreaks(project: Project): Project {
  const breaks = project.breaks;
  if (!breaks) return project;
  const keys = Object.keys(breaks);
  const kept = keys.filter((id) => getNode(project, id)?.kind === "intermediate");
  if (kept.length === keys.length) return project;
  const out = Object.create(null) as Record<string, BreakEntry>;
  for (const id of kept) out[id] = breaks[id];
  return { ...project, breaks: out };
}

function samePoints(a: Record<string, Point>, b: Record<string, Point>): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.hasOwn(b, k) && a[k].x === b[k].x && a[k].y === b[k].y);
}

/**
 * In free layout mode: a position for every place drawn in the standard layout (stored ones
 * kept, new ones seeded beside their siblings or below their parent), places no longer drawn
 * dropped. Any other mode, or nothing to change: the input.
 */
export function reseedFreeLayout(project: Project, displayMode: DisplayMode): Project {
  if (project.layoutMode !== "free") return project;
  const layout = seedFreePositions(allInstances(layoutTree(project, displayMode, "standard")), project.layout);
  return samePoints(layout, project.layout) ? project : { ...project, layout };
}

/** The selection of the places still live; the same values (so views keep theirs) when all are. */
export function selectionAfter(project: Project, d: DocState): Pick<DocState, "selectedPath" | "selectedPaths"> {
  const live = d.selectedPaths.filter((p) => isLivePath(project, p));
  return {
    selectedPath: keepLivePath(project, d.selectedPath),
    selectedPaths: live.length === d.selectedPaths.length ? d.selectedPaths : live,
  };
}

export function remappedSelection(d: DocState, map: IdMap): Pick<DocState, "selectedPath" | "selectedPaths"> {
  const remap = (path: NodePath): NodePath => path.map((id) => (Object.hasOwn(map, id) ? map[id] : id));
  return {
    selectedPath: d.selectedPath === null ? null : remap(d.selectedPath),
    selectedPaths: d.selectedPaths.map(remap),
  };
}

/** Fields that put a new project in place, with the dirty flag that follows from it. */
export function projectFields(d: DocState, project: Project): Pick<DocState, "project" | "dirty"> {
  return { project, dirty: !sameDocument(project, d.savedProject) };
}

/**
 * Fields that put a new project in place without an undo step. The steps at both ends of the
 * history are made against the current project: when the change touches the nodes they are
 * remade against the new one, so undo and redo still lead to the projects they led to.
 */
export function projectChange(d: DocState, project: Project): Partial<DocState> {
  const fields: Partial<DocState> = projectFields(d, project);
  if (project.tree.nodes === d.project.tree.nodes) return fields;
  const last = d.past.length - 1;
  if (last >= 0) fields.past = [...d.past.slice(0, last), rebaseStep(d.past[last], d.project, project)];
  if (d.future.length > 0) fields.future = [rebaseStep(d.future[0], d.project, project), ...d.future.slice(1)];
  return fields;
}

/** The analysis record without the last run's result or failure (the record itself when it has none). */
function withoutResult(analysis: AnalysisState): AnalysisState {
  if (analysis.result === null && analysis.computeError === null) return analysis;
  return { ...analysis, result: null, computeError: null };
}

/** Records one undo step to the new project. */
export function pushStep(tabId: string, d: DocState, next: Project, keepResult: boolean, extra: Partial<DocState> = {}): void {
  const fields: Partial<DocState> = {
    past: [...d.past, stepTo(next, d.project)],
    future: [],
    ...projectFields(d, next),
    ...extra,
  };
  if (!keepResult) fields.analysis = withoutResult(d.analysis);
  patchDoc(tabId, fields);
}

/**
 * The one path of most edits: applies the edit, brings vote thresholds into range and, in free
 * layout, seeds the new places; records an undo step only when the project changed. Answers
 * whether it did.
 */
export function commitEdit(tabId: string, edit: (project: Project) => Project, keepResult = false): boolean {
  const d = docOf(tabId);
  if (!d) return false;
  const edited = edit(d.project);
  // A map this path made has every threshold in range: then only the records the edit replaced
  // need a look, not the whole tree.
  const replaced = edited !== d.project && clamped.has(nodesVersion(d.project.tree.nodes)) ? replacedIds(d.project.tree.nodes, edited.tree.nodes) : null;
  let next = clampVoteK(edited, replaced ?? undefined);
  if (next === d.project) return false;
  if (next.layoutMode === "free") next = reseedFreeLayout(next, d.displayMode);
  clamped.add(nodesVersion(next.tree.nodes));
  pushStep(tabId, d, next, keepResult, selectionAfter(next, d));
  return true;
}

/**
 * The version tokens of the node maps `commitEdit` made (vote thresholds all in range), held
 * weakly; a map that undo or redo rebuilds shares its token with the map it reproduces.
 */
const clamped = new WeakSet<object>();

/** `commitEdit` on the active tab. */
export function commit(edit: (project: Project) => Project, keepResult = false): boolean {
  return commitEdit(docsNow().activeId, edit, keepResult);
}

/** The edit followed by dropping the breaks of nodes it removed. */
export const withBreaks = (edit: (p: Project) => Project) => (p: Project) => dropStaleBreaks(edit(p));

/** Steps back; the current meta and report fields stay; dirty follows the saved project. */
export function undo(): void {
  patchActive((d) => {
    if (d.past.length === 0) return null;
    const step = d.past[d.past.length - 1];
    const restored = withDocumentData(applyStep(d.project, step), d.project);
    return {
      ...projectFields(d, restored),
      past: d.past.slice(0, -1),
      future: [stepBack(d.project, step), ...d.future],
      analysis: withoutResult(d.analysis),
      ...selectionAfter(restored, d),
    };
  });
}

export function redo(): void {
  patchActive((d) => {
    if (d.future.length === 0) return null;
    const restored = withDocumentData(applyStep(d.project, d.future[0]), d.project);
    return {
      ...projectFields(d, restored),
      past: [...d.past, stepBack(d.project, d.future[0])],
      future: d.future.slice(1),
      analysis: withoutResult(d.analysis),
      ...selectionAfter(restored, d),
    };
  });
}
