// The Markov process view, its diagrams and the cut-sequence table, in one import.
export * from "./ProcessView";
export * from "./StateGraph";
export * from "./stateGraphLayout";
export * from "./LevelOverview";
export * from "./CutSequenceList";
