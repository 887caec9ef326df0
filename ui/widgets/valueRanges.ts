// What the value fields of a leaf accept and the error they show for anything else: a fixed
// probability between 0 and 1, a failure rate finite and not negative (what the document reader
// and the engine take back). Needs the project model's ranges. Pure.
import { isProbValue, isRateValue, type ProbMode } from "../document";

export const PROB_ERROR = "概率须为 0~1 之间的数";
export const RATE_ERROR = "失效率须为不小于 0 的数";

export function valueError(mode: ProbMode): string {
  return mode === "rate" ? RATE_ERROR : PROB_ERROR;
}

export function acceptsValue(mode: ProbMode, value: number): boolean {
  return mode === "rate" ? isRateValue(value) : isProbValue(value);
}

/** The range of a field of the mode, as `NumberInput` takes it. */
export function valueRange(mode: ProbMode): { min: number; max?: number } {
  return mode === "rate" ? { min: 0 } : { min: 0, max: 1 };
}
