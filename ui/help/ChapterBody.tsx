// One help chapter rendered from Markdown: tables, TeX formulas typeset by KaTeX (its fonts are
// the program's own assets), headings with their text as id, citation links drawn as citation
// marks and every other link opened only through the program. Loaded with the dialog's first
// opening, as its own chunk.
import { useEffect, useMemo, useRef, type ReactNode } from "react";
import { defaultUrlTransform, type Components } from "react-markdown";
import { MarkdownLink, renderMarkdown } from "../widgets/markdown";
import { CitationMark } from "./CitationMark";
import { CITATION_SCHEME, linkCitations } from "./helpChapters";

/** The plain text of rendered children (a heading's id is its text). */
function textOf(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (typeof node === "object" && "props" in node) return textOf((node.props as { children?: ReactNode }).children);
  return "";
}

/** Citation links pass as they are; every other address goes through the renderer's own filter. */
export function helpUrlTransform(url: string): string {
  return url.startsWith(CITATION_SCHEME) ? url : defaultUrlTransform(url);
}

/** Table cells of up to this many characters (numbers, short captions) never wrap. */
const SHORT_CELL = 4;
const cellStyle = (children: ReactNode) => (textOf(children).trim().length <= SHORT_CELL ? { whiteSpace: "nowrap" as const } : undefined);

const components: Components = {
  th: ({ children }) => <th style={cellStyle(children)}>{children}</th>,
  td: ({ children }) => <td style={cellStyle(children)}>{children}</td>,
  h2: ({ children }) => <h2 id={textOf(children)}>{children}</h2>,
  h3: ({ children }) => <h3 id={textOf(children)}>{children}</h3>,
  a: ({ href, children }) => {
    if (typeof href === "string" && href.startsWith(CITATION_SCHEME)) {
      const n = Number(href.slice(CITATION_SCHEME.length));
      if (Number.isInteger(n)) return <CitationMark n={n} />;
    }
    return <MarkdownLink href={href}>{children}</MarkdownLink>;
  },
};

/** One chapter; tells `onRendered` each time a new text is on the page. */
export default function ChapterBody({ md, onRendered }: { md: string; onRendered(): void }) {
  const linked = useMemo(() => linkCitations(md), [md]);
  const rendered = useRef(onRendered);
  rendered.current = onRendered;
  useEffect(() => rendered.current(), [linked]);
  const body = useMemo(() => renderMarkdown({ components, urlTransform: helpUrlTransform, children: linked }), [linked]);
  return <div className="help-md">{body}</div>;
}

