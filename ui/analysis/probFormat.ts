// The probability texts of the views, exports and report: twelve significant digits in
// scientific form, the two- and five-decimal mantissa forms and the plain exact text. Pure.
//
// Rounding works on the decimal digits of the value's shortest text (what the user typed and
// what every other view shows), rounding a 5 up, so 0.001245 gives 1.25×10⁻³ although the double
// nearest to it lies a hair below.

const SUPERSCRIPT = "⁰¹²³⁴⁵⁶⁷⁸⁹";

/** The integer in superscript digits, its minus sign written "⁻". */
export function superscriptDigits(n: number): string {
  let out = "";
  for (const ch of String(Math.trunc(n))) out += ch === "-" ? "⁻" : SUPERSCRIPT[Number(ch)];
  return out;
}

interface Digits {
  negative: boolean;
  /** Significant digits, the first non-zero. */
  digits: string;
  /** Decimal exponent of the first digit. */
  exp: number;
}

/** The shortest decimal digits of a finite non-zero value. */
function shortestDigits(x: number): Digits {
  const s = Math.abs(x).toExponential();
  const e = s.indexOf("e");
  return { negative: x < 0, digits: s.slice(0, e).replace(".", ""), exp: Number(s.slice(e + 1)) };
}

/** The digits rounded half up to exactly `count` digits (zeros appended), carrying into the exponent. */
function roundDigits(d: Digits, count: number): Digits {
  if (d.digits.length <= count) return { ...d, digits: d.digits.padEnd(count, "0") };
  const head = d.digits.slice(0, count);
  if (d.digits.charCodeAt(count) < 53 /* "5" */) return { ...d, digits: head };
  const chars = head.split("");
  let i = count - 1;
  while (i >= 0 && chars[i] === "9") chars[i--] = "0";
  if (i >= 0) {
    chars[i] = String(Number(chars[i]) + 1);
    return { ...d, digits: chars.join("") };
  }
  // 9.99… rounded up to 10: one more in the exponent, mantissa 1.00…
  return { ...d, digits: "1".padEnd(count, "0"), exp: d.exp + 1 };
}

function toNumber(d: Digits): number {
  const rest = d.digits.slice(1);
  return Number(`${d.negative ? "-" : ""}${d.digits[0]}${rest ? "." + rest : ""}e${d.exp}`);
}

/** The value rounded to 12 significant digits (a tie away from zero). */
export function roundTo12Digits(x: number): number {
  if (x === 0 || !Number.isFinite(x)) return x;
  return toNumber(roundDigits(shortestDigits(x), 12));
}

function scientific(d: Digits, mantissaDigits: string): string {
  const rest = mantissaDigits.slice(1);
  const mantissa = mantissaDigits[0] + (rest ? "." + rest : "");
  return `${d.negative ? "-" : ""}${mantissa}×10${superscriptDigits(d.exp)}`;
}

/** 12 significant digits, trailing zeros dropped: 0.00012 → "1.2×10⁻⁴"; exactly 0 and 1 → "0", "1". */
export function formatProb(x: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return String(x);
  const r = roundDigits(shortestDigits(x), 12);
  return scientific(r, r.digits.replace(/0+$/, "") || "0");
}

function fixedMantissa(x: number, decimals: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return String(x);
  const r = roundDigits(shortestDigits(x), decimals + 1);
  return scientific(r, r.digits);
}

/** Two-decimal mantissa (canvas labels): 0.000345 → "3.45×10⁻⁴". */
export function formatProbShort(x: number): string {
  return fixedMantissa(x, 2);
}

/** Five-decimal mantissa (report and export texts): 0.000345 → "3.45000×10⁻⁴". */
export function formatProbFixed(x: number): string {
  return fixedMantissa(x, 5);
}

/** 12 significant digits as plain number text ("0.000123", "1.5e-7", "2e+21"). */
export function exactProbText(x: number): string {
  const r = roundTo12Digits(x);
  return r === 0 ? "0" : String(r);
}
