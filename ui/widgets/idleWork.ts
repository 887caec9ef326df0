// Work done ahead, off the paths a user waits on: a derivation that a later click needs (the event
// table's sorted rows, the properties panel's shared-place counts) is computed once the page has
// rested after a change, so the click finds it made. A newer change drops the pending run.
import { useEffect, useRef } from "react";

/** Milliseconds of rest after a change before the work may run. */
export const IDLE_REST_MS = 400;

type IdleWindow = {
  requestIdleCallback?(cb: () => void, o?: { timeout: number }): number;
  cancelIdleCallback?(id: number): void;
  requestAnimationFrame?(cb: () => void): number;
  cancelAnimationFrame?(id: number): void;
};

/**
 * Runs `work` once `rest` ms have passed and the page is idle. Where the page cannot tell idle
 * time (the web view here), the work runs in a task just after the next drawn frame, where it
 * delays the next frame least. Answers the way to drop the pending run.
 */
export function runWhenIdle(work: () => void, rest: number = IDLE_REST_MS): () => void {
  const w = (typeof window !== "undefined" ? window : {}) as IdleWindow;
  let idle: number | null = null;
  let frame: number | null = null;
  let after: ReturnType<typeof setTimeout> | null = null;
  const timer = setTimeout(() => {
    if (w.requestIdleCallback) idle = w.requestIdleCallback(work, { timeout: 2000 });
    else if (w.requestAnimationFrame) frame = w.requestAnimationFrame(() => (after = setTimeout(work, 0)));
    else work();
  }, rest);
  return () => {
    clearTimeout(timer);
    if (idle !== null) w.cancelIdleCallback?.(idle);
    if (frame !== null) w.cancelAnimationFrame?.(frame);
    if (after !== null) clearTimeout(after);
  };
}

/** Runs `work` when idle after each change of `deps` (the latest work only). */
export function useIdleWork(work: () => void, deps: readonly unknown[]): void {
  const latest = useRef(work);
  latest.current = work;
  useEffect(() => runWhenIdle(() => latest.current()), deps);
}
