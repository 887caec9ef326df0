// What the curve views show for a document's analysis record: whether the stored curve belongs to
// the project shown, which case of the view applies, the method label, the density points and
// their peak, the note on how fixed probabilities enter a Markov or Monte Carlo curve, and the rate
// and density texts. Needs the engine's records. Pure.
import { hasDynamicGates, type Project } from "../../document";
import { toEngineInput, type AnalyzeResult, type CurvePoint } from "../../analysis";

/** The part of a document's analysis record the curve views read. */
export interface CurveRecord {
  result: AnalyzeResult | null;
  curve: CurvePoint[] | null;
  curveKey: string | null;
  curveError: string[] | null;
}

/** The stored curve counts only while it was made for this analysis key. */
export function curveIsCurrent(record: CurveRecord, key: string): boolean {
  return record.curve !== null && record.curveKey === key;
}

/** A curve is asked for when there is a result but no current curve. */
export function curveNeedsFetch(record: CurveRecord, key: string): boolean {
  return record.result !== null && !curveIsCurrent(record, key);
}

export type CurveCase =
  | { kind: "no-result" }
  | { kind: "error"; text: string }
  | { kind: "pending" }
  | { kind: "empty" }
  | { kind: "curve"; points: CurvePoint[] };

/** The first case that matches: no result, a failure, not yet current, empty, or the curve. */
export function curveCase(record: CurveRecord, key: string): CurveCase {
  if (!record.result) return { kind: "no-result" };
  if (record.curveError && record.curveError.length > 0 && !record.curve) return { kind: "error", text: record.curveError[0] };
  if (!curveIsCurrent(record, key)) return { kind: "pending" };
  const points = record.curve as CurvePoint[];
  return points.length === 0 ? { kind: "empty" } : { kind: "curve", points };
}

const isMonteCarlo = (result: AnalyzeResult | null) => result?.quantitative?.top_probability_std_error != null;

/** How the curve was solved: Markov or BDD exactly, or Monte Carlo (a kernel density for f(t)). */
export function curveMethodLabel(result: AnalyzeResult | null, project: Project, density = false): string {
  if (isMonteCarlo(result)) return density ? "蒙特卡洛（核密度估计）" : "蒙特卡洛近似";
  return hasDynamicGates(project) ? "精确（Markov）" : "精确（BDD）";
}

export const FIXED_PROB_NOTE = "固定概率 q 的事件在此按恒定失效率 −ln(1−q)/T 计入：t=0 时为 0，t=T 时为 q（BDD 精确曲线中各时刻恒为 q）。";

/**
 * The note of a curve that a Markov chain or Monte Carlo sampling made while some event is given by
 * a fixed probability q (0 < q < 1): those methods let such an event fail at the constant rate
 * −ln(1−q)/T, so the curve starts at 0, where the static exact curve holds q at every time. Null
 * for the static exact curve and for trees without such events.
 */
export function fixedProbNote(result: AnalyzeResult | null, project: Project): string | null {
  if (!isMonteCarlo(result) && !hasDynamicGates(project)) return null;
  const converted = toEngineInput(project).events.some((e) => "prob" in e && typeof e.prob === "number" && e.prob > 0 && e.prob < 1);
  return converted ? FIXED_PROB_NOTE : null;
}

export interface DensityPoint {
  t: number;
  density: number;
}

/** The points that have a density. */
export function densityPoints(curve: readonly CurvePoint[]): DensityPoint[] {
  return curve.filter((p): p is CurvePoint & { density: number } => typeof p.density === "number").map((p) => ({ t: p.t, density: p.density }));
}

/** The first point with the greatest density; null for none. */
export function densityPeak(points: readonly DensityPoint[]): DensityPoint | null {
  let peak: DensityPoint | null = null;
  for (const p of points) if (!peak || p.density > peak.density) peak = p;
  return peak;
}

/** A rate: "0"; 3 significant digits from 0.001 up to 10000; else exponential with 1 decimal (1.5e-7). */
export function rateText(x: number): string {
  if (x === 0) return "0";
  const a = Math.abs(x);
  if (a >= 0.001 && a < 10000) return String(Number(x.toPrecision(3)));
  return x.toExponential(1);
}

/** A density: "0", else exponential with 2 decimals (3.21e-4). */
export function densityText(x: number): string {
  return x === 0 ? "0" : x.toExponential(2);
}
