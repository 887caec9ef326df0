// A scrolling list that follows its end while the user reads near it: after each change given in
// `deps` (every render when none), it scrolls to the end if, at the last scroll, the user was
// within `within` pixels of it. `follow` can be set again (after sending a message). `toEnd`
// does the same at once, for a child that grows on its own (FollowEndContext hands it down).
import { createContext, useCallback, useLayoutEffect, useRef, type DependencyList, type UIEvent } from "react";

/** Scrolls the list around a child to its end when it follows its end; nothing outside one. */
export const FollowEndContext = createContext<() => void>(() => {});

export function useFollowEnd<T extends HTMLElement>(within: number, deps?: DependencyList) {
  const ref = useRef<T>(null);
  const follow = useRef(true);
  const toEnd = useCallback(() => {
    const el = ref.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, []);
  useLayoutEffect(toEnd, deps);
  const onScroll = (e: UIEvent<T>) => {
    const el = e.currentTarget;
    follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= within;
  };
  return { ref, onScroll, follow, toEnd };
}
