// The help dialog, its chapters and citation marks, in one import.
export * from "./helpChapters";
export * from "./CitationMark";
export * from "./HelpDialog";
