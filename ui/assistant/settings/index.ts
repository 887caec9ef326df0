// The assistant's settings dialog, its provider picker and the key guides, in one import.
export * from "./AiSettingsDialog";
export * from "./ProviderPicker";
export * from "./KeyGuideDialog";
