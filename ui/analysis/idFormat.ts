// Event ids as texts: the natural order (prefix, then number), subscript and TeX forms and lists.
// Needs the document's id split. Pure.
import { splitIdNumber } from "../document";

export { splitIdNumber };

const collator = new Intl.Collator();

/** Decimal integers given as digit texts, compared without loss of precision. */
function compareDigits(a: string, b: string): number {
  const x = a.replace(/^0+/, "");
  const y = b.replace(/^0+/, "");
  if (x.length !== y.length) return x.length - y.length;
  return x < y ? -1 : x > y ? 1 : 0;
}

/** Prefixes by the locale's collation, ties by code units. */
function comparePrefixes(pa: string, pb: string): number {
  if (pa === pb) return 0;
  const c = collator.compare(pa, pb);
  if (c !== 0) return c;
  return pa < pb ? -1 : 1;
}

/** Numbers of ids with one prefix: none first, then by value. */
function compareNumbers(na: string, nb: string): number {
  if (na === "" || nb === "") return (na === "" ? 0 : 1) - (nb === "" ? 0 : 1);
  return compareDigits(na, nb);
}

/** Natural order of ids: prefix by the locale's collation, then the number (X2 before X10). */
export function compareIds(a: string, b: string): number {
  const [pa, na] = splitIdNumber(a);
  const [pb, nb] = splitIdNumber(b);
  return comparePrefixes(pa, pb) || compareNumbers(na, nb);
}

/**
 * Each id's place in the natural order of `compareIds`, ids it holds equal sharing one place: for
 * sorting many rows by id, with one collation per distinct prefix instead of one per comparison.
 */
export function naturalIdRanks(ids: Iterable<string>): Map<string, number> {
  const split = new Map<string, { prefix: string; digits: string }>();
  for (const id of ids) {
    if (split.has(id)) continue;
    const [prefix, digits] = splitIdNumber(id);
    split.set(id, { prefix, digits });
  }
  const prefixRank = new Map([...new Set([...split.values()].map((s) => s.prefix))].sort(comparePrefixes).map((p, i) => [p, i]));
  const keyed = [...split].map(([id, s]) => ({ id, prefix: prefixRank.get(s.prefix) ?? 0, digits: s.digits }));
  const compare = (a: (typeof keyed)[number], b: (typeof keyed)[number]) => a.prefix - b.prefix || compareNumbers(a.digits, b.digits);
  keyed.sort(compare);
  const ranks = new Map<string, number>();
  let rank = -1;
  keyed.forEach((k, i) => {
    if (i === 0 || compare(keyed[i - 1], k) !== 0) rank++;
    ranks.set(k.id, rank);
  });
  return ranks;
}

/** A sorted copy (stable). */
export function sortIds(ids: readonly string[]): string[] {
  return [...ids].sort(compareIds);
}

const SUBSCRIPT = "₀₁₂₃₄₅₆₇₈₉";

/** The id with its number in subscript digits (X12 → X₁₂). */
export function subscriptId(id: string): string {
  const [prefix, digits] = splitIdNumber(id);
  if (digits === "") return id;
  let out = prefix;
  for (const ch of digits) out += SUBSCRIPT[ch.charCodeAt(0) - 48];
  return out;
}

/** The ids sorted, in subscript form, joined by the separator. */
export function formatIdList(ids: readonly string[], separator = ", "): string {
  return sortIds(ids).map(subscriptId).join(separator);
}

const TEX_TEXT_ESCAPES: Record<string, string> = {
  "\\": "\\textbackslash{}",
  "{": "\\{",
  "}": "\\}",
  $: "\\$",
  "&": "\\&",
  "#": "\\#",
  "%": "\\%",
  _: "\\_",
  "^": "\\textasciicircum{}",
  "~": "\\textasciitilde{}",
};

/** TeX text mode source of any text: \text{…} with TeX's special characters escaped. */
export function texText(text: string): string {
  return "\\text{" + text.replace(/[\\{}$&#%_^~]/g, (c) => TEX_TEXT_ESCAPES[c]) + "}";
}

/**
 * TeX source of an id: \mathrm{X}_{12}, or \mathrm{T} without a number. A prefix of anything but
 * ASCII letters and digits (an id from a hand-edited file) is written as escaped text, so no id
 * can put markup or commands into a formula.
 */
export function texId(id: string): string {
  const [prefix, digits] = splitIdNumber(id);
  const head = /^[A-Za-z0-9]*$/.test(prefix) ? `\\mathrm{${prefix}}` : texText(prefix);
  return digits === "" ? head : `${head}_{${digits}}`;
}
