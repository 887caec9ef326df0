// The bridge to the desktop program, in one import.
export * from "./bridge";
