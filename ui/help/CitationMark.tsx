// A citation mark "[n]" of the help text: a superscript link that opens the literature chapter,
// with a card showing the reference while hovered. The card opens below the mark near the top of
// the content pane and above it elsewhere; near the pane's right edge it aligns to the mark's right.
import { useContext, useRef, useState, type CSSProperties } from "react";
import { openUrl, useUiStore } from "../store";
import { palette } from "../widgets";
import { helpReferences, type HelpReference } from "./helpChapters";
import { HelpPaneContext } from "./helpContext";

/** Below this distance from the pane's top the card opens below the mark. */
const BELOW_WITHIN = 150;
/** With less room than this right of the mark's left edge, the card aligns to the mark's right. */
const RIGHT_ROOM = 384;
const GAP = 8;

export const NO_LINK_NOTE = "该文献年代较早，暂无公开原文链接";
export const LINK_NOTE = "点击查看原文 ↗";

interface Placement {
  below: boolean;
  right: boolean;
}

function CitationCard({ reference, placement }: { reference: HelpReference; placement: Placement }) {
  // The gap is transparent padding, so the pointer can move from the mark onto the card.
  const frame: CSSProperties = {
    position: "absolute",
    zIndex: 5,
    width: 360,
    maxWidth: "70vw",
    boxSizing: "content-box",
    [placement.below ? "top" : "bottom"]: "100%",
    [placement.below ? "paddingTop" : "paddingBottom"]: GAP,
    [placement.right ? "right" : "left"]: 0,
    fontSize: 12,
    lineHeight: 1.7,
    textAlign: "left",
    fontWeight: 400,
    verticalAlign: "baseline",
  };
  const card: CSSProperties = {
    display: "block",
    background: "#161C26",
    color: "#DCE3ED",
    border: "1px solid rgba(255,255,255,.12)",
    borderRadius: 9,
    padding: "10px 12px",
    boxShadow: "0 8px 24px rgba(10,14,22,.28)",
    textDecoration: "none",
    wordBreak: "break-word",
  };
  const { url } = reference;
  return (
    <span role="tooltip" data-testid="cite-pop" style={frame}>
      {url !== null ? (
        <a
          href={url}
          data-testid="cite-tip-link"
          className="cite-link"
          style={{ ...card, cursor: "pointer" }}
          onClick={(e) => {
            e.preventDefault();
            e.stopPropagation();
            openUrl(url);
          }}
        >
          <span className="cite-link-text">{reference.text}</span>
          <span style={{ display: "block", marginTop: 4, color: "#F07CC0" }}>{LINK_NOTE}</span>
        </a>
      ) : (
        <span data-testid="cite-tip" style={card}>
          {reference.text}
          <span style={{ display: "block", marginTop: 4, color: "#8593A8" }}>{NO_LINK_NOTE}</span>
        </span>
      )}
    </span>
  );
}

export function CitationMark({ n }: { n: number }) {
  const help = useContext(HelpPaneContext);
  const mark = useRef<HTMLAnchorElement>(null);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const reference = helpReferences.get(n);
  if (reference === undefined) return <>{`[${n}]`}</>;

  const enter = () => {
    const box = mark.current?.getBoundingClientRect();
    const paneBox = help?.pane.current?.getBoundingClientRect();
    const top = paneBox?.top ?? 0;
    const right = paneBox?.right ?? window.innerWidth;
    setPlacement({
      below: box === undefined || box.top - top < BELOW_WITHIN,
      right: box !== undefined && right - box.left < RIGHT_ROOM,
    });
  };

  return (
    <span style={{ position: "relative" }} onMouseEnter={enter} onMouseLeave={() => setPlacement(null)}>
      <sup style={{ fontSize: "0.82em", lineHeight: 0, fontVariantNumeric: "tabular-nums" }}>
        <a
          ref={mark}
          href={`#ref-${n}`}
          data-testid="cite-mark"
          style={{ color: palette.accent, textDecoration: "none", cursor: "pointer" }}
          onClick={(e) => {
            e.preventDefault();
            setPlacement(null);
            help?.show("references");
            useUiStore.getState().openHelp("references");
          }}
        >
          [{n}]
        </a>
      </sup>
      {placement !== null && <CitationCard reference={reference} placement={placement} />}
    </span>
  );
}
