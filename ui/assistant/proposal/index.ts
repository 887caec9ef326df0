// The candidate proposals in one import: the flow, the adoption edit, the tool's executor, the
// reasoning-model test and the two pieces the canvas places (bar and comet).
export * from "./adopt";
export * from "./flow";
export * from "./proposeChildren";
export * from "./reasoning";
export * from "./ProposalBar";
export * from "./ThinkingComet";
