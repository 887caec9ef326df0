// The wheel zoom of a canvas, about the pointer (not over a dialog); each zoom by the user is
// reported through `userMoved`. The steps are live moves of the camera: shown as one transform of
// the drawing, which is drawn anew once the wheel rests. The canvas's corner on the page is read at
// the first step of a turn of the wheel only: reading it makes WebKit lay out the page, drawing
// included, in the middle of the gesture.
import { useEffect } from "react";
import { wheelZoom, type Camera } from "./camera";
import { SETTLE_MS } from "./useCanvasCamera";

type SetCamera = (update: (cam: Camera) => Camera, live?: boolean) => void;

export function useCanvasGestures(root: { current: HTMLDivElement | null }, setCamera: SetCamera, userMoved: () => void) {
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    let corner = { left: 0, top: 0 };
    let lastStep = -Infinity;
    const onWheel = (e: WheelEvent) => {
      const target = e.target as Element | null;
      if (target && typeof target.closest === "function" && target.closest('[role="dialog"]')) return;
      e.preventDefault();
      // A turn of the wheel: steps less than a rest apart.
      const now = e.timeStamp;
      if (!(now - lastStep < SETTLE_MS)) corner = el.getBoundingClientRect();
      lastStep = now;
      const r = corner;
      setCamera((cam) => wheelZoom(cam, e.deltaY, e.clientX - r.left, e.clientY - r.top), true);
      userMoved();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [root, setCamera, userMoved]);
}
