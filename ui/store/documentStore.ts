// The document store: one zustand store of the open documents (./docState) with its actions, one
// file per concern; the helpers the slices share stay among them. Every change to a document goes
// through a named action; an edit that changes nothing records nothing. Asynchronous actions read the state again after every await and apply
// their outcome to the tab as it is then, dropping it when the tab is gone or the tree changed.
export {
  type ViewMode,
  type AnalysisState,
  type DocState,
  type DocumentData,
  CURVE_FAILED,
  PROCESS_FAILED,
  SAVE_FAILED,
  OPEN_FAILED,
  CURVE_POINTS,
  openPathsFailedText,
  NO_ANALYSIS,
  newDocState,
  useDocumentStore,
  docOf,
  activeDoc,
  useActiveDoc,
  patchDoc,
} from "./docState";
export {
  sameDocument,
  keepLivePath,
  dropStaleBreaks,
  reseedFreeLayout,
  commitEdit,
  undo,
  redo,
} from "./history";
export * from "./tabs";
export * from "./edits";
export * from "./idEdits";
export * from "./breaks";
export * from "./viewChanges";
export { keepSpareNodeCopies, type AfterDrawn } from "./spareCopies";
export {
  computeErrorTexts,
  compute,
  computeCurve,
  computeProcess,
  setAnalysis,
} from "./analysisRuns";
