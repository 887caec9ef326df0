// The document file, the recent files and the document store, in one import.
export * from "./services";
export * from "./recentFiles";
export * from "./documentFile";
export * from "./documentStore";
