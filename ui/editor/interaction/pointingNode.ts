// A press on a node that has no press behaviour of its own: released in place it selects the node
// (Cmd or Ctrl toggles it in the selection); moved, it falls through to the canvas gesture of the
// modifiers held, so dragging from a node pans the view.
import type { LayoutInstance } from "../../picture";
import { idle, pressBlank } from "./idle";
import type { Interaction, InteractionHost, PointerSample } from "./types";

export function pointingNode(host: InteractionHost, start: PointerSample, node: LayoutInstance): Interaction {
  const state: Interaction = {
    name: "pointingNode",
    move(p) {
      if (p.x === start.x && p.y === start.y) return state;
      return pressBlank(host, start).move(p);
    },
    up() {
      if (start.mod) host.toggleSelect(node.path);
      else host.selectPath(node.path);
      return idle;
    },
    cancel: () => idle,
  };
  return state;
}
