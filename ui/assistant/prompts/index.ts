// What the model is told and with which settings each kind of turn runs, in one import.
export * from "./methodology";
export * from "./system";
export * from "./proposal";
export * from "./profiles";
