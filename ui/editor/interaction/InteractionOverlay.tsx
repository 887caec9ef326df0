// What the current pointer state draws over the canvas, in screen pixels: the rubber band, a dashed
// 1.5-pixel accent rectangle over a translucent accent fill.
import { palette } from "../../picture";
import type { Interaction } from "./types";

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
