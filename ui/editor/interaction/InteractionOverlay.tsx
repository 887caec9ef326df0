// What the current pointer state draws over the canvas: in screen pixels the rubber band, a dashed
// 1.5-pixel accent rectangle over a translucent accent fill; in world units a drag's guides, the
// long-press ring, a link drag's wire with its cues, and the connect port of a hovered gate.
import { isGateNode, lookupNode, type Project } from "../../document";
import { gateWidthOf, grownOutlinePath, instanceKey, leafRadiusOf, nodeSizeOf, palette, type LayoutInstance } from "../../picture";
import { PORT_DY, type Wire } from "./linking";
import type { Box } from "../camera";
import type { DragGuides, Interaction } from "./types";

export function InteractionOverlay({ interaction }: { interaction: Interaction }) {
  const band = interaction.band;
  if (!band) return null;
  const { x, y, w, h } = band.rect;
  return (
    <rect
      data-testid={band.kind === "zoom" ? "zoom-box" : "marquee"}
      x={Math.min(x, x + w)}
      y={Math.min(y, y + h)}
      width={Math.abs(w)}
      height={Math.abs(h)}
      fill={palette.accent}
      fillOpacity={0.08}
      stroke={palette.accent}
      strokeWidth={1.5}
      strokeDasharray="5 4"
      pointerEvents="none"
    />
  );
}

const ARROW_LEN = 6;
const ARROW_HALF = 4;

/** A double-headed accent line between two xs at one level. */
function GapArrow({ x1, x2, y }: { x1: number; x2: number; y: number }) {
  const l = Math.min(x1, x2);
  const r = Math.max(x1, x2);
  return (
    <g>
      <line x1={l} y1={y} x2={r} y2={y} stroke={palette.accent} strokeWidth={1.2} />
      <path d={`M${l} ${y}l${ARROW_LEN} ${-ARROW_HALF}v${2 * ARROW_HALF}z M${r} ${y}l${-ARROW_LEN} ${-ARROW_HALF}v${2 * ARROW_HALF}z`} fill={palette.accent} />
    </g>
  );
}

/** A dashed connector from a gap arrow's end to the level of the node it belongs to. */
function GapExt({ x, y1, y2 }: { x: number; y1: number; y2: number }) {
  return <line data-testid="gap-ext" x1={x} y1={y1} x2={x} y2={y2} stroke={palette.accent} strokeWidth={1} strokeDasharray="4 3" />;
}

/**
 * A drag's guides in world units: dashed accent lines (the guides' own pattern) across the canvas bounds where the
 * dragged node aligns, and the gap indicator when it repeats a gap its siblings keep.
 */
export function DragGuideLines({ guides, bounds }: { guides?: DragGuides; bounds: Box }) {
  if (!guides) return null;
  const x0 = bounds.x - 2000;
  const x1 = bounds.x + bounds.w + 2000;
  const y0 = bounds.y - 2000;
  const y1 = bounds.y + bounds.h + 2000;
  const dash = { stroke: palette.accent, strokeWidth: 1, strokeDasharray: guides.dash ?? "5 4", vectorEffect: "non-scaling-stroke" as const };
  const g = guides.gap;
  return (
    <g pointerEvents="none">
      {guides.x !== null && <line data-testid="pos-guide-x" x1={guides.x} y1={y0} x2={guides.x} y2={y1} {...dash} />}
      {guides.y !== null && <line data-testid="pos-guide-y" x1={x0} y1={guides.y} x2={x1} y2={guides.y} {...dash} />}
      {g && (
        <g data-testid="gap-indicator">
          <GapArrow x1={g.newL} x2={g.newR} y={g.newY} />
          <GapArrow x1={g.refL} x2={g.refR} y={g.refY} />
          {Math.abs(g.newY - g.dragY) > 1 && <GapExt x={g.dragSide === "R" ? g.newR : g.newL} y1={g.newY} y2={g.dragY} />}
          {Math.abs(g.refLy - g.refRy) > 1 && <GapExt x={g.refR} y1={g.refLy} y2={g.refRy} />}
        </g>
      )}
    </g>
  );
}

const RING_R = 7;
const RING_FILL_MS = 480;

/** The long-press charge ring: a white circle whose energy arc fills clockwise from the top. */
export function ChargeRing({ at }: { at?: { x: number; y: number } }) {
  if (!at) return null;
  return (
    <g data-testid="ghost-charge" className="tovra-charge-in" pointerEvents="none">
      <circle cx={at.x} cy={at.y} r={RING_R} fill="#fff" stroke="#E7EBF1" strokeWidth={2.5} />
      <circle
        className="tovra-charge-ring"
        cx={at.x}
        cy={at.y}
        r={RING_R}
        fill="none"
        stroke={palette.energy}
        strokeWidth={2.5}
        pathLength={100}
        style={{ animationDuration: RING_FILL_MS + "ms" }}
        transform={`rotate(-90 ${at.x} ${at.y})`}
      />
    </g>
  );
}

const CUE = "#E39BC7";

/** A link drag's wire and the cue outlines of the places it may end on. */
export function WireLayer({ wire, project, all }: { wire?: Wire; project: Project; all: readonly LayoutInstance[] }) {
  if (!wire) return null;
  const size = nodeSizeOf(project);
  const hovered = wire.hovered ? instanceKey(wire.hovered) : null;
  return (
    <g pointerEvents="none">
      {all.map((i) => {
        if (!wire.targets.has(i.nodeId) || i.transfer || i.xfer === "out") return null;
        const n = lookupNode(project.tree.nodes, i.nodeId);
        const on = instanceKey(i) === hovered;
        const d = grownOutlinePath(n?.kind ?? "basic", i.x, i.y, 4, { boxW: gateWidthOf(n, size), radius: leafRadiusOf(n, size), condHW: gateWidthOf(n, size) / 2, corner: 5 });
        return <path key={instanceKey(i)} data-testid={on ? "wire-target-cue" : undefined} d={d} fill="none" stroke={on ? palette.accent : CUE} strokeWidth={on ? 2.6 : 1.8} />;
      })}
      <line data-testid="wire" x1={wire.from.x} y1={wire.from.y} x2={wire.to.x} y2={wire.to.y} stroke={palette.accent} strokeWidth={1.8} strokeDasharray="5 4" />
    </g>
  );
}

/** The connect port under a gate box: pressed, it starts a link drag (see ./linking). */
export function ConnectPort({ inst, onKeepHover }: { inst: LayoutInstance; onKeepHover(): void }) {
  const key = inst.path.join("/");
  return (
    <g data-port={key} style={{ cursor: "crosshair" }} onPointerEnter={onKeepHover}>
      <rect data-port={key} x={inst.x - 14} y={inst.y + 24} width={28} height={58} fill="transparent" />
      <circle data-testid="connect-port" data-port={key} cx={inst.x} cy={inst.y + PORT_DY} r={5} fill="#fff" stroke={palette.accent} strokeWidth={1.6} />
    </g>
  );
}

/** The connect port of the hovered place (absolute) when it is a gate box (not an FDEP gate, not a transfer mark). */
export function HoverPort({ project, at, keep }: { project: Project; at: LayoutInstance | null; keep(): void }) {
  if (!at) return null;
  const n = lookupNode(project.tree.nodes, at.nodeId);
  if (!n || !isGateNode(n) || n.gate?.type === "fdep" || at.transfer || at.xfer === "out") return null;
  return <ConnectPort inst={at} onKeepHover={keep} />;
}
