// The step-by-step derivations of the analysis results, their dialog and button, in one import.
export * from "./derivationTypes";
export * from "./topProbability";
export * from "./cutSets";
export * from "./markov";
export * from "./importance";
export * from "./cutSequences";
export * from "./derivationLatex";
export * from "./InlineTexText";
export * from "./DerivationButton";
export * from "./DerivationDialog";
