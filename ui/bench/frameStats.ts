// Timing helpers of the benchmark pages: summary statistics of a list of milliseconds, and a
// gesture run one step per display frame with each step's own work flushed synchronously.
import { flushSync } from "react-dom";

export interface Stats {
  frames: number;
  p50: number;
  p95: number;
  max: number;
  mean: number;
}

export function stats(values: number[]): Stats {
  const s = [...values].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  const mean = s.reduce((a, b) => a + b, 0) / Math.max(1, s.length);
  return { frames: s.length, p50: at(0.5), p95: at(0.95), max: s[s.length - 1] ?? 0, mean };
}

export const nextFrame = () => new Promise<number>((res) => requestAnimationFrame(res));

/** Runs `step` once per frame; answers the frame intervals and each step's synchronous time. */
export async function gesture(steps: number, step: (i: number) => void): Promise<{ interval: Stats; step: Stats }> {
  const intervals: number[] = [];
  const work: number[] = [];
  let last = await nextFrame();
  for (let i = 0; i < steps; i++) {
    const t0 = performance.now();
    flushSync(() => step(i));
    work.push(performance.now() - t0);
    const now = await nextFrame();
    intervals.push(now - last);
    last = now;
  }
  return { interval: stats(intervals), step: stats(work) };
}
