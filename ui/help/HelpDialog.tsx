// The help: a modal dialog with the chapter list on the left and one rendered Markdown chapter on
// the right. Always mounted; shows nothing while closed. Opens at the chapter (and heading) that
// `openHelp` asked for and scrolls that heading to the top, retrying while formulas and fonts
// settle. Links never navigate the page: citation links become citation marks, web links open in
// the system browser.
import "katex/dist/katex.min.css";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { openUrl, useUiStore } from "../store";
import { palette, useEscapeKey } from "../widgets";
import { CitationMark } from "./CitationMark";
import { chapterByKey, CITATION_SCHEME, helpGroups, isChapterKey, linkCitations } from "./helpChapters";
import { HelpPaneContext, type HelpPane } from "./helpContext";
import { installHelpStyles } from "./helpStyles";

/** The later tries at scrolling to a heading, after the next frame. */
const RETRY_MS = 180;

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
    return (
      <a
        href={href}
        onClick={(e) => {
          e.preventDefault();
          if (typeof href === "string" && /^https?:/i.test(href)) openUrl(href);
        }}
      >
        {children}
      </a>
    );
  },
};

const remarkPlugins = [remarkGfm, remarkMath, remarkCjkFriendly];
const rehypePlugins = [rehypeKatex];

/** One chapter, rendered; the same text is rendered once. */
function ChapterBody({ md }: { md: string }) {
  const linked = useMemo(() => linkCitations(md), [md]);
  return (
    <div className="help-md">
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components} urlTransform={helpUrlTransform}>
        {linked}
      </Markdown>
    </div>
  );
}

/** Scrolls the pane so that the heading with the anchor's id is at its top; to the top without one. */
function scrollToAnchor(pane: HTMLElement, anchor: string | null): void {
  const heading = anchor === null ? undefined : [...pane.querySelectorAll<HTMLElement>("h2, h3")].find((h) => h.id === anchor);
  if (heading === undefined) {
    pane.scrollTop = 0;
    return;
  }
  pane.scrollTop += heading.getBoundingClientRect().top - pane.getBoundingClientRect().top;
}

export function HelpDialog() {
  const open = useUiStore((s) => s.helpOpen);
  const section = useUiStore((s) => s.helpSection);
  const anchor = useUiStore((s) => s.helpAnchor);
  // The shown chapter outlives closing and reopening.
  const [shown, setShown] = useState("usage");
  const pane = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open) setShown(isChapterKey(section) ? section : "usage");
  }, [open, section]);

  useEffect(() => {
    if (!open) return;
    const el = pane.current;
    if (el === null) return;
    const target = anchor !== null && shown === section ? anchor : null;
    let live = true;
    const attempt = () => {
      if (live) scrollToAnchor(el, target);
    };
    const frame = requestAnimationFrame(attempt);
    const timer = setTimeout(attempt, RETRY_MS);
    void document.fonts?.ready.then(attempt);
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [open, shown, section, anchor]);

  useEscapeKey(open, () => useUiStore.getState().setHelpOpen(false));

  const show = useCallback((key: string) => setShown(isChapterKey(key) ? key : "usage"), []);
  const context = useMemo<HelpPane>(() => ({ pane, show }), [show]);

  if (!open) return null;
  installHelpStyles();
  const chapter = chapterByKey(shown);
  const close = () => useUiStore.getState().setHelpOpen(false);
  return (
    <div
      data-testid="help-overlay"
      onClick={close}
      style={{ position: "fixed", inset: 0, background: "rgba(14,19,27,.32)", zIndex: 1400, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Tovra 帮助"
        data-testid="help-dialog"
        onClick={(e) => e.stopPropagation()}
        style={{
          position: "relative",
          width: "min(880px, 92vw)",
          height: "min(640px, 88vh)",
          background: "#fff",
          borderRadius: 12,
          overflow: "hidden",
          display: "flex",
          boxShadow: "0 16px 48px rgba(20,32,46,.24)",
        }}
      >
        <nav
          aria-label="帮助目录"
          style={{ width: 180, flex: "none", background: "#FAFBFC", borderRight: `1px solid ${palette.hairline}`, overflowY: "auto", padding: "14px 8px", boxSizing: "border-box", userSelect: "none" }}
        >
          {helpGroups.map((group) => (
            <div key={group.label} style={{ marginBottom: 10 }}>
              <div style={{ fontSize: 11, color: palette.ink3, padding: "4px 10px", letterSpacing: 0.5 }}>{group.label}</div>
              {group.chapters.map((c) => {
                const current = c.key === chapter.key;
                return (
                  <div
                    key={c.key}
                    role="button"
                    tabIndex={0}
                    aria-current={current ? "page" : undefined}
                    data-help-chapter={c.key}
                    className={current ? undefined : "help-nav-item"}
                    onClick={() => setShown(c.key)}
                    onKeyDown={(e) => {
                      if (e.key === "Enter" || e.key === " ") {
                        e.preventDefault();
                        setShown(c.key);
                      }
                    }}
                    style={{
                      fontSize: 13,
                      padding: "5px 10px",
                      borderRadius: 6,
                      cursor: "pointer",
                      color: current ? palette.ink : palette.ink2,
                      background: current ? palette.accentSoft : undefined,
                      fontWeight: current ? 600 : 400,
                    }}
                  >
                    {c.label}
                  </div>
                );
              })}
            </div>
          ))}
        </nav>
        <button
          type="button"
          aria-label="关闭"
          onClick={close}
          style={{ position: "absolute", top: 10, right: 12, width: 28, height: 28, border: "none", borderRadius: 6, background: "rgba(255,255,255,.92)", color: palette.ink3, fontSize: 15, cursor: "pointer", zIndex: 2 }}
        >
          ✕
        </button>
        <div ref={pane} data-testid="help-content" style={{ flex: 1, minWidth: 0, overflowY: "auto", padding: "26px 34px 40px", boxSizing: "border-box", position: "relative" }}>
          <HelpPaneContext.Provider value={context}>
            <ChapterBody md={chapter.md} />
          </HelpPaneContext.Provider>
        </div>
      </div>
    </div>
  );
}
