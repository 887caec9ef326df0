// The tree tools in one import: schemas, parsing, the executors and the tree snapshot.
export * from "./types";
export * from "./schemas";
export * from "./parse";
export * from "./describe";
export * from "./execute";
export * from "./read";
