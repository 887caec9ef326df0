// Panning by a plain drag. A release that never moved is a click, answered by `click`.
import type { Interaction, InteractionHost, PointerSample } from "./types";
import { idle } from "./idle";

export function panning(host: InteractionHost, start: PointerSample, click: () => void): Interaction {
  let last = { x: start.x, y: start.y };
  let moved = false;
  const state: Interaction = {
    name: "panning",
    get cursor() {
      return moved ? "grabbing" : undefined;
    },
    move(p) {
      const dx = p.x - last.x;
      const dy = p.y - last.y;
      if (dx === 0 && dy === 0) return state;
      last = { x: p.x, y: p.y };
      moved = true;
      host.panBy(dx, dy);
      return state;
    },
    up() {
      if (moved) host.panEnd();
      else click();
      return idle;
    },
    cancel() {
      if (moved) host.panEnd();
      return idle;
    },
  };
  return state;
}
