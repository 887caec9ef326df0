// The camera of one canvas as React state with its one running animation. Needs React and
// ./camera. Immediate moves cancel a running animation; an animation runs on display frames with
// the ease-out curve and ends exactly at its target.
import { useCallback, useEffect, useRef, useState } from "react";
import { ANIMATION_MS, easeOutCubic, INITIAL_CAMERA, lerpCamera, type Camera } from "./camera";

export interface CanvasCamera {
  camera: Camera;
  /** The latest camera, for handlers that must not wait for a render. */
  cameraRef: { readonly current: Camera };
  /** Sets the camera at once (a function receives the latest camera); cancels any animation. */
  setCamera(next: Camera | ((cam: Camera) => Camera)): void;
  /** Animates from the current camera to the target; cancels a running animation first. */
  animateTo(target: Camera, ms?: number): void;
  cancelAnimation(): void;
}

export function useCanvasCamera(): CanvasCamera {
  const [camera, setCameraState] = useState<Camera>(INITIAL_CAMERA);
  const cameraRef = useRef<Camera>(INITIAL_CAMERA);
  const frame = useRef<number | null>(null);

  const apply = useCallback((cam: Camera) => {
    cameraRef.current = cam;
    setCameraState(cam);
  }, []);

  const cancelAnimation = useCallback(() => {
    if (frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
  }, []);

  const setCamera = useCallback(
    (next: Camera | ((cam: Camera) => Camera)) => {
      cancelAnimation();
      const cam = typeof next === "function" ? next(cameraRef.current) : next;
      if (cam !== cameraRef.current) apply(cam);
    },
    [apply, cancelAnimation],
  );

  const animateTo = useCallback(
    (target: Camera, ms = ANIMATION_MS) => {
      cancelAnimation();
      const from = cameraRef.current;
      if (from.tx === target.tx && from.ty === target.ty && from.k === target.k) return;
      if (typeof requestAnimationFrame !== "function" || ms <= 0) {
        apply(target);
        return;
      }
      let start: number | null = null;
      const step = (now: number) => {
        if (start === null) start = now;
        const t = (now - start) / ms;
        if (t >= 1) {
          frame.current = null;
          apply(target);
          return;
        }
        apply(lerpCamera(from, target, easeOutCubic(t)));
        frame.current = requestAnimationFrame(step);
      };
      frame.current = requestAnimationFrame(step);
    },
    [apply, cancelAnimation],
  );

  useEffect(() => cancelAnimation, [cancelAnimation]);

  return { camera, cameraRef, setCamera, animateTo, cancelAnimation };
}
