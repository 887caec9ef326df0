// The document store: the open documents (tabs) with their undo history, selection, analysis
// results and file state, the tab order, the active tab and the recent files. Needs the project
// model and its pure operations, the layout, the engine bridge, ./documentFile, ./recentFiles and
// ./services. Every change to a document goes through a named action below; an edit that changes
// nothing records nothing. Asynchronous actions read the state again after every await and apply
// their outcome to the tab as it is then, dropping it when the tab is gone or the tree changed.
import { create } from "zustand";
import {
  addChildNode,
  addConditionNode,
  addGateChildNode,
  addSiblingNode,
  applyNodeRadius,
  applyNodeWidth,
  changeLeafKind,
  changeNodeId,
  clampVoteK,
  copyRecord,
  deleteNodes,
  deleteSubtree,
  emptyIdMap,
  freshProject,
  getNode,
  idForKindChange,
  idForLeafKindChange,
  idPrefixByKind,
  isFloatingRoot,
  isLivePath,
  leavesKindIdMap,
  linkChild,
  moveChild,
  moveChildStep,
  nextFreeId,
  projectFromTemplate,
  promoteChildren,
  remapNodeIds,
  removeConditionNode,
  renumberMap,
  selectionKey,
  setAllLeavesProbMode,
  setGateTrigger,
  setHouseEventState,
  setLeafDormancy,
  setLeafProb,
  setLeafProbMode,
  setLeafRate,
  setLeavesKind,
  setLeavesProb,
  setLeavesProbMode,
  setNodeGate,
  setNodeLabel,
  setProjectMcTrials,
  setProjectSolveMethod,
  setProjectTaskTime,
  swapNodeIds,
  triggerOf,
  unlinkChild,
  unlinkEverywhere,
  UNTITLED,
  withNodes,
  FLOATING_FDEP_PREFIX,
} from "../document";
import type {
  AddableKind,
  BreakEntry,
  GateSpec,
  IdMap,
  LayoutMode,
  NodeKind,
  NodePath,
  NodeSize,
  Point,
  ProbMode,
  Project,
  ReportInfo,
  SolveMethod,
  SwitchLeafKind,
  TreeNode,
} from "../document";
import {
  analysisKey,
  analyzeCurve,
  analyzeProcess,
  analyzeTree,
  engineErrorTexts,
  toEngineInput,
  type AnalyzeResult,
  type CurvePoint,
  type ProcessTrace,
} from "../analysis";
import { allInstances, arrangeBlocks, instanceKey, layoutTree, rowExtraFor, seedFreePositions, type DisplayMode } from "../picture/layout";
import { nodeSizeOf, tierRadius } from "../picture/nodeSize";
import { chooseOpenPath, chooseSavePath, documentNameFromPath, errorMessage, readProjectFile, writeProjectFile } from "./documentFile";
import { addRecentFile, loadRecentFiles, removeRecentFile, storeRecentFiles, type RecentFile } from "./recentFiles";
import { storeServices, type GhostCandidate } from "./services";

export type ViewMode = "model" | "analysis";

/** One open document. "None" is null. */
export interface DocState {
  project: Project;
  /** The primary selection: the last element of `selectedPaths`. */
  selectedPath: NodePath | null;
  selectedPaths: NodePath[];
  /** Undo snapshots, oldest first. */
  past: Project[];
  /** Redo snapshots, next first. */
  future: Project[];
  result: AnalyzeResult | null;
  computeError: string[] | null;
  computing: boolean;
  curve: CurvePoint[] | null;
  /** `analysisKey` of the project that `curve` or `curveError` was made for. */
  curveKey: string | null;
  curveError: string[] | null;
  process: ProcessTrace | null;
  processKey: string | null;
  processError: string[] | null;
  displayMode: DisplayMode;
  viewMode: ViewMode;
  filePath: string | null;
  /** The project differs from `savedProject`. */
  dirty: boolean;
  /** The project as last opened or saved (as first made, for a new document). */
  savedProject: Project;
}

export interface DocumentData {
  docs: Record<string, DocState>;
  /** "" when no tab is open. */
  activeId: string;
  order: string[];
  recentFiles: RecentFile[];
}

export const CURVE_FAILED = "曲线计算失败";
export const PROCESS_FAILED = "计算过程失败";
export const SAVE_FAILED = "保存失败：";
export const OPEN_FAILED = "打开失败：";
export const CURVE_POINTS = 60;
export const openPathFailedText = (path: string) => "打不开「" + documentNameFromPath(path) + "」：文件已损坏或不存在";

export function newDocState(project: Project, filePath: string | null = null): DocState {
  return {
    project,
    selectedPath: null,
    selectedPaths: [],
    past: [],
    future: [],
    result: null,
    computeError: null,
    computing: false,
    curve: null,
    curveKey: null,
    curveError: null,
    process: null,
    processKey: null,
    processError: null,
    displayMode: "full",
    viewMode: "model",
    filePath,
    dirty: false,
    savedProject: project,
  };
}

export const useDocumentStore = create<DocumentData>()(() => ({
  docs: {},
  activeId: "",
  order: [],
  recentFiles: loadRecentFiles(),
}));

const get = () => useDocumentStore.getState();
const set = (partial: Partial<DocumentData>) => useDocumentStore.setState(partial);

/** The tab's document, or undefined when no such tab is open. */
export function docOf(tabId: string, state: DocumentData = get()): DocState | undefined {
  return Object.hasOwn(state.docs, tabId) ? state.docs[tabId] : undefined;
}

export function activeDoc(state: DocumentData = get()): DocState | undefined {
  return docOf(state.activeId, state);
}

/** The active document's value picked by the selector; the view re-renders when that value changes. */
export function useActiveDoc<T>(selector: (doc: DocState | undefined) => T): T {
  return useDocumentStore((s) => selector(activeDoc(s)));
}

// ---------------------------------------------------------------------------------------------
// Document comparison and snapshots

function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.hasOwn(b, k) && Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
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
    return false;
  }
  return true;
}

/**
 * A snapshot restored by undo or redo with the current `meta` and `report`: those are typed
 * outside the tree and are not part of an edit's history. The snapshot itself when they agree.
 */
function withDocumentData(snapshot: Project, current: Project): Project {
  let next = snapshot;
  if (!shallowEqual(snapshot.meta, current.meta)) next = { ...next, meta: current.meta };
  if (!shallowEqual(snapshot.report, current.report)) {
    next = { ...next };
    if (current.report === undefined) delete next.report;
    else next.report = current.report;
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// Internal operations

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

function selectionAfter(project: Project, d: DocState): Pick<DocState, "selectedPath" | "selectedPaths"> {
  return {
    selectedPath: keepLivePath(project, d.selectedPath),
    selectedPaths: d.selectedPaths.filter((p) => isLivePath(project, p)),
  };
}

function remappedSelection(d: DocState, map: IdMap): Pick<DocState, "selectedPath" | "selectedPaths"> {
  const remap = (path: NodePath): NodePath => path.map((id) => (Object.hasOwn(map, id) ? map[id] : id));
  return {
    selectedPath: d.selectedPath === null ? null : remap(d.selectedPath),
    selectedPaths: d.selectedPaths.map(remap),
  };
}

/** Sets fields of a tab without an undo step; nothing when the tab does not exist. */
export function patchDoc(tabId: string, fields: Partial<DocState>): void {
  const s = get();
  const d = docOf(tabId, s);
  if (!d) return;
  set({ docs: { ...s.docs, [tabId]: { ...d, ...fields } } });
}

/** Fields that put a new project in place, with the dirty flag that follows from it. */
function projectFields(d: DocState, project: Project): Pick<DocState, "project" | "dirty"> {
  return { project, dirty: !sameDocument(project, d.savedProject) };
}

/** Records one undo step to the new project. */
function pushStep(tabId: string, d: DocState, next: Project, keepResult: boolean, extra: Partial<DocState> = {}): void {
  const fields: Partial<DocState> = {
    past: [...d.past, d.project],
    future: [],
    ...projectFields(d, next),
    ...extra,
  };
  if (!keepResult) {
    fields.result = null;
    fields.computeError = null;
  }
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
  let next = clampVoteK(edit(d.project));
  if (next === d.project) return false;
  if (next.layoutMode === "free") next = reseedFreeLayout(next, d.displayMode);
  pushStep(tabId, d, next, keepResult, selectionAfter(next, d));
  return true;
}

function commit(edit: (project: Project) => Project, keepResult = false): boolean {
  return commitEdit(get().activeId, edit, keepResult);
}

const withBreaks = (edit: (p: Project) => Project) => (p: Project) => dropStaleBreaks(edit(p));

function newTabId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === "function") return c.randomUUID();
  // Outside a secure context: a version-4 UUID from random bytes.
  const b = c.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Opens the project in a new active tab and answers its id. */
export function openDocTab(project: Project, filePath: string | null = null): string {
  const id = newTabId();
  const s = get();
  set({ docs: { ...s.docs, [id]: newDocState(project, filePath) }, order: [...s.order, id], activeId: id });
  return id;
}

export function noteRecentFile(path: string): void {
  const recentFiles = addRecentFile(get().recentFiles, { path, savedAt: Date.now() });
  set({ recentFiles });
  storeRecentFiles(recentFiles);
}

function forgetRecentFile(path: string): void {
  const recentFiles = removeRecentFile(get().recentFiles, path);
  set({ recentFiles });
  storeRecentFiles(recentFiles);
}

function tabWithPath(path: string): string | undefined {
  const s = get();
  return s.order.find((id) => docOf(id, s)?.filePath === path);
}

// ---------------------------------------------------------------------------------------------
// Tabs and files

export function newTab(): string {
  return openDocTab(freshProject(UNTITLED));
}

/** Raises "未知模板：" + id for an unknown template. */
export function newFromTemplate(templateId: string): string {
  return openDocTab(projectFromTemplate(templateId));
}

/**
 * The open dialog, then the chosen document in a new tab (or the tab that already shows it).
 * A failure is shown as the toast "打开失败：" + its text.
 */
export async function openTab(): Promise<void> {
  try {
    const path = await chooseOpenPath();
    if (path === null) return;
    const open = tabWithPath(path);
    if (open !== undefined) {
      switchTab(open);
      return;
    }
    const project = await readProjectFile(path);
    // Another open of the same path may have finished meanwhile: its tab wins.
    const nowOpen = tabWithPath(path);
    if (nowOpen !== undefined) {
      switchTab(nowOpen);
      return;
    }
    openDocTab(project, path);
    noteRecentFile(path);
  } catch (e) {
    storeServices().showToast(OPEN_FAILED + errorMessage(e));
  }
}

export const openProject = openTab;

/** Opens the document at the path; a failure drops the path from the recent files with a toast. */
export async function openPath(path: string): Promise<void> {
  const open = tabWithPath(path);
  if (open !== undefined) {
    switchTab(open);
    return;
  }
  let project: Project;
  try {
    project = await readProjectFile(path);
  } catch {
    forgetRecentFile(path);
    storeServices().showToast(openPathFailedText(path));
    return;
  }
  const nowOpen = tabWithPath(path);
  if (nowOpen !== undefined) {
    switchTab(nowOpen);
    return;
  }
  openDocTab(project, path);
  noteRecentFile(path);
}

export function openRecent(path: string): Promise<void> {
  return openPath(path);
}

/** Replaces every tab by the given documents (session restore); clean tabs, recent files untouched. */
export function restoreTabs(documents: readonly { project: Project; filePath: string | null }[], activeIndex = 0): void {
  const docs: Record<string, DocState> = {};
  const order: string[] = [];
  for (const doc of documents) {
    const id = newTabId();
    docs[id] = newDocState(doc.project, doc.filePath);
    order.push(id);
  }
  const index = Math.max(0, Math.min(Number.isFinite(activeIndex) ? Math.trunc(activeIndex) : 0, order.length - 1));
  set({ docs, order, activeId: order.length > 0 ? order[index] : "" });
}

export function closeTab(tabId: string): void {
  storeServices().stopConversation(tabId);
  const s = get();
  if (!docOf(tabId, s)) return;
  computeRuns.delete(tabId);
  const index = s.order.indexOf(tabId);
  const order = s.order.filter((id) => id !== tabId);
  const docs = { ...s.docs };
  delete docs[tabId];
  let activeId = s.activeId;
  if (order.length === 0) activeId = "";
  else if (activeId === tabId) activeId = order[Math.min(Math.max(index, 0), order.length - 1)];
  set({ docs, order, activeId });
}

export function switchTab(tabId: string): void {
  if (docOf(tabId)) set({ activeId: tabId });
}

export function reorderTabs(from: number, to: number): void {
  const order = [...get().order];
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < order.length;
  if (from === to || !inside(from) || !inside(to)) return;
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  set({ order });
}

/**
 * Saves the active tab (asking for a path when it has none). Resolves to true when written. The
 * tab turns clean only when its project is still the one written; a failure is shown as the toast
 * "保存失败：" + its text and leaves the tab as it was.
 */
export async function saveProject(): Promise<boolean> {
  const tabId = get().activeId;
  const d = docOf(tabId);
  if (!d) return false;
  const project = d.project;
  let written: Project;
  let path: string | null = d.filePath;
  try {
    if (path === null) path = await chooseSavePath(project);
    if (path === null) return false;
    written = await writeProjectFile(project, path);
  } catch (e) {
    storeServices().showToast(SAVE_FAILED + errorMessage(e));
    return false;
  }
  const now = docOf(tabId);
  if (now) {
    const name = written.meta.name;
    const current =
      now.project === project
        ? written
        : now.project.meta.name === name
          ? now.project
          : { ...now.project, meta: { ...now.project.meta, name } };
    patchDoc(tabId, { filePath: path, savedProject: written, project: current, dirty: !sameDocument(current, written) });
  }
  noteRecentFile(path);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Selection (no undo step)

function patchActive(fields: Partial<DocState> | ((d: DocState) => Partial<DocState> | null)): void {
  const s = get();
  const d = docOf(s.activeId, s);
  if (!d) return;
  const f = typeof fields === "function" ? fields(d) : fields;
  if (f) patchDoc(s.activeId, f);
}

export function selectPath(path: NodePath | null): void {
  patchActive({ selectedPath: path, selectedPaths: path === null ? [] : [path] });
}

export function toggleSelect(path: NodePath): void {
  patchActive((d) => {
    const key = selectionKey(path);
    const has = d.selectedPaths.some((p) => selectionKey(p) === key);
    const selectedPaths = has ? d.selectedPaths.filter((p) => selectionKey(p) !== key) : [...d.selectedPaths, path];
    return { selectedPaths, selectedPath: selectedPaths.length > 0 ? selectedPaths[selectedPaths.length - 1] : null };
  });
}

export function selectMany(paths: NodePath[]): void {
  patchActive({ selectedPaths: paths, selectedPath: paths.length > 0 ? paths[paths.length - 1] : null });
}

// ---------------------------------------------------------------------------------------------
// Edits that commit

function isAddable(kind: string): kind is AddableKind {
  return Object.hasOwn(idPrefixByKind, kind);
}

/** Adds a child of the kind; answers its id, or null when refused. */
export function addChild(parentId: string, kind: AddableKind): string | null {
  const d = activeDoc();
  if (!d || !isAddable(kind)) return null;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind[kind]);
  commit((p) => addChildNode(p, parentId, kind));
  const now = activeDoc();
  if (!now || !getNode(now.project, predicted)) return null;
  storeServices().setLastKind(kind);
  return predicted;
}

export function addGateChild(parentId: string, gate: GateSpec): string | null {
  const d = activeDoc();
  if (!d) return null;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind.intermediate);
  if (!commit((p) => addGateChildNode(p, parentId, gate))) return null;
  storeServices().setLastKind("intermediate");
  return predicted;
}

export function addSibling(path: NodePath): string | null {
  const d = activeDoc();
  if (!d || path.length < 2) return null;
  const parentId = path[path.length - 2];
  const sibling = getNode(d.project, path[path.length - 1]);
  if (!sibling || !isAddable(sibling.kind)) return null;
  const kind = sibling.kind;
  const gate = kind === "intermediate" && sibling.gate ? { ...sibling.gate } : undefined;
  const predicted = nextFreeId(d.project.tree.nodes, idPrefixByKind[kind]);
  if (!commit((p) => addSiblingNode(p, parentId, sibling.id, kind, gate))) return null;
  storeServices().setLastKind(kind);
  return predicted;
}

export function deleteNode(nodeId: string): void {
  commit(withBreaks((p) => (isFloatingRoot(p, nodeId) && getNode(p, nodeId) ? deleteNodes(p, [nodeId]) : deleteSubtree(p, nodeId))));
}

export function deleteKeepChildren(nodeId: string): void {
  commit(withBreaks((p) => promoteChildren(p, nodeId)));
}

export function deleteMany(ids: readonly string[]): void {
  commit(withBreaks((p) => deleteNodes(p, ids)));
  patchActive({ selectedPath: null, selectedPaths: [] });
}

export const rename = (id: string, label: string) => void commit((p) => setNodeLabel(p, id, label));
export const setProb = (id: string, prob: number) => void commit((p) => setLeafProb(p, id, prob));
export const setProbMode = (id: string, mode: ProbMode) => void commit((p) => setLeafProbMode(p, id, mode));
export const setAllProbMode = (mode: ProbMode) => void commit((p) => setAllLeavesProbMode(p, mode));
export const setRate = (id: string, rate: number) => void commit((p) => setLeafRate(p, id, rate));
export const setDormancy = (id: string, alpha: number) => void commit((p) => setLeafDormancy(p, id, alpha));
export const setNodeWidth = (id: string, width: number | null) =>
  void commit((p) => applyNodeWidth(p, id, width ?? undefined), true);
export const setNodeRadius = (id: string, radius: number | null) =>
  void commit((p) => applyNodeRadius(p, id, radius ?? undefined), true);
export const setProbMany = (ids: readonly string[], value: number) => void commit((p) => setLeavesProb(p, ids, value));
export const setProbModeMany = (ids: readonly string[], mode: ProbMode) => void commit((p) => setLeavesProbMode(p, ids, mode));
export const setTaskTime = (t: number | null) => void commit((p) => setProjectTaskTime(p, t ?? undefined));
export const setMcTrials = (n: number | null) => void commit((p) => setProjectMcTrials(p, n ?? undefined));
export const setSolveMethod = (m: SolveMethod | null) => void commit((p) => setProjectSolveMethod(p, m ?? undefined));
export const setHouseState = (id: string, state: boolean) => void commit((p) => setHouseEventState(p, id, state));
export const setGateType = (id: string, gate: GateSpec) => void commit((p) => setNodeGate(p, id, gate));
export const reorderChild = (gateId: string, childId: string, direction: "up" | "down") =>
  void commit((p) => moveChildStep(p, gateId, childId, direction));
export const deleteEverywhere = (id: string) => void commit(withBreaks((p) => unlinkEverywhere(p, id)));
export const link = (gateId: string, nodeId: string) => void commit((p) => linkChild(p, gateId, nodeId));
export const addCondition = (gateId: string) => void commit((p) => addConditionNode(p, gateId));
export const removeCondition = (gateId: string) => void commit((p) => removeConditionNode(p, gateId));

export function unlinkAt(path: NodePath): void {
  if (path.length < 2) return;
  commit(withBreaks((p) => unlinkChild(p, path[path.length - 2], path[path.length - 1])));
}

export function moveAt(path: NodePath, toGateId: string): void {
  if (path.length < 2) return;
  commit(withBreaks((p) => moveChild(p, path[path.length - 2], path[path.length - 1], toGateId)));
}

/** The assistant's tree tools store their project as one undoable edit of that tab. */
export function applyAgentProject(tabId: string, project: Project): void {
  commitEdit(tabId, () => dropStaleBreaks(project));
}

function breaksOf(p: Project): Record<string, BreakEntry> {
  return copyRecord(p.breaks ?? (Object.create(null) as Record<string, BreakEntry>));
}

/**
 * Adds a transfer break with the smallest free number and arranges every block anew beside the
 * main tree, or removes the node's break. Only intermediate nodes take a break.
 */
export function toggleBreak(nodeId: string): void {
  const d = activeDoc();
  if (!d) return;
  commit((p) => {
    if (getNode(p, nodeId)?.kind !== "intermediate") return p;
    const breaks = breaksOf(p);
    if (Object.hasOwn(breaks, nodeId)) {
      delete breaks[nodeId];
      return { ...p, breaks };
    }
    const used = new Set(Object.values(breaks).map((b) => b.n));
    let n = 1;
    while (used.has(n)) n++;
    breaks[nodeId] = { x: 0, y: 0, n };
    const withBreak = { ...p, breaks };
    const origins = arrangeBlocks(withBreak, d.displayMode);
    const arranged = copyRecord(breaks);
    for (const [id, o] of Object.entries(origins)) {
      if (Object.hasOwn(arranged, id)) arranged[id] = { ...arranged[id], x: o.x, y: o.y };
    }
    return { ...p, breaks: arranged };
  });
}

export function moveBreak(nodeId: string, x: number, y: number): void {
  commit((p) => {
    const b = p.breaks && Object.hasOwn(p.breaks, nodeId) ? p.breaks[nodeId] : undefined;
    if (!b || (b.x === x && b.y === y)) return p;
    const breaks = breaksOf(p);
    breaks[nodeId] = { ...b, x, y };
    return { ...p, breaks };
  });
}

export function arrangeBreaks(positions: Record<string, Point>): void {
  commit((p) => {
    if (!p.breaks) return p;
    const breaks = breaksOf(p);
    let changed = false;
    for (const [id, pos] of Object.entries(positions)) {
      if (!Object.hasOwn(breaks, id)) continue;
      const b = breaks[id];
      if (b.x === pos.x && b.y === pos.y) continue;
      breaks[id] = { ...b, x: pos.x, y: pos.y };
      changed = true;
    }
    return changed ? { ...p, breaks } : p;
  });
}

const FDEP_LABEL = "功能相关门";
const TRIGGER_LABEL = "触发事件";
/** A new floating gate goes this far below the main tree, and each further one this much lower. */
export const FLOATING_DY = 140;
export const FLOATING_STEP = 180;

function withFloatingGate(p: Project, gate: TreeNode, at: Point): Project {
  const nodes = copyRecord(p.tree.nodes);
  nodes[gate.id] = gate;
  const roots = copyRecord(p.floatingRoots ?? (Object.create(null) as Record<string, Point>));
  roots[gate.id] = at;
  return { ...withNodes(p, nodes), floatingRoots: roots };
}

/** A new floating functional-dependency gate over the node, below the main tree and the other floating gates. */
export function createFloatingFDEP(nodeId: string): void {
  const d = activeDoc();
  if (!d) return;
  commit((p) => {
    if (!getNode(p, nodeId)) return p;
    const main = layoutTree(p, d.displayMode, p.layoutMode ?? "standard").main;
    const count = Object.keys(p.floatingRoots ?? {}).length;
    const id = nextFreeId(p.tree.nodes, FLOATING_FDEP_PREFIX);
    const gate: TreeNode = { kind: "intermediate", id, label: FDEP_LABEL, gate: { type: "fdep" }, children: [nodeId] };
    return withFloatingGate(p, gate, { x: 0, y: main.height + FLOATING_DY + FLOATING_STEP * count });
  });
}

export function createEmptyFloatingFDEP(x: number, y: number): void {
  commit((p) => {
    const id = nextFreeId(p.tree.nodes, FLOATING_FDEP_PREFIX);
    const gate: TreeNode = { kind: "intermediate", id, label: FDEP_LABEL, gate: { type: "fdep" }, children: [] };
    return withFloatingGate(p, gate, { x, y });
  });
}

/** The gate without its trigger other than `keep` (unlinked, so an orphaned trigger is pruned). */
function withoutOldTrigger(p: Project, gateId: string, keep?: string): Project {
  const trigger = triggerOf(getNode(p, gateId));
  return trigger !== undefined && trigger !== keep ? unlinkChild(p, gateId, trigger) : p;
}

export function linkAsTrigger(gateId: string, nodeId: string): void {
  commit((p) => {
    if (!getNode(p, gateId)) return p;
    const linked = linkChild(withoutOldTrigger(p, gateId, nodeId), gateId, nodeId);
    return setGateTrigger(linked, gateId, nodeId);
  });
}

function addTrigger(gateId: string, make: (id: string) => TreeNode, prefix: string): void {
  commit((p) => {
    const gate = getNode(p, gateId);
    if (gate?.kind !== "intermediate" || gate.gate?.type !== "fdep") return p;
    const id = nextFreeId(p.tree.nodes, prefix);
    const q = withoutOldTrigger(p, gateId);
    const g = getNode(q, gateId);
    if (!g) return p;
    const nodes = copyRecord(q.tree.nodes);
    nodes[gateId] = { ...g, children: [...(g.children ?? []), id], trigger: id };
    nodes[id] = make(id);
    return withNodes(q, nodes);
  });
}

export function addTriggerEvent(gateId: string): void {
  addTrigger(gateId, (id) => ({ kind: "basic", id, label: TRIGGER_LABEL }), idPrefixByKind.basic);
}

export function addTriggerGate(gateId: string): void {
  addTrigger(
    gateId,
    (id) => ({ kind: "intermediate", id, label: TRIGGER_LABEL, gate: { type: "or" }, children: [] }),
    idPrefixByKind.intermediate,
  );
}

export function moveFloatingFDEP(gateId: string, x: number, y: number): void {
  commit((p) => {
    if (!isFloatingRoot(p, gateId)) return p;
    const at = (p.floatingRoots as Record<string, Point>)[gateId];
    if (at.x === x && at.y === y) return p;
    const roots = copyRecord(p.floatingRoots as Record<string, Point>);
    roots[gateId] = { x, y };
    return { ...p, floatingRoots: roots };
  });
}

/** Merges positions into the free layout (given keys win), keeping the analysis result. */
export function setFreePositions(positions: Record<string, Point>): void {
  commit((p) => {
    const entries = Object.entries(positions).filter(([k, v]) => {
      const old = Object.hasOwn(p.layout, k) ? p.layout[k] : undefined;
      return !old || old.x !== v.x || old.y !== v.y;
    });
    if (entries.length === 0) return p;
    const layout = copyRecord(p.layout);
    for (const [k, v] of entries) layout[k] = { x: v.x, y: v.y };
    return { ...p, layout };
  }, true);
}

// ---------------------------------------------------------------------------------------------
// Id changes: their own undo step, the conversation told, the selection following the ids

function idEdit(
  edit: (p: Project) => Project,
  pairsOf: (before: Project) => [string, string][],
): boolean {
  const s = get();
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

export function renameNodeId(oldId: string, newId: string): void {
  idEdit((p) => changeNodeId(p, oldId, newId), () => [[oldId, newId]]);
}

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

// ---------------------------------------------------------------------------------------------
// Changes without an undo step

/** The live size while a handle is dragged; the final size is committed with setNodeWidth/Radius. */
export function previewNodeSize(nodeId: string, which: "width" | "radius", value: number | null): void {
  patchActive((d) => {
    const v = value ?? undefined;
    const next = which === "width" ? applyNodeWidth(d.project, nodeId, v) : applyNodeRadius(d.project, nodeId, v);
    return next === d.project ? null : projectFields(d, next);
  });
}

const REPORT_FIELDS = ["subject", "boundary", "author", "date"] as const;

/**
 * Sets the report fields. Only text fields are kept, and a report without any is left unset, as
 * the document file carries it, so a saved document reads back as it was.
 */
export function setReportInfo(tabId: string, report: ReportInfo): void {
  const d = docOf(tabId);
  if (!d) return;
  const fields: ReportInfo = {};
  for (const k of REPORT_FIELDS) if (typeof report?.[k] === "string") fields[k] = report[k];
  const next: Project = { ...d.project };
  if (Object.keys(fields).length > 0) next.report = fields;
  else delete next.report;
  patchDoc(tabId, projectFields(d, next));
}

export function setLayoutMode(mode: LayoutMode): void {
  patchActive((d) => {
    let next: Project = d.project.layoutMode === mode ? d.project : { ...d.project, layoutMode: mode };
    if (mode === "free") next = reseedFreeLayout(next, d.displayMode);
    return next === d.project ? null : projectFields(d, next);
  });
}

export function setNodeSize(size: NodeSize): void {
  patchActive((d) => (d.project.nodeSize === size ? null : projectFields(d, { ...d.project, nodeSize: size })));
}

export function setViewMode(mode: ViewMode): void {
  patchActive({ viewMode: mode });
}

export function toggleDisplayMode(): void {
  patchActive((d) => ({ displayMode: d.displayMode === "full" ? "transfer" : "full" }));
}

/** Steps back; the current meta and report fields stay; dirty follows the saved project. */
export function undo(): void {
  patchActive((d) => {
    if (d.past.length === 0) return null;
    const restored = withDocumentData(d.past[d.past.length - 1], d.project);
    return {
      ...projectFields(d, restored),
      past: d.past.slice(0, -1),
      future: [d.project, ...d.future],
      result: null,
      computeError: null,
      ...selectionAfter(restored, d),
    };
  });
}

export function redo(): void {
  patchActive((d) => {
    if (d.future.length === 0) return null;
    const restored = withDocumentData(d.future[0], d.project);
    return {
      ...projectFields(d, restored),
      past: [...d.past, d.project],
      future: d.future.slice(1),
      result: null,
      computeError: null,
      ...selectionAfter(restored, d),
    };
  });
}

/**
 * Free layout from another arrangement: every drawn place keeps where that arrangement (with the
 * canvas's display settings) puts it. One undo step; the analysis result stays.
 */
export function reseedFreeFrom(layoutMode: LayoutMode): void {
  const s = get();
  const tabId = s.activeId;
  const d = docOf(tabId, s);
  if (!d) return;
  const services = storeServices();
  const nameInCircle = services.nameInCircle();
  const probs = services.showNodeProbs() && (d.result?.node_probabilities.length ?? 0) > 0;
  const rowExtra = rowExtraFor(nameInCircle, probs, tierRadius(nodeSizeOf(d.project)));
  const tree = layoutTree(d.project, d.displayMode, layoutMode, false, rowExtra, nameInCircle);
  const layout = Object.create(null) as Record<string, Point>;
  for (const inst of allInstances(tree)) layout[instanceKey(inst)] = { x: inst.x, y: inst.y };
  pushStep(tabId, d, { ...d.project, layoutMode: "free", layout }, true);
}

// ---------------------------------------------------------------------------------------------
// Analysis

/** Latest compute run per tab: an older run's answer is dropped. */
const computeRuns = new Map<string, number>();
const curveInFlight = new Set<string>();
const processInFlight = new Set<string>();

/** The texts of a failed analysis; a native text rejection keeps its own text under the fixed line. */
export function computeErrorTexts(error: unknown): string[] {
  const texts = engineErrorTexts(error);
  return typeof error === "string" && error !== "" ? [...texts, error] : texts;
}

/**
 * Analyses the tab's tree. The answer is stored only while the tab's engine input is still the
 * one sent and no later run of the tab has started, so no result of an older tree shows as current.
 */
export async function compute(tabId: string = get().activeId): Promise<void> {
  const d = docOf(tabId);
  if (!d) return;
  const input = toEngineInput(d.project);
  const sent = JSON.stringify(input);
  const run = (computeRuns.get(tabId) ?? 0) + 1;
  computeRuns.set(tabId, run);
  patchDoc(tabId, { computing: true, computeError: null });
  let outcome: { ok: true; result: AnalyzeResult } | { ok: false; error: unknown };
  try {
    outcome = { ok: true, result: await analyzeTree(input) };
  } catch (error) {
    outcome = { ok: false, error };
  }
  const now = docOf(tabId);
  if (!now || computeRuns.get(tabId) !== run) return;
  if (JSON.stringify(toEngineInput(now.project)) !== sent) {
    patchDoc(tabId, { computing: false });
    return;
  }
  if (outcome.ok) {
    patchDoc(tabId, { result: outcome.result, computing: false });
    storeServices().pulseCompute();
  } else {
    patchDoc(tabId, { result: null, computing: false, computeError: computeErrorTexts(outcome.error) });
  }
}

async function lazyRun<T>(
  tabId: string,
  key: string,
  inFlight: Set<string>,
  request: (project: Project) => Promise<T>,
  onAnswer: (value: T) => Partial<DocState>,
  onFailure: () => Partial<DocState>,
  clearError: Partial<DocState>,
): Promise<void> {
  const d = docOf(tabId);
  const flight = tabId + "::" + key;
  if (!d || inFlight.has(flight)) return;
  inFlight.add(flight);
  patchDoc(tabId, clearError);
  try {
    let fields: Partial<DocState>;
    try {
      fields = onAnswer(await request(d.project));
    } catch {
      fields = onFailure();
    }
    const now = docOf(tabId);
    if (now && analysisKey(now.project) === key) patchDoc(tabId, fields);
  } finally {
    inFlight.delete(flight);
  }
}

/** The unreliability curve for the analysis key the caller shows; answers for another tree are dropped. */
export function computeCurve(tabId: string = get().activeId, key: string): Promise<void> {
  return lazyRun(
    tabId,
    key,
    curveInFlight,
    (p) => analyzeCurve(toEngineInput(p), CURVE_POINTS),
    (curve) => ({ curve, curveKey: key, curveError: null }),
    () => ({ curve: null, curveKey: key, curveError: [CURVE_FAILED] }),
    { curveError: null },
  );
}

/** The process view for the analysis key; nothing when it is already there or on its way. */
export function computeProcess(tabId: string = get().activeId, key: string): Promise<void> {
  if (docOf(tabId)?.processKey === key) return Promise.resolve();
  return lazyRun(
    tabId,
    key,
    processInFlight,
    (p) => analyzeProcess(toEngineInput(p)),
    (process) => ({ process, processKey: key, processError: null }),
    () => ({ process: null, processKey: key, processError: [PROCESS_FAILED] }),
    { processError: null },
  );
}

/** The assistant's compute tool stores its answer this way. */
export function setAnalysis(tabId: string, result: AnalyzeResult | null, errors: string[] | null): void {
  patchDoc(tabId, { result, computeError: errors, computing: false });
}
