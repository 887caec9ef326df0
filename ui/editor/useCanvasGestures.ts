// The camera gestures of a canvas: wheel zoom about the pointer (not over a dialog) and panning by
// a plain left drag. Each move by the user is reported through `userMoved`.
import { useEffect, useRef, useState } from "react";
import { panBy, wheelZoom, type Camera } from "./camera";

type SetCamera = (update: (cam: Camera) => Camera) => void;

export function useCanvasGestures(root: { current: HTMLDivElement | null }, setCamera: SetCamera, userMoved: () => void) {
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const target = e.target as Element | null;
      if (target && typeof target.closest === "function" && target.closest('[role="dialog"]')) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      setCamera((cam) => wheelZoom(cam, e.deltaY, e.clientX - r.left, e.clientY - r.top));
      userMoved();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [root, setCamera, userMoved]);

  const [panning, setPanning] = useState(false);
  const panAnchor = useRef<{ x: number; y: number } | null>(null);
  const onPointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey) return;
    panAnchor.current = { x: e.clientX, y: e.clientY };
    const move = (ev: PointerEvent) => {
      const a = panAnchor.current;
      if (!a) return;
      const dx = ev.clientX - a.x;
      const dy = ev.clientY - a.y;
      if (dx === 0 && dy === 0) return;
      panAnchor.current = { x: ev.clientX, y: ev.clientY };
      setPanning(true);
      setCamera((cam) => panBy(cam, dx, dy));
      userMoved();
    };
    const up = () => {
      panAnchor.current = null;
      setPanning(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };

  return { panning, onPointerDown };
}
