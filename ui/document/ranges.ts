// The ranges of a leaf's values that a document file may hold and the engine accepts: a fixed
// probability and a dormancy factor between 0 and 1, a failure rate finite and not negative. Pure.

export function isProbValue(x: unknown): x is number {
  return typeof x === "number" && Number.isFinite(x) && x >= 0 && x <= 1;
}

export function isRateValue(x: unknown): x is number {
  return typeof x === "number" && Number.isFinite(x) && x >= 0;
}

/** The dormancy factor α shares the probability's range. */
export const isDormancyValue = isProbValue;
