// The small parts drawn on a canvas node: the id tag (rolling from an old id to a new one), the
// label box of a gate, the share badge of a repeated node and the probability pill and tab. Needs
// the number format, the canvas fonts and ./shapes.
import type { CSSProperties } from "react";
import { formatProb, formatProbShort } from "../analysis";
import { palette } from "../picture";
import { CANVAS_ID_FONT, CANVAS_LABEL_FONT } from "./canvasStyles";
import { idMarkup } from "./shapes";

const PROB_DARK = "#1A1E27";

/** The old id of a renamed node while its id tag rolls to the new one. */
export interface TagFlash {
  oldId: string;
  key: number;
}

export function IdTag({ id, flash, ...text }: { id: string; flash?: TagFlash } & React.SVGProps<SVGTextElement>) {
  if (!flash) {
    return (
      <text className="tovra-mono" {...text}>
        {idMarkup(id)}
      </text>
    );
  }
  return (
    <g key={flash.key}>
      <text className="tovra-mono tovra-tag-out" {...text}>
        {idMarkup(flash.oldId)}
      </text>
      <text className="tovra-mono tovra-tag-in" {...text}>
        {idMarkup(id)}
      </text>
    </g>
  );
}

/** HTML text laid into a box of the drawing: centred, clamped to a number of lines. */
export function BoxLabel({
  x,
  y,
  w,
  h,
  text,
  fontSize,
  lineHeight,
  lines,
  color = palette.ink,
  padding = 0,
}: {
  x: number;
  y: number;
  w: number;
  h: number;
  text: string;
  fontSize: number;
  lineHeight: number;
  lines: number;
  color?: string;
  padding?: number;
}) {
  const outer: CSSProperties = {
    width: "100%",
    height: "100%",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    boxSizing: "border-box",
    padding: `0 ${padding}px`,
    pointerEvents: "none",
    userSelect: "none",
  };
  const inner: CSSProperties =
    lines === 1
      ? { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", maxWidth: "100%" }
      : {
          display: "-webkit-box",
          WebkitBoxOrient: "vertical",
          WebkitLineClamp: lines,
          overflow: "hidden",
          wordBreak: "break-all",
          overflowWrap: "anywhere",
          maxWidth: "100%",
        };
  return (
    <foreignObject x={x} y={y} width={Math.max(0, w)} height={Math.max(0, h)} pointerEvents="none">
      <div
        className="tovra-label"
        style={{ ...outer, fontFamily: CANVAS_LABEL_FONT, fontSize, lineHeight, color, textAlign: "center" }}
      >
        <span style={inner}>{text}</span>
      </div>
    </foreignObject>
  );
}

export function ShareBadge({ px, py, places }: { px: number; py: number; places: number }) {
  return (
    <g data-testid="share-badge" pointerEvents="none">
      <rect x={px - 15} y={py - 8} width={20} height={13} rx={6.5} fill={palette.accent} />
      <text
        x={px - 5}
        y={py - 1.5}
        textAnchor="middle"
        dominantBaseline="central"
        fontSize={9}
        fontWeight="bold"
        fill="#fff"
        fontFamily={CANVAS_ID_FONT}
      >
        {"×" + places}
      </text>
    </g>
  );
}

export function ProbPill({ id, cx, cy, value }: { id: string; cx: number; cy: number; value: number }) {
  const text = formatProbShort(value);
  const w = 6.2 * Array.from(text).length + 12;
  return (
    <g data-testid={"nodeprob-annot-" + id}>
      <title>{"精确概率 " + formatProb(value)}</title>
      <rect x={cx - w / 2} y={cy - 8} width={w} height={16} rx={8} fill={PROB_DARK} />
      <text x={cx} y={cy} textAnchor="middle" dominantBaseline="central" fontSize={9.5} fontWeight={600} fill="#fff" fontFamily={CANVAS_ID_FONT}>
        {text}
      </text>
    </g>
  );
}

export function ProbTab({ id, x, y, w, value }: { id: string; x: number; y: number; w: number; value: number }) {
  const L = x - w / 2;
  const R = x + w / 2;
  const T = y - 24;
  const d = `M${L} ${T + 16} V${T + 4} A4 4 0 0 1 ${L + 4} ${T} H${R - 4} A4 4 0 0 1 ${R} ${T + 4} V${T + 16} Z`;
  return (
    <g data-testid={"nodeprob-annot-" + id}>
      <title>{"精确概率 " + formatProb(value)}</title>
      <path d={d} fill={PROB_DARK} />
      <text x={x} y={T + 8} textAnchor="middle" dominantBaseline="central" fontSize={9.5} fontWeight={600} fill="#fff" fontFamily={CANVAS_ID_FONT}>
        {formatProbShort(value)}
      </text>
    </g>
  );
}

