// One TeX string typeset by KaTeX into an inline element. KaTeX runs with `trust` off, so no text
// inside a formula can add links, classes or other markup; a TeX error is drawn in place.
import katex from "katex";
import "katex/dist/katex.min.css";
import { useMemo } from "react";

export function TexSpan({ tex, display = false }: { tex: string; display?: boolean }) {
  const html = useMemo(
    () => katex.renderToString(tex, { displayMode: display, throwOnError: false, trust: false, strict: "ignore", output: "htmlAndMathml" }),
    [tex, display],
  );
  return <span data-testid="tex" dangerouslySetInnerHTML={{ __html: html }} />;
}
