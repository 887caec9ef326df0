// A text whose runs between dollar signs are TeX: those typeset, the rest plain text.
import { Fragment } from "react";
import { TexSpan } from "../TexSpan";

export interface TextPart {
  tex: boolean;
  text: string;
}

/** The text split at every "$…$" run holding at least one character other than "$". */
export function splitInlineTex(text: string): TextPart[] {
  const parts: TextPart[] = [];
  const run = /\$[^$]+\$/g;
  let last = 0;
  for (const m of text.matchAll(run)) {
    const at = m.index ?? 0;
    if (at > last) parts.push({ tex: false, text: text.slice(last, at) });
    parts.push({ tex: true, text: m[0].slice(1, -1) });
    last = at + m[0].length;
  }
  if (last < text.length) parts.push({ tex: false, text: text.slice(last) });
  return parts;
}

export function InlineTexText({ text }: { text: string }) {
  return (
    <>
      {splitInlineTex(text).map((p, i) => (
        <Fragment key={i}>{p.tex ? <TexSpan tex={p.text} /> : p.text}</Fragment>
      ))}
    </>
  );
}
