// The analysis commands of the desktop program as promises. Needs ../native. Catches and
// translates nothing: a rejection carries the command's own error value (a list of engine error
// records, a message text, or the failure to reach the native side).
import { invoke } from "../native";
import type { AnalyzeResult, CurvePoint, EngineTree, ProcessTrace } from "./engineTypes";

export function analyzeTree(tree: EngineTree): Promise<AnalyzeResult> {
  return invoke<AnalyzeResult>("analyze_tree", { tree });
}

/** The unreliability curve over the mission time at `numPoints` + 1 points. */
export function analyzeCurve(tree: EngineTree, numPoints = 60): Promise<CurvePoint[]> {
  return invoke<CurvePoint[]>("analyze_curve", { tree, numPoints });
}

export function analyzeProcess(tree: EngineTree): Promise<ProcessTrace> {
  return invoke<ProcessTrace>("analyze_process", { tree });
}
