// The properties panel beside the canvas, in one import.
export { PropertiesPanel } from "./PropertiesPanel";
