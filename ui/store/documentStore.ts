// The document store: one zustand store of the open documents (./docState) with its actions, one
// file per concern. Every change to a document goes through a named action; an edit that changes
// nothing records nothing. Asynchronous actions read the state again after every await and apply
// their outcome to the tab as it is then, dropping it when the tab is gone or the tree changed.
export * from "./docState";
export * from "./history";
export * from "./tabs";
export * from "./edits";
export * from "./idEdits";
export * from "./breaks";
export * from "./viewChanges";
export * from "./analysisRuns";
