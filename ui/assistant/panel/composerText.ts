// The composer's text rules: the "@" mention query typed before the caret, the nodes it lists,
// picking one, the message text with its mention suffix, and which attached images are kept. Pure.
import type { Project } from "../../document";

export interface Mention {
  id: string;
  label: string;
}

export interface MentionQuery {
  query: string;
  /** Where the "@" stands in the field's text. */
  start: number;
  /** The caret: the end of the query. */
  end: number;
}

export const MENTION_LIST_SIZE = 8;
export const MAX_IMAGES = 5;
export const MAX_IMAGE_BYTES = 5_242_880;

/** The open mention query: "@" at the start or after a blank, then no blanks nor "@" up to the caret. */
export function mentionQueryAt(text: string, caret: number): MentionQuery | null {
  const m = /(^|\s)@([^\s@]*)$/.exec(text.slice(0, caret));
  if (!m) return null;
  return { query: m[2], start: caret - m[2].length - 1, end: caret };
}

/** The first nodes of the project whose id or label contains the query (case ignored). */
export function mentionCandidates(project: Project | undefined, query: string): Mention[] {
  if (!project) return [];
  const q = query.toLowerCase();
  const out: Mention[] = [];
  for (const n of Object.values(project.tree.nodes)) {
    if (q === "" || n.id.toLowerCase().includes(q) || n.label.toLowerCase().includes(q)) out.push({ id: n.id, label: n.label });
    if (out.length === MENTION_LIST_SIZE) break;
  }
  return out;
}

/** The field's text after picking a mention: the "@" and the query gone, runs of blanks made one. */
export function textAfterPick(text: string, q: MentionQuery): string {
  return (text.slice(0, q.start) + text.slice(q.end)).replace(/[ \t]{2,}/g, " ");
}

/** The mentions with one more, unless it is already there. */
export function addMention(list: readonly Mention[], m: Mention): Mention[] {
  return list.some((x) => x.id === m.id) ? [...list] : [...list, m];
}

/** The text sent: the trimmed field text and the mention suffix, the empty ones left out. */
export function messageText(text: string, mentions: readonly Mention[]): string {
  const suffix = mentions.length > 0 ? `（涉及节点：${mentions.map((m) => `${m.id}「${m.label}」`).join("、")}）` : "";
  return [text.trim(), suffix].filter((s) => s !== "").join(" ");
}

/** The files to attach: image files of at most 5 MiB, as many as fit beside those attached. */
export function imagesToAttach<F extends { type: string; size: number }>(files: readonly F[], attached: number): F[] {
  const room = Math.max(0, MAX_IMAGES - attached);
  return files.filter((f) => f.type.startsWith("image/") && f.size <= MAX_IMAGE_BYTES).slice(0, room);
}
