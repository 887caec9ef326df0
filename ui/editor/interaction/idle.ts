// The resting state of the canvas, and where every press starts: it picks the gesture from the
// place pressed and the modifiers held.
import type { LayoutInstance } from "../../picture";
import { nodeSizeOf } from "../../picture";
import { draggingNode } from "./draggingNode";
import { isLongPressTarget, longPress } from "./longPress";
import { panning } from "./panning";
import { pointingNode } from "./pointingNode";
import { rubberBand } from "./rubberBand";
import type { Interaction, InteractionHost, PointerSample } from "./types";

export const idle: Interaction = {
  name: "idle",
  move: () => idle,
  up: () => idle,
  cancel: () => idle,
};

/** The gesture a press on empty canvas starts: Shift a zoom box, Cmd or Ctrl a marquee, else a pan. */
export function pressBlank(host: InteractionHost, p: PointerSample): Interaction {
  if (p.shift) return rubberBand(host, p, "zoom");
  if (p.mod) return rubberBand(host, p, "marquee");
  return panning(host, p, () => host.selectPath(null));
}

/** The gesture a primary press starts; `node` is the instance under the pointer, if any. */
export function press(host: InteractionHost, p: PointerSample, node: LayoutInstance | null): Interaction {
  if (node) {
    const project = host.project();
    if (project.layoutMode === "free") return draggingNode(host, p, node, nodeSizeOf(project));
    if (isLongPressTarget(project, node, host.isGhost(node.nodeId))) return longPress(host, p, node);
    return pointingNode(host, p, node);
  }
  return pressBlank(host, p);
}
