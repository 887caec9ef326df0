// The document file, the recent files, the document store and the interface store, in one import.
export * from "./services";
export * from "./recentFiles";
export * from "./documentFile";
export * from "./documentStore";
export * from "./uiStore";
export { pageStorage } from "./pageStorage";
export * from "./links";
