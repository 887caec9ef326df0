// The size handles of the selected places (a bar on a box's right edge, a square on a circle's
// handle anchor) and, while a size drag snaps, the alignment marks of the matching nodes and the
// dragged node's size tag.
import { memo } from "react";
import { lookupNode, pathKey, type NodePath, type Project } from "../../document";
import { gateWidthOf, grownOutlinePath, leafRadiusOf, nodeSizeOf, palette, radiusHandleAnchor, type LayoutInstance } from "../../picture";
import { CANVAS_ID_FONT } from "../canvasStyles";
import type { SizeDrag } from "./draggingHandle";
import { sizeFamilyOf } from "./sizeGroups";

/**
 * The handles of the selected places; memoised, so a camera move draws none again, and a place's
 * path is compared only when its id is selected.
 */
export const SizeHandles = memo(function SizeHandles({ project, all, selected }: { project: Project; all: readonly LayoutInstance[]; selected: readonly NodePath[] }) {
  if (selected.length === 0) return null;
  const keys = new Set(selected.map((p) => pathKey(p)));
  const ids = new Set(selected.map((p) => p[p.length - 1]));
  const size = nodeSizeOf(project);
  return (
    <>
      {all.filter((i) => ids.has(i.nodeId) && i.xfer !== "out" && !i.transfer && keys.has(pathKey(i.path))).map((i) => {
        const n = lookupNode(project.tree.nodes, i.nodeId);
        const family = sizeFamilyOf(n?.kind ?? "");
        if (!n || !family) return null;
        const common = { "data-testid": "size-handle-" + n.id, "data-size-handle": n.id, fill: palette.accent };
        if (family === "rect") {
          const w = gateWidthOf(n, size);
          return <rect key={pathKey(i.path)} {...common} data-dimension="width" x={i.x + w / 2 - 3} y={i.y - 6} width={6} height={12} rx={2} style={{ cursor: "ew-resize" }} />;
        }
        const a = radiusHandleAnchor(n.kind, i.x, i.y, leafRadiusOf(n, size));
        return <rect key={pathKey(i.path)} {...common} data-dimension="radius" x={a.x - 4} y={a.y - 4} width={8} height={8} style={{ cursor: "nwse-resize" }} />;
      })}
    </>
  );
});

export function SizeSnapMarks({ drag, project, all }: { drag?: SizeDrag; project: Project; all: readonly LayoutInstance[] }) {
  if (!drag) return null;
  const size = nodeSizeOf(project);
  const ids = new Set(drag.snapped?.ids ?? []);
  const self = all.find((i) => i.nodeId === drag.nodeId && i.xfer !== "out");
  const text = (drag.dimension === "width" ? "w=" : "r=") + drag.value;
  const tagW = 6.5 * text.length + 10;
  let tag = null;
  if (self && drag.snapped) {
    const x = drag.dimension === "width" ? self.x + drag.value / 2 + 8 : self.x + 0.71 * drag.value + 10;
    const y = drag.dimension === "width" ? self.y : self.y + 0.71 * drag.value;
    tag = (
      <g data-testid="size-tag">
        <rect x={x} y={y - 8} width={tagW} height={16} rx={4} fill="#1A1E27" />
        <text x={x + tagW / 2} y={y} textAnchor="middle" dominantBaseline="central" fontSize={10.5} fill="#fff" fontFamily={CANVAS_ID_FONT}>
          {text}
        </text>
      </g>
    );
  }
  return (
    <g pointerEvents="none">
      {all.map((i) => {
        if (!ids.has(i.nodeId) || i.xfer === "out") return null;
        const n = lookupNode(project.tree.nodes, i.nodeId);
        const w = gateWidthOf(n, size);
        const d = grownOutlinePath(n?.kind ?? "basic", i.x, i.y, 4, { boxW: w, radius: leafRadiusOf(n, size), condHW: w / 2, corner: 5 });
        return <path key={pathKey(i.path)} data-testid={"size-align-hi-" + i.nodeId} d={d} fill="none" stroke={palette.accent} strokeWidth={1.2} strokeDasharray="5 4" />;
      })}
      {tag}
    </g>
  );
}
