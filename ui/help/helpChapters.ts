// The built-in help: the chapters (Markdown in Simplified Chinese) under their group titles, the
// literature list read from the last chapter, and the turning of "[n]" citation marks into links
// of the "tovra-ref:" scheme that the dialog draws as citation marks.
import ai from "./chapters/ai.md?raw";
import building from "./chapters/building.md?raw";
import compute from "./chapters/compute.md?raw";
import concepts from "./chapters/concepts.md?raw";
import exportMd from "./chapters/export.md?raw";
import faq from "./chapters/faq.md?raw";
import layout from "./chapters/layout.md?raw";
import nodesGates from "./chapters/nodes-gates.md?raw";
import params from "./chapters/params.md?raw";
import privacy from "./chapters/privacy.md?raw";
import processMd from "./chapters/process.md?raw";
import references from "./chapters/references.md?raw";
import settings from "./chapters/settings.md?raw";
import shortcuts from "./chapters/shortcuts.md?raw";
import terms from "./chapters/terms.md?raw";
import usage from "./chapters/usage.md?raw";

export interface HelpChapter {
  key: string;
  /** The title in the chapter list; the chapter's first-level heading says the same. */
  label: string;
  md: string;
}

export interface HelpGroup {
  label: string;
  chapters: HelpChapter[];
}

export interface HelpReference {
  text: string;
  url: string | null;
}

/** The scheme of citation links inside the rendered chapters. */
export const CITATION_SCHEME = "tovra-ref:";

export const helpGroups: readonly HelpGroup[] = [
  {
    label: "入门",
    chapters: [
      { key: "usage", label: "快速上手", md: usage },
      { key: "concepts", label: "事故树基础", md: concepts },
    ],
  },
  {
    label: "画事故树",
    chapters: [
      { key: "nodes-gates", label: "节点与逻辑门", md: nodesGates },
      { key: "building", label: "建树操作", md: building },
      { key: "layout", label: "布局与外观", md: layout },
    ],
  },
  {
    label: "计算与分析",
    chapters: [
      { key: "compute", label: "计算与结果", md: compute },
      { key: "params", label: "概率与门参数", md: params },
      { key: "process", label: "计算过程", md: processMd },
    ],
  },
  {
    label: "AI 与导出",
    chapters: [
      { key: "ai", label: "AI 辅助", md: ai },
      { key: "export", label: "导出出图", md: exportMd },
    ],
  },
  {
    label: "参考",
    chapters: [
      { key: "shortcuts", label: "快捷键大全", md: shortcuts },
      { key: "settings", label: "设置", md: settings },
      { key: "faq", label: "常见问题", md: faq },
      { key: "references", label: "参考文献", md: references },
    ],
  },
  {
    label: "法律条款",
    chapters: [
      { key: "privacy", label: "隐私政策", md: privacy },
      { key: "terms", label: "用户服务协议", md: terms },
    ],
  },
];

export const helpChapters: readonly HelpChapter[] = helpGroups.flatMap((g) => g.chapters);

/** The chapter of a key; a key that names no chapter gives the first one (快速上手). */
export function chapterByKey(key: string): HelpChapter {
  return helpChapters.find((c) => c.key === key) ?? helpChapters[0];
}

/** Whether a key names a chapter. */
export function isChapterKey(key: string): boolean {
  return helpChapters.some((c) => c.key === key);
}

/**
 * The index just past the bracket that closes the one at `start`, counted by depth; -1 when the
 * text ends first.
 */
function closingIndex(text: string, start: number, open: string, close: string): number {
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    if (text[i] === open) depth++;
    else if (text[i] === close && --depth === 0) return i + 1;
  }
  return -1;
}

/**
 * One literature cell: a Markdown link "[text](url)" gives its text and address (without
 * enclosing angle brackets; none when empty); anything else is the whole trimmed cell, no address.
 */
export function parseReferenceCell(cell: string): HelpReference {
  const trimmed = cell.trim();
  const whole: HelpReference = { text: trimmed, url: null };
  if (!trimmed.startsWith("[")) return whole;
  const textEnd = closingIndex(trimmed, 0, "[", "]");
  if (textEnd < 0 || trimmed[textEnd] !== "(") return whole;
  const urlEnd = closingIndex(trimmed, textEnd, "(", ")");
  if (urlEnd < 0) return whole;
  const text = trimmed.slice(1, textEnd - 1);
  let url = trimmed.slice(textEnd + 1, urlEnd - 1).trim();
  if (url.startsWith("<") && url.endsWith(">")) url = url.slice(1, -1).trim();
  return { text, url: url === "" ? null : url };
}

/** A row of the literature table: "| [n] | cell |". */
const REFERENCE_ROW = /^\s*\|\s*\[(\d{1,2})\]\s*\|(.*)\|\s*$/;
/** The start of a literature table row, which citation linking leaves alone. */
const REFERENCE_ROW_START = /^\|\s*\[\d{1,2}\]\s*\|/;

/** The numbered entries of a literature chapter; the first row of each number wins. */
export function readReferences(md: string): Map<number, HelpReference> {
  const out = new Map<number, HelpReference>();
  for (const line of md.split("\n")) {
    const m = REFERENCE_ROW.exec(line);
    if (!m) continue;
    const n = Number(m[1]);
    if (n >= 1 && !out.has(n)) out.set(n, parseReferenceCell(m[2]));
  }
  return out;
}

/** The help's literature list, by citation number. */
export const helpReferences: ReadonlyMap<number, HelpReference> = readReferences(references);

/**
 * Turns every "[n]" (one or two digits, a known entry, not already a link text followed by "(")
 * into a link to "tovra-ref:n"; fenced code blocks and the literature table's own rows are left
 * as they are.
 */
export function linkCitations(md: string, known: ReadonlyMap<number, unknown> = helpReferences): string {
  let fenced = false;
  return md
    .split("\n")
    .map((line) => {
      if (/^\s*```/.test(line)) {
        fenced = !fenced;
        return line;
      }
      if (fenced || REFERENCE_ROW_START.test(line)) return line;
      return line.replace(/\[(\d{1,2})\](?!\()/g, (mark, digits: string) =>
        known.has(Number(digits)) ? `[${mark}](${CITATION_SCHEME}${Number(digits)})` : mark,
      );
    })
    .join("\n");
}
