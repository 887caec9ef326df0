// The unreliability and density charts of the analysis view and their texts, in one import.
export * from "./curveData";
export * from "./CurveChart";
export * from "./CurveViews";
export { useActiveCurve } from "./useCurve";
