// The project model and its pure operations, in one import.
export * from "./types";
export * from "./nodeMap";
export * from "./nodeDelta";
export * from "./kinds";
export * from "./ids";
export * from "./paths";
export * from "./factory";
export * from "./templates";
export * from "./predicates";
export * from "./queries";
export * from "./structure";
export * from "./idOps";
export * from "./properties";
export * from "./bulk";
export * from "./ranges";
export * from "./labelBlind";
