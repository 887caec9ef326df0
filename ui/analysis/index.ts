// The bridge to the analysis engine and the number and id texts, in one import.
export * from "./engineTypes";
export * from "./engineInput";
export * from "./commands";
export * from "./errorTexts";
export * from "./probFormat";
export * from "./idFormat";
export * from "./resultHelpers";
