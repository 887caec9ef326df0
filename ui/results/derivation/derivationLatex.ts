// A derivation as LaTeX source (formulas as display math, the rest as comments) and the MathML of
// one formula on the clipboard for word processors. Needs KaTeX.
import katex from "katex";
import type { Derivation } from "./derivationTypes";

/** The whole derivation as LaTeX: each step's label, formula, note, reference and extra lines. */
export function derivationLatex(derivation: Derivation): string {
  const lines = [`% ${derivation.title} · 演算过程`];
  derivation.steps.forEach((step, i) => {
    lines.push(`% ${i + 1}. ${step.label}`);
    if (step.tex !== undefined) lines.push(`\\[ ${step.tex} \\]`);
    if (step.note !== undefined) lines.push(`%    ${step.note.replaceAll("$", "")}`);
    if (step.ref !== undefined) lines.push(`%    出处：${step.ref}`);
    if (step.more) {
      lines.push(`%    ${step.more.label}：`);
      for (const line of step.more.lines) lines.push(`%      ${line}`);
    }
  });
  const result = derivation.result;
  if (result) lines.push("tex" in result ? `\\[ ${result.tex} \\]` : `% 结论：${result.text}`);
  return lines.join("\n");
}

/** The first complete <math> element of the formula's MathML rendering; "" when there is none. */
export function mathmlOf(tex: string): string {
  const html = katex.renderToString(tex, { output: "mathml", throwOnError: false, trust: false, strict: "ignore" });
  const start = html.indexOf("<math");
  const end = html.indexOf("</math>", start);
  return start < 0 || end < 0 ? "" : html.slice(start, end + "</math>".length);
}

/**
 * Puts the formula's MathML on the clipboard: as an HTML item with the MathML as its plain text
 * where rich items are taken, else as plain text. True only when the clipboard took it; with no
 * clipboard, or nothing to copy, the clipboard is left as it was.
 */
export async function copyMathml(tex: string): Promise<boolean> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard) return false;
  const mathml = mathmlOf(tex);
  if (mathml === "") return false;
  if (typeof clipboard.write === "function" && typeof ClipboardItem !== "undefined") {
    try {
      const html = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${mathml}</body></html>`;
      await clipboard.write([
        new ClipboardItem({
          "text/html": new Blob([html], { type: "text/html" }),
          "text/plain": new Blob([mathml], { type: "text/plain" }),
        }),
      ]);
      return true;
    } catch {
      // Rich items refused: fall back to plain text below.
    }
  }
  try {
    await clipboard.writeText(mathml);
    return true;
  } catch {
    return false;
  }
}
