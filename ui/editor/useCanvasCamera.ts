// The camera of one canvas: the live camera that gestures and animations move, and the camera the
// drawing was made with (React state). Needs React and ./camera. The steps of a gesture (a pan, a
// wheel zoom) or an animation are shown over the drawing while the view can (`show`: one CSS
// transform of the drawing, which WebKit composes without laying the drawing out again); the
// drawing is made anew with the live camera when the gesture ends, after it has rested
// `SETTLE_MS`, or at once for a step the view cannot show that way. Every other move is drawn at
// once. Immediate moves cancel a running animation; an animation runs on display frames with the
// ease-out curve and ends exactly at its target.
import { useCallback, useEffect, useRef, useState } from "react";
import { ANIMATION_MS, easeOutCubic, INITIAL_CAMERA, lerpCamera, type Camera } from "./camera";

/** How long the live camera rests before the drawing is made anew with it. */
export const SETTLE_MS = 150;

/**
 * Shows the live camera over the drawing made with `drawn` (by a transform of the whole drawing);
 * false when it cannot, and the drawing must be made with `live`.
 */
export type ShowLive = (live: Camera, drawn: Camera) => boolean;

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
  // The camera last given to the drawing (the state may not have been rendered yet).
  const drawnRef = useRef<Camera>(INITIAL_CAMERA);
  const frame = useRef<number | null>(null);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listeners = useRef(new Set<() => void>());

  const draw = useCallback(() => {
    if (settleTimer.current !== null) {
      clearTimeout(settleTimer.current);
      settleTimer.current = null;
    }
    const cam = cameraRef.current;
    if (drawnRef.current === cam) return;
    drawnRef.current = cam;
    setDrawn(cam);
  }, []);

  const apply = useCallback(
    (cam: Camera, live: boolean) => {
      cameraRef.current = cam;
      for (const listener of listeners.current) listener();
      const shown = live && show.current !== null && show.current(cam, drawnRef.current);
      if (!shown) {
        draw();
        return;
      }
      if (settleTimer.current !== null) clearTimeout(settleTimer.current);
      settleTimer.current = setTimeout(draw, SETTLE_MS);
    },
    [draw, show],
  );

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
      else if (!live) draw();
    },
    [apply, cancelAnimation, draw],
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
