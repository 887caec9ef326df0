// The bridge to the desktop program and the platform it runs on, in one import.
export * from "./bridge";
export * from "./platform";
