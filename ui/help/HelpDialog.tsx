// The help: a modal dialog with the chapter list on the left and one rendered Markdown chapter on
// the right. Always mounted; shows nothing while closed. Opens at the chapter (and heading) that
// `openHelp` asked for and scrolls that heading to the top, retrying while formulas and fonts
// settle, and again once a chapter's text is on the page.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useUiStore } from "../store";
import { palette, useAnnounceDialog, useEscapeKey } from "../widgets";
import { chapterByKey, helpGroups, isChapterKey } from "./helpChapters";
import { HelpPaneContext, type HelpPane } from "./helpContext";
import { installHelpStyles } from "./helpStyles";

// The Markdown and TeX renderer is fetched with the first opening.
const ChapterBody = lazy(() => import("./ChapterBody"));

/** The later tries at scrolling to a heading, after the next frame. */
const RETRY_MS = 180;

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
  // Counts the chapter texts put on the page, so that scrolling is tried again once one is there.
  const [renders, setRenders] = useState(0);
  const onRendered = useCallback(() => setRenders((n) => n + 1), []);
  const pane = useRef<HTMLDivElement>(null);
  const pressedOutside = useRef(false);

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
  }, [open, shown, section, anchor, renders]);

  useEscapeKey(open, () => useUiStore.getState().setHelpOpen(false));
  useAnnounceDialog(open);

  const show = useCallback((key: string) => setShown(isChapterKey(key) ? key : "usage"), []);
  const context = useMemo<HelpPane>(() => ({ pane, show }), [show]);

  if (!open) return null;
  installHelpStyles();
  const chapter = chapterByKey(shown);
  const close = () => useUiStore.getState().setHelpOpen(false);
  return (
    <div
      data-testid="help-overlay"
      // Only a click that both starts and ends on the dimmed window closes it: selecting text
      // in the chapter and letting go outside the panel keeps the dialog.
      onMouseDown={(e) => (pressedOutside.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (pressedOutside.current && e.target === e.currentTarget) close();
        pressedOutside.current = false;
      }}
      style={{ position: "fixed", inset: 0, background: "rgba(14,19,27,.32)", zIndex: 1400, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Tovra 帮助"
        data-testid="help-dialog"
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
            <Suspense fallback={<div style={{ color: palette.ink3, fontSize: 13 }}>正在载入…</div>}>
              <ChapterBody md={chapter.md} onRendered={onRendered} />
            </Suspense>
          </HelpPaneContext.Provider>
        </div>
      </div>
    </div>
  );
}
