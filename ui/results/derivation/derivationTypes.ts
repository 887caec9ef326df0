// A step-by-step derivation of one analysis result, the literature it cites and the number, set
// and count texts its formulas and notes are written with. Needs the id texts. Pure.
import { formatIdList, roundTo12Digits, texId } from "../../analysis";

export interface DerivationMore {
  label: string;
  lines: string[];
}

export interface DerivationStep {
  /** May hold inline TeX between dollar signs. */
  label: string;
  /** Display formula. */
  tex?: string;
  /** May hold inline TeX between dollar signs. */
  note?: string;
  ref?: string;
  /** Lines shown on demand. */
  more?: DerivationMore;
}

export interface Derivation {
  title: string;
  steps: DerivationStep[];
  result?: { tex: string } | { text: string };
}

export const REFS = {
  birnbaum: "Birnbaum, 1969 [6]",
  fussellVesely: "Fussell, 1975 [7]；Vesely, 1970 [8]",
  uniformization: "Jensen, 1953 [13]",
  foxGlynn: "Fox & Glynn, 1988 [14]",
} as const;

/** An exponential text "1.23e-3" split into the TeX form 1.23\times10^{-3}. */
function texExponential(text: string): string {
  const e = text.indexOf("e");
  const exp = text.slice(e + 1).replace(/^\+/, "");
  return `${text.slice(0, e)}\\times10^{${exp}}`;
}

/** 0 and 1 as they are; otherwise 12 significant digits as mantissa × 10^exponent. */
export function texNumber(x: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return String(x);
  return texExponential(roundTo12Digits(x).toExponential());
}

/** `texNumber` of x rounded to `digits` significant digits. */
export function texNumberShort(x: number, digits = 4): string {
  if (x === 0) return "0";
  if (!Number.isFinite(x)) return String(x);
  return texNumber(Number(x.toPrecision(digits)));
}

/** \{ ids as TeX, joined by ", " \}. */
export function texSet(ids: readonly string[]): string {
  return "\\{" + ids.map(texId).join(", ") + "\\}";
}

/** The first `max` sets as "{X₁, X₂}", joined by "，", and " …" when there are more. */
export function setListText(sets: readonly (readonly string[])[], max = 20): string {
  const shown = sets.slice(0, max).map((s) => "{" + formatIdList(s) + "}");
  return shown.join("，") + (sets.length > max ? " …" : "");
}

/** A count with its thousands grouped by commas (12,345). */
export function groupDigits(n: number): string {
  return n.toLocaleString("en-US");
}

/** A measure with three decimals, "—" when absent. */
export function threeDecimals(x: number | undefined | null): string {
  return typeof x === "number" ? x.toFixed(3) : "—";
}

/** The mission time as shown in formulas: "F(T=…)" with it, "F(T)" without. */
export function missionTimeF(taskTime: number | undefined | null): string {
  return typeof taskTime === "number" ? `F(T=${taskTime})` : "F(T)";
}
