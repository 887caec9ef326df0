// The results views: the bottom results panel, the analysis view with its settings and method
// badge, and the result widgets that other views reuse, in one import.
export * from "./glossary";
export * from "./resultTexts";
export * from "./conclusion";
export * from "./sectionText";
export * from "./analysisViews";
export * from "./TexSpan";
export * from "./TermHelp";
export * from "./ids";
export * from "./Skeleton";
export * from "./MttfCard";
export * from "./SetTable";
export * from "./FullSetDialog";
export * from "./NodeProbTable";
export * from "./ImportanceTable";
export * from "./ResultOverview";
export * from "./ResultsPanel";
export * from "./BasicEventList";
export * from "./ConclusionHero";
export * from "./AnalysisPanel";
export * from "./SettingHelp";
export * from "./AnalysisSettingsPopover";
export * from "./MethodBadge";
