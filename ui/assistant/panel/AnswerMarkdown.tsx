// An assistant answer rendered as the program's Markdown, with the answer's citation marks; an
// answer too long to parse and lay out again at every streamed write (over PLAIN_ANSWER_FROM
// characters) is shown as plain text in small fixed pieces, of which a write re-renders and lays
// out only the last: the layout of a text node costs time in proportion to its whole length.
// Many new pieces at once are added a few dozen per task.
// The model's text reaches the page only as text: raw HTML in it stays literal text, links open in
// the desktop's browser only when they are http(s), remote images are never loaded (their alt text
// shows instead), and footnote ids carry a prefix of their own per answer, so two answers on one
// page never share an id.
import { memo, useContext, useId, useLayoutEffect, useMemo, useReducer, useRef, type ReactElement, type ReactNode } from "react";
import type { Components } from "react-markdown";
import { DelayedTooltip } from "../../widgets";
import { MarkdownLink, renderMarkdown } from "../../widgets/markdown";
import type { Source } from "../conversationStore";
import { citationMarks } from "./citationMarks";
import { FollowEndContext } from "./followEnd";
import { replaceToolNames } from "./modelText";

/** Images that an answer may show: inline data pictures only, never a remote address. */
function isInlineImage(src: unknown): boolean {
  return typeof src === "string" && /^data:image\/(png|jpe?g|gif|webp);/i.test(src);
}

const components: Components = {
  a({ node: _node, href, title, className, children, ...rest }) {
    const link = (t: string | undefined): ReactNode => (
      <MarkdownLink {...rest} href={href} title={t} className={className} rel="noreferrer">
        {children}
      </MarkdownLink>
    );
    const isRef = typeof className === "string" && className.split(/\s+/).includes("ai-ref");
    if (isRef && title) {
      return (
        <DelayedTooltip label={title} delay={260} inline>
          {link(undefined)}
        </DelayedTooltip>
      );
    }
    return link(title ?? undefined);
  },
  img({ src, alt }) {
    if (isInlineImage(src)) return <img src={src as string} alt={alt ?? ""} style={{ maxWidth: "100%" }} />;
    return <span className="ai-img-alt">{alt ?? ""}</span>;
  },
};

interface HastNode {
  type: string;
  properties?: Record<string, unknown>;
  children?: HastNode[];
}

/**
 * The footnote section's heading has one fixed id whatever the prefix; this rehype step gives it,
 * and the references that point at it, the answer's own prefix too.
 */
function prefixFootnoteLabel(prefix: string) {
  const fixed = "footnote-label";
  const walk = (node: HastNode): void => {
    const p = node.properties;
    if (p) {
      if (p.id === fixed) p.id = prefix + fixed;
      const described = p.ariaDescribedBy;
      if (Array.isArray(described)) p.ariaDescribedBy = described.map((d) => (d === fixed ? prefix + fixed : d));
      else if (described === fixed) p.ariaDescribedBy = prefix + fixed;
    }
    node.children?.forEach(walk);
  };
  return () => walk;
}

// Finished answers rendered lately, so that switching back to a long conversation does not parse
// and typeset every answer again. Keyed by the footnote prefix, the sources and the text.
const CACHE_SIZE = 300;
const rendered = new Map<string, ReactElement>();

function cached(key: string, make: () => ReactElement): ReactElement {
  const hit = rendered.get(key);
  if (hit) {
    rendered.delete(key);
    rendered.set(key, hit);
    return hit;
  }
  const made = make();
  rendered.set(key, made);
  if (rendered.size > CACHE_SIZE) rendered.delete(rendered.keys().next().value as string);
  return made;
}

export interface AnswerMarkdownProps {
  content: string;
  sources?: readonly Source[];
  /** The answer is still growing: not worth keeping its rendering. */
  streaming?: boolean;
}

/** Answers longer than this many characters are shown as plain text. */
export const PLAIN_ANSWER_FROM = 16 * 1024;
export const PLAIN_PIECE = 2 * 1024;
/**
 * At most this many pieces are added to the page in one go; the rest follow in tasks of their
 * own, so a write that brings hundreds of KiB (a flood's 250 ms) does not freeze the page while
 * they are all made and laid out at once.
 */
const PIECES_PER_DRAW = 24;

const PlainPiece = memo(function PlainPiece({ text, near }: { text: string; near: boolean }) {
  // Pieces before the last two are neither laid out nor painted while out of view, so a growing
  // answer costs the page its last piece only. The last two are always laid out: the list's end
  // is its real end, and a short last piece scrolled to never brings into view a piece whose
  // height is still a guess (laid out late, it would push the end out of view).
  const skipped = near ? undefined : { contentVisibility: "auto" as const, containIntrinsicSize: "auto 600px" };
  return <div style={{ whiteSpace: "pre-wrap", ...skipped }}>{text}</div>;
});

/** A short last paragraph of a long answer (a failure or a note added to it) is still Markdown. */
const MARKDOWN_TAIL = 1000;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** A plain answer's text and its pieces. */
interface Split {
  body: string;
  pieces: string[];
}

/**
 * `body` in pieces of at most PLAIN_PIECE characters, each ending after a line feed where one is
 * in its second half (a piece is a block of its own, so a cut elsewhere starts a new line), and a
 * character outside the BMP whole in one piece. When `body` goes on from the text of `before`, the
 * whole pieces of `before` are kept as they are, so a growing answer is not cut again from its
 * start and its pieces compare equal at once.
 */
function splitPlain(body: string, before: Split | null): Split {
  let pieces: string[] = [];
  let at = 0;
  if (before && before.pieces.length > 0 && body.length >= before.body.length && body.startsWith(before.body)) {
    pieces = before.pieces.slice(0, -1);
    at = before.body.length - before.pieces[before.pieces.length - 1].length;
  }
  while (at < body.length) {
    let end = Math.min(at + PLAIN_PIECE, body.length);
    if (end < body.length) {
      // Searched in the piece's second half only: a text without line feeds is not scanned back
      // to its start for every piece.
      const from = at + PLAIN_PIECE / 2;
      const feed = body.slice(from, end).lastIndexOf("\n");
      if (feed >= 0) end = from + feed + 1;
      else if (isHighSurrogate(body.charCodeAt(end - 1))) end -= 1;
    }
    pieces.push(body.slice(at, end));
    at = end;
  }
  return { body, pieces };
}

/**
 * A long answer as plain text in pieces of PLAIN_PIECE characters, each rendered once it is whole.
 * Re-renders only when its text changes (not when the answer stops streaming).
 */
const PlainAnswer = memo(function PlainAnswer({ content }: { content: string }) {
  // Only the end of the answer is searched for its last paragraph, not the whole text.
  const end = content.slice(-(MARKDOWN_TAIL + 2));
  const inEnd = end.lastIndexOf("\n\n");
  const cut = inEnd < 0 ? -1 : content.length - end.length + inEnd;
  const tail = cut >= 0 && content.length - cut <= MARKDOWN_TAIL ? content.slice(cut + 2) : "";
  const body = tail ? content.slice(0, cut) : content;
  const split = useRef<Split | null>(null);
  split.current = splitPlain(body, split.current);
  const pieces = split.current.pieces;
  // Pieces on the page since the last commit; the ones beyond them are added PIECES_PER_DRAW at a
  // time, each step in a task of its own after which the list follows its end again.
  const drawn = useRef(0);
  const catchingUp = useRef(false);
  const [, drawMore] = useReducer((n: number) => n + 1, 0);
  const toEnd = useContext(FollowEndContext);
  const count = Math.min(pieces.length, drawn.current + PIECES_PER_DRAW);
  useLayoutEffect(() => {
    drawn.current = count;
    if (catchingUp.current) {
      catchingUp.current = false;
      toEnd();
    }
    if (count >= pieces.length) return;
    const later = setTimeout(() => {
      catchingUp.current = true;
      drawMore();
    }, 0);
    return () => clearTimeout(later);
  });
  return (
    <div className="ai-md" data-testid="ai-plain-answer">
      {pieces.slice(0, count).map((text, i) => (
        <PlainPiece key={i} text={text} near={i >= count - 2} />
      ))}
      {tail && count === pieces.length && <MarkdownAnswer content={tail} streaming />}
    </div>
  );
});

/** One answer's Markdown; re-renders only when its text or its sources change. */
export const AnswerMarkdown = memo(function AnswerMarkdown(props: AnswerMarkdownProps) {
  return props.content.length > PLAIN_ANSWER_FROM ? <PlainAnswer content={props.content} /> : <MarkdownAnswer {...props} />;
});

function MarkdownAnswer({ content, sources, streaming = false }: AnswerMarkdownProps) {
  const id = useId();
  const prefix = `ai${id.replace(/[^A-Za-z0-9]/g, "")}-`;
  const body = useMemo(() => {
    const make = () =>
      renderMarkdown({
        remarkPlugins: [citationMarks(sources)],
        rehypePlugins: [prefixFootnoteLabel(prefix)],
        remarkRehypeOptions: { clobberPrefix: prefix, footnoteLabel: "脚注", footnoteBackLabel: "返回正文" },
        components,
        children: replaceToolNames(content),
      });
    return streaming ? make() : cached(`${prefix}\u0001${sources ? JSON.stringify(sources) : ""}\u0001${content}`, make);
  }, [content, sources, prefix, streaming]);
  return <div className="ai-md">{body}</div>;
}
