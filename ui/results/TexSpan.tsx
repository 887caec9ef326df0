// One TeX string typeset by KaTeX into an inline element. KaTeX runs without `trust`, so no TeX
// command can add links, classes or other markup of its own; an error in the TeX is drawn in place
// instead of raised. The fonts come from the program's own assets with the style sheet.
import { useMemo } from "react";
import katex from "katex";
import "katex/dist/katex.min.css";

/** The HTML of a TeX string; a faulty string comes back as KaTeX's own error drawing. */
export function texHtml(tex: string, display = false): string {
  return katex.renderToString(tex, { displayMode: display, throwOnError: false, trust: false, strict: "ignore", output: "htmlAndMathml" });
}

export function TexSpan({ tex, display = false }: { tex: string; display?: boolean }) {
  const html = useMemo(() => texHtml(tex, display), [tex, display]);
  return <span data-testid="tex" dangerouslySetInnerHTML={{ __html: html }} />;
}
