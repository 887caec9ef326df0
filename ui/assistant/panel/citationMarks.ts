// Citation marks of a web-searching model: "[ref_N]" in the answer's text names the source whose
// `index` is N. This Markdown step (a remark plugin) turns each mark into a link to that source, or,
// when the answer has sources but none with that number, into a grey dead mark. Marks inside links
// stay as they are, and an answer without sources is left alone. Pure.
import type { Link, Nodes, Parents, PhrasingContent, Root, Text } from "mdast";
import type { Source } from "../conversationStore";

const MARK = /\[ref_(\d+)\]/g;

/** A source's tooltip: its title and site name ("无" or empty left out), joined by " · ". */
export function sourceTitle(source: Source): string {
  const site = source.site_name.trim();
  return [source.title, site === "无" ? "" : site].filter((s) => s !== "").join(" · ");
}

function markNode(n: number, byIndex: Map<number, Source>): PhrasingContent {
  const text: Text = { type: "text", value: `[${n}]` };
  const source = byIndex.get(n);
  if (source) {
    const link: Link = { type: "link", url: source.url, title: sourceTitle(source) || null, children: [text] };
    link.data = { hProperties: { className: ["ai-ref"] } };
    return link;
  }
  return { type: "emphasis", children: [text], data: { hName: "span", hProperties: { className: ["ai-ref", "ai-ref-dead"] } } };
}

/** The text node split at its marks; null when it holds none. */
function splitText(node: Text, byIndex: Map<number, Source>): PhrasingContent[] | null {
  const parts: PhrasingContent[] = [];
  let last = 0;
  for (const m of node.value.matchAll(MARK)) {
    const at = m.index;
    if (at > last) parts.push({ type: "text", value: node.value.slice(last, at) });
    parts.push(markNode(Number(m[1]), byIndex));
    last = at + m[0].length;
  }
  if (parts.length === 0) return null;
  if (last < node.value.length) parts.push({ type: "text", value: node.value.slice(last) });
  return parts;
}

function walk(parent: Parents, byIndex: Map<number, Source>): void {
  const children = parent.children as Nodes[];
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.type === "text") {
      const parts = splitText(child, byIndex);
      if (parts) {
        children.splice(i, 1, ...parts);
        i += parts.length - 1;
      }
    } else if (child.type !== "link" && child.type !== "linkReference" && "children" in child) {
      walk(child, byIndex);
    }
  }
}

/** The remark plugin for an answer's sources; does nothing when there are none. */
export function citationMarks(sources: readonly Source[] | undefined) {
  return () =>
    (tree: Root): void => {
      if (!sources || sources.length === 0) return;
      walk(tree, new Map(sources.map((s) => [s.index, s])));
    };
}
