// The wheel zoom of a canvas, about the pointer (not over a dialog); each zoom by the user is
// reported through `userMoved`. The steps are live moves of the camera: shown as one transform of
// the drawing, which is drawn anew once the wheel rests.
import { useEffect } from "react";
import { wheelZoom, type Camera } from "./camera";

type SetCamera = (update: (cam: Camera) => Camera, live?: boolean) => void;

export function useCanvasGestures(root: { current: HTMLDivElement | null }, setCamera: SetCamera, userMoved: () => void) {
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const target = e.target as Element | null;
      if (target && typeof target.closest === "function" && target.closest('[role="dialog"]')) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      setCamera((cam) => wheelZoom(cam, e.deltaY, e.clientX - r.left, e.clientY - r.top), true);
      userMoved();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [root, setCamera, userMoved]);
}
