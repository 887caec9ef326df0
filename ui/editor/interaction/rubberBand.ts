// The rubber band: with Shift a zoom box (both sides over 12 pixels), with Cmd or Ctrl a marquee
// (both sides over 6 pixels) selecting every drawn instance whose centre lies inside, transfer
// references and transfer-out copies left out. A release below the threshold is a click on the
// canvas and clears the selection.
import { instancesInRect, MIN_ZOOM_BOX, type ScreenRect } from "../camera";
import { idle } from "./idle";
import type { Band, Interaction, InteractionHost, PointerSample } from "./types";

export const MIN_MARQUEE = 6;

export function rubberBand(host: InteractionHost, start: PointerSample, kind: Band["kind"]): Interaction {
  let rect: ScreenRect = { x: start.x, y: start.y, w: 0, h: 0 };
  const state: Interaction = {
    name: "rubberBand",
    get band() {
      return { rect, kind };
    },
    move(p) {
      rect = { x: start.x, y: start.y, w: p.x - start.x, h: p.y - start.y };
      return state;
    },
    up(p) {
      state.move(p);
      const w = Math.abs(rect.w);
      const h = Math.abs(rect.h);
      if (kind === "zoom" && w > MIN_ZOOM_BOX && h > MIN_ZOOM_BOX) host.zoomBox(rect);
      else if (kind === "marquee" && w > MIN_MARQUEE && h > MIN_MARQUEE) {
        const selectable = host.instances().filter((i) => !i.transfer && i.xfer !== "out");
        host.selectMany(instancesInRect(selectable, rect, host.camera()));
      } else host.selectPath(null);
      return idle;
    },
    cancel: () => idle,
  };
  return state;
}
