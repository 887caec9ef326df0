// The node editing widgets, the event rows, the event table and the modal box, in one import.
export * from "./labels";
export * from "./eventRows";
export * from "./valueRanges";
export * from "./NumberInput";
export * from "./SegmentedControl";
export * from "./BatchSection";
export * from "./VoteKEditor";
export * from "./GatePicker";
export * from "./DeleteConfirmDialog";
export * from "./NodePicker";
export * from "./IdEditor";
export * from "./virtualRows";
export * from "./EventTable";
export * from "./DelayedTooltip";
export * from "./placement";
export * from "./usePlacement";
export * from "./dialogSignal";
export * from "./ExactValue";
export * from "./popupDismiss";
export * from "./windowDrag";
export * from "./Modal";
export * from "./OverlayLayer";
export * from "./idleWork";
export * from "./useEscapeKey";
// The front-end's colours by role and the page's style sheets, for rooms that style widgets but
// draw no tree pictures.
export { palette } from "../picture";
export { installStyleSheet } from "./styles";
