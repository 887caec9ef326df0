// The "?" button of a term: hovering shows its glossary card, a click pins it; the card's link
// opens the manual at the term's chapter and heading. The card opens above the button, below it
// when the window has no room above, and stays inside the window.
import { useRef, useState } from "react";
import { useUiStore } from "../store";
import { boxOf, usePlacement } from "../widgets";
import { termEntry } from "./glossary";
import { HelpDot } from "./HelpDot";
import { TexSpan } from "./TexSpan";

const CARD_WIDTH = 320;

export function TermHelp({ term }: { term: string }) {
  const entry = termEntry(term);
  const [hover, setHover] = useState(false);
  const [pinned, setPinned] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const open = hover || pinned;
  const place = usePlacement(open, card, { anchor: () => boxOf(button), side: "above", align: "start", gap: 6 });

  if (!entry) return null;
  return (
    <span style={{ display: "inline-flex", verticalAlign: "middle", marginLeft: 4 }} onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <HelpDot ref={button} size={14} open={open} label={`${entry.title}：查看说明`} testId={`term-help-${term}`} onToggle={() => setPinned((p) => !p)} />
      {open && (
        <div
          ref={card}
          role="tooltip"
          data-testid="term-card"
          onClick={(e) => e.stopPropagation()}
          style={{
            position: "fixed",
            ...place,
            zIndex: 1000,
            width: CARD_WIDTH,
            maxWidth: "70vw",
            background: "#161C26",
            color: "#DCE3ED",
            borderRadius: 9,
            padding: "10px 12px",
            fontSize: 12,
            lineHeight: 1.6,
            fontWeight: 400,
            textAlign: "left",
            whiteSpace: "normal",
            boxShadow: "0 8px 24px rgba(10, 14, 20, 0.35)",
          }}
        >
          <div style={{ fontWeight: 700, color: "#fff", marginBottom: 4 }}>{entry.title}</div>
          {entry.formula && (
            <div style={{ overflowX: "auto", overflowY: "hidden", padding: "2px 0 4px" }}>
              <TexSpan tex={entry.formula} />
            </div>
          )}
          <div>{entry.blurb}</div>
          <button
            type="button"
            data-testid="term-goto-help"
            onClick={() => {
              setPinned(false);
              setHover(false);
              useUiStore.getState().openHelp(entry.section, entry.anchor);
            }}
            style={{ marginTop: 6, border: "none", background: "none", padding: 0, color: "#F07CC0", cursor: "pointer", fontSize: 12 }}
          >
            在手册中查看 ↗
          </button>
        </div>
      )}
    </span>
  );
}
