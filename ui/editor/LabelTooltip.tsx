// The full label of a hovered event, above its node on the screen.
import { getNode, type Project } from "../document";
import { leafRadiusOf, nodeSizeOf, palette, type LayoutInstance } from "../picture";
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
  if (!node) return null;
  const p = worldToScreen(camera, treeX + inst.x, treeY + inst.y - halfHeight(project, node.id));
  return (
    <div
      role="tooltip"
      data-testid="event-label-tip"
      style={{
        position: "absolute",
        left: p.x,
        top: p.y - 6,
        transform: "translate(-50%, -100%)",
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
