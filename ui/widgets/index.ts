// The node editing widgets, the event rows, the event table, the modal box and the colours by role
// (for the rooms above that draw no pictures), in one import.
export { palette } from "../picture/palette";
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
export * from "./EventTable";
export * from "./DelayedTooltip";
export * from "./ExactValue";
export * from "./Modal";
