// The full label of a hovered event, above its node on the screen (below it when the canvas has no
// room above), kept inside the canvas.
import { useRef } from "react";
import { getNode, type Project } from "../document";
import { leafRadiusOf, nodeSizeOf, palette, type LayoutInstance } from "../picture";
import { usePlacement } from "../widgets";
import { worldToScreen, type Camera } from "./camera";

/** Half the height of a node's screen box, for the tooltip. */
function halfHeight(project: Project, nodeId: string): number {
  const node = getNode(project, nodeId);
  if (!node) return 24;
  if (node.kind === "top" || node.kind === "intermediate") return 24;
  if (node.kind === "conditional") return 16;
  return leafRadiusOf(node, nodeSizeOf(project));
}

/** The tooltip of the instance drawn in a tree placed at (treeX, treeY); nothing for a missing node. */
export function LabelTooltip({ project, inst, treeX, treeY, camera }: { project: Project; inst: LayoutInstance; treeX: number; treeY: number; camera: Camera }) {
  const node = getNode(project, inst.nodeId);
  const ref = useRef<HTMLDivElement>(null);
  const half = node ? halfHeight(project, node.id) : 0;
  const top = worldToScreen(camera, treeX + inst.x, treeY + inst.y - half);
  const bottom = worldToScreen(camera, treeX + inst.x, treeY + inst.y + half);
  // Above the node's box, below it when the canvas has no room above, always inside the canvas.
  const place = usePlacement(
    node !== undefined,
    ref,
    {
      anchor: () => {
        const canvas = ref.current?.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
        return { left: canvas.left + top.x, right: canvas.left + top.x, top: canvas.top + top.y, bottom: canvas.top + bottom.y };
      },
      within: () => ref.current?.offsetParent ?? null,
      side: "above",
      align: "center",
      gap: 6,
    },
    [top.x, top.y, bottom.y, node?.label],
  );
  if (!node) return null;
  return (
    <div
      ref={ref}
      role="tooltip"
      data-testid="event-label-tip"
      style={{
        position: "absolute",
        ...place,
        background: palette.ink,
        color: "#fff",
        fontSize: 11,
        lineHeight: 1.4,
        padding: "6px 10px",
        borderRadius: 6,
        maxWidth: 300,
        width: "max-content",
        overflowWrap: "anywhere",
        wordBreak: "break-all",
        pointerEvents: "none",
        zIndex: 5,
      }}
    >
      {node.label}
    </div>
  );
}
