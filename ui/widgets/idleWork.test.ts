import { afterEach, describe, expect, it, vi } from "vitest";
import { runWhenIdle } from "./idleWork";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// How the page offers idle time (not at all without a window, only frames, or idle callbacks), and
// whether the work then still waits after the rest.
const PAGES: [string, () => void, boolean][] = [
  ["no window", () => vi.stubGlobal("window", undefined), false],
  ["frames only", () => vi.stubGlobal("window", { requestAnimationFrame: (cb: () => void) => setTimeout(cb, 16), cancelAnimationFrame: clearTimeout }), true],
  ["idle callbacks", () => vi.stubGlobal("window", { requestIdleCallback: (cb: () => void) => setTimeout(cb, 5), cancelIdleCallback: clearTimeout }), true],
];

describe("work done when the page rests", () => {
  it.each(PAGES)("%s: runs once after the rest, never before", (_, page) => {
    vi.useFakeTimers();
    page();
    const work = vi.fn();
    runWhenIdle(work, 400);
    vi.advanceTimersByTime(399);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it.each(PAGES)("%s: a dropped run never runs, in its rest or while it waits for idle time", (_, page, waits) => {
    vi.useFakeTimers();
    page();
    const early = vi.fn();
    runWhenIdle(early, 400)();
    const late = vi.fn();
    const drop = runWhenIdle(late, 400);
    vi.advanceTimersByTime(400);
    drop();
    vi.advanceTimersByTime(1000);
    expect(early).not.toHaveBeenCalled();
    expect(late).toHaveBeenCalledTimes(waits ? 0 : 1);
  });
});
