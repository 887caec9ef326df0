// The camera of one canvas: the live camera that gestures and animations move, and the camera the
// drawing was made with (React state). Needs React and ./camera. The steps of a gesture (a pan, a
// wheel zoom) or an animation are shown over the drawing (`show`: one CSS transform of the
// drawing, which WebKit composes without laying the drawing out again); the drawing is made anew
// with the live camera when the gesture ends or has rested `SETTLE_MS`, and as soon as it can for a
// step that changes the drawing's detail. A drawing of other detail is made in a transition: React
// renders it in slices between frames while the transformed drawing stays on screen, and only one
// is under way at a time (the next starts when it is on the page, with the camera live then).
// Every other move is drawn at once. Immediate moves cancel a running animation; an animation runs on
// display frames with the ease-out curve and ends exactly at its target.
import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ANIMATION_MS, easeOutCubic, INITIAL_CAMERA, lerpCamera, type Camera } from "./camera";

/** How long the live camera rests before the drawing is made anew with it. */
export const SETTLE_MS = 150;

/**
 * Shows the live camera over the drawing made with `drawn` (by a transform of the whole drawing):
 * "same" while that drawing serves the live camera until it rests, "other" when a drawing of other
 * detail is due (made soon, the transformed one shown meanwhile); null when it cannot show it, and
 * the drawing must be made with `live` at once.
 */
export type ShowLive = (live: Camera, drawn: Camera) => "same" | "other" | null;

export interface CanvasCamera {
  /** The camera the drawing is made with. */
  camera: Camera;
  /** The live camera, for handlers that must not wait for a render. */
  cameraRef: { readonly current: Camera };
  /**
   * Sets the camera (a function receives the live camera); cancels any animation. A `live` move (a
   * gesture's step) is shown over the drawing until the camera rests; any other is drawn at once.
   */
  setCamera(next: Camera | ((cam: Camera) => Camera), live?: boolean): void;
  /** Animates from the live camera to the target; cancels a running animation first. */
  animateTo(target: Camera, ms?: number): void;
  cancelAnimation(): void;
  /** Calls `listener` on every move of the live camera until the returned function is called. */
  watch(listener: () => void): () => void;
}

export function useCanvasCamera(show: { readonly current: ShowLive | null }): CanvasCamera {
  const [camera, setDrawn] = useState<Camera>(INITIAL_CAMERA);
  const cameraRef = useRef<Camera>(INITIAL_CAMERA);
  // The camera last given to the drawing (the state may not have been rendered yet), and the one
  // of the drawing on the page: the live camera is shown over the latter.
  const drawnRef = useRef<Camera>(INITIAL_CAMERA);
  const committedRef = useRef<Camera>(INITIAL_CAMERA);
  const frame = useRef<number | null>(null);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listeners = useRef(new Set<() => void>());

  /** Makes the drawing with the live camera: at once, or `sliced` in a transition. */
  const draw = useCallback((sliced = false) => {
    if (settleTimer.current !== null) {
      clearTimeout(settleTimer.current);
      settleTimer.current = null;
    }
    const cam = cameraRef.current;
    if (drawnRef.current === cam) return;
    drawnRef.current = cam;
    if (sliced) startTransition(() => setDrawn(cam));
    else setDrawn(cam);
  }, []);
  // The drawing at the end of a gesture or a rest: at once while it keeps its detail (the tiles it
  // brings near come a few a frame anyway), in slices when the detail changes.
  const drawLive = useCallback(() => {
    const shown = show.current !== null ? show.current(cameraRef.current, committedRef.current) : null;
    draw(shown === "other");
  }, [draw, show]);

  // A drawing of other detail is started only while none is under way (a new one would restart it).
  const drawDetail = useCallback(() => {
    if (drawnRef.current === committedRef.current) draw(true);
  }, [draw]);

  const apply = useCallback(
    (cam: Camera, live: boolean) => {
      cameraRef.current = cam;
      for (const listener of listeners.current) listener();
      const shown = live && show.current !== null ? show.current(cam, committedRef.current) : null;
      if (shown === null) {
        draw();
        return;
      }
      if (shown === "other") drawDetail();
      if (settleTimer.current !== null) clearTimeout(settleTimer.current);
      settleTimer.current = setTimeout(drawLive, SETTLE_MS);
    },
    [draw, drawDetail, drawLive, show],
  );

  // A drawing is on the page: the live camera is shown over it, and when the camera has meanwhile
  // moved to other detail, the next drawing starts.
  useLayoutEffect(() => {
    committedRef.current = camera;
    const live = cameraRef.current;
    if (live !== camera && show.current !== null && show.current(live, camera) === "other") drawDetail();
  }, [camera, show, drawDetail]);

  const cancelAnimation = useCallback(() => {
    if (frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
  }, []);

  const setCamera = useCallback(
    (next: Camera | ((cam: Camera) => Camera), live = false) => {
      cancelAnimation();
      const cam = typeof next === "function" ? next(cameraRef.current) : next;
      if (cam !== cameraRef.current) apply(cam, live);
      // The end of a gesture.
      else if (!live) drawLive();
    },
    [apply, cancelAnimation, draw, drawLive],
  );

  const animateTo = useCallback(
    (target: Camera, ms = ANIMATION_MS) => {
      cancelAnimation();
      const from = cameraRef.current;
      if (from.tx === target.tx && from.ty === target.ty && from.k === target.k) return;
      if (typeof requestAnimationFrame !== "function" || ms <= 0) {
        apply(target, false);
        return;
      }
      let start: number | null = null;
      const step = (now: number) => {
        if (start === null) start = now;
        const t = (now - start) / ms;
        if (t >= 1) {
          frame.current = null;
          apply(target, false);
          return;
        }
        apply(lerpCamera(from, target, easeOutCubic(t)), true);
        frame.current = requestAnimationFrame(step);
      };
      frame.current = requestAnimationFrame(step);
    },
    [apply, cancelAnimation],
  );

  const watch = useCallback((listener: () => void) => {
    listeners.current.add(listener);
    return () => void listeners.current.delete(listener);
  }, []);

  useEffect(
    () => () => {
      cancelAnimation();
      if (settleTimer.current !== null) clearTimeout(settleTimer.current);
    },
    [cancelAnimation],
  );

  return { camera, cameraRef, setCamera, animateTo, cancelAnimation, watch };
}
