// The assistant panel, its collapsed rail and the debug-log view, in one import.
export { AiPanel, AiRail } from "./AiPanel";
export { AiDebugLogView } from "./AiDebugLogView";
export { acceptsImages, modelDisplayName, replaceToolNames, toolNameLabels } from "./modelText";
export { citationMarks } from "./citationMarks";
