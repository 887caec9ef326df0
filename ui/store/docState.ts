// The document store's one state and its reading: the open documents (tabs) with their project,
// undo history, selection, analysis record and file state, the tab order, the active tab and the
// recent files. Needs zustand, the layout's display modes, ./documentFile's names of paths and
// ./recentFiles. The actions live beside it, one file per concern: ./tabs (tabs and files),
// ./history (commit, undo and redo), ./edits and ./idEdits (edits of the tree), ./breaks (transfer
// breaks and floating gates), ./viewChanges (changes without an undo step) and ./analysisRuns.
import { create } from "zustand";
import type { NodePath, Project } from "../document";
import type { AnalyzeResult, CurvePoint, ProcessTrace } from "../analysis";
import type { DisplayMode } from "../picture";
import { documentNameFromPath } from "./documentFile";
import type { HistoryStep } from "./historySteps";
import { loadRecentFiles, type RecentFile } from "./recentFiles";

export type ViewMode = "model" | "analysis";

/** A document's analysis: the result of the last run and the curve and process asked for. */
export interface AnalysisState {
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
}

/** One open document. "None" is null. */
export interface DocState {
  project: Project;
  /** The primary selection: the last element of `selectedPaths`. */
  selectedPath: NodePath | null;
  selectedPaths: NodePath[];
  /** Undo steps, oldest first: the last one leads from `project` to the project before it. */
  past: HistoryStep[];
  /** Redo steps, next first: the first one leads from `project` to the project after it. */
  future: HistoryStep[];
  analysis: AnalysisState;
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
/** The one message for documents that could not be opened, naming each of them. */
export const openPathsFailedText = (paths: readonly string[]) => "打不开" + paths.map((p) => "「" + documentNameFromPath(p) + "」").join("、") + "：文件已损坏或不存在";

export const NO_ANALYSIS: AnalysisState = {
  result: null,
  computeError: null,
  computing: false,
  curve: null,
  curveKey: null,
  curveError: null,
  process: null,
  processKey: null,
  processError: null,
};

export function newDocState(project: Project, filePath: string | null = null): DocState {
  return {
    project,
    selectedPath: null,
    selectedPaths: [],
    past: [],
    future: [],
    analysis: NO_ANALYSIS,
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

export const docsNow = () => useDocumentStore.getState();
export const setDocs = (partial: Partial<DocumentData>) => useDocumentStore.setState(partial);

/** The tab's document, or undefined when no such tab is open. */
export function docOf(tabId: string, state: DocumentData = docsNow()): DocState | undefined {
  return Object.hasOwn(state.docs, tabId) ? state.docs[tabId] : undefined;
}

export function activeDoc(state: DocumentData = docsNow()): DocState | undefined {
  return docOf(state.activeId, state);
}

/** The active document's value picked by the selector; the view re-renders when that value changes. */
export function useActiveDoc<T>(selector: (doc: DocState | undefined) => T): T {
  return useDocumentStore((s) => selector(activeDoc(s)));
}

/** Sets fields of a tab without an undo step; nothing when the tab does not exist. */
export function patchDoc(tabId: string, fields: Partial<DocState>): void {
  const s = docsNow();
  const d = docOf(tabId, s);
  if (!d) return;
  setDocs({ docs: { ...s.docs, [tabId]: { ...d, ...fields } } });
}

/** Sets fields of a tab's analysis record; nothing when the tab does not exist. */
export function patchAnalysis(tabId: string, fields: Partial<AnalysisState>): void {
  const d = docOf(tabId);
  if (d) patchDoc(tabId, { analysis: { ...d.analysis, ...fields } });
}

/** Sets fields of the active tab (or what the function makes of it; null for nothing). */
export function patchActive(fields: Partial<DocState> | ((d: DocState) => Partial<DocState> | null)): void {
  const s = docsNow();
  const d = docOf(s.activeId, s);
  if (!d) return;
  const f = typeof fields === "function" ? fields(d) : fields;
  if (f) patchDoc(s.activeId, f);
}
