// The canvas's zoom control: zoom out, the zoom level, zoom in and fit. Presses on it never start a
// pan of the canvas below.
import type { CSSProperties } from "react";
import { palette } from "../picture";
import { CANVAS_ID_FONT } from "./canvasStyles";

const zoomButton: CSSProperties = {
  border: "none",
  background: "transparent",
  color: palette.ink,
  fontSize: 14,
  width: 28,
  height: 26,
  cursor: "pointer",
  padding: 0,
};

export function ZoomControl({ zoom, onZoom, onFit }: { zoom: number; onZoom(direction: "in" | "out"): void; onFit(): void }) {
  return (
    <div
      data-testid="zoom-control"
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        position: "absolute",
        right: 14,
        bottom: 14,
        display: "flex",
        alignItems: "center",
        background: "#fff",
        border: `1px solid ${palette.hairline}`,
        borderRadius: 8,
        boxShadow: "0 1px 3px rgba(22,32,46,0.08)",
        padding: "0 2px",
      }}
    >
      <button type="button" title="缩小" data-testid="zoom-out" style={zoomButton} onClick={() => onZoom("out")}>
        −
      </button>
      <span data-testid="zoom-level" style={{ fontSize: 11, color: palette.ink2, minWidth: 40, textAlign: "center", fontFamily: CANVAS_ID_FONT }}>
        {Math.round(zoom * 100) + "%"}
      </span>
      <button type="button" title="放大" data-testid="zoom-in" style={zoomButton} onClick={() => onZoom("in")}>
        ＋
      </button>
      <button type="button" title="适应窗口（F / 双击空白）；Shift+拖 框选放大" data-testid="zoom-fit" style={zoomButton} onClick={onFit}>
        ⤢
      </button>
    </div>
  );
}
