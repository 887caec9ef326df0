// A scrolling list that follows its end while the user reads near it: after each change given in
// `deps` (every render when none), it scrolls to the end if, at the last scroll, the user was
// within `within` pixels of it. `follow` can be set again (after sending a message).
import { useLayoutEffect, useRef, type DependencyList, type UIEvent } from "react";

export function useFollowEnd<T extends HTMLElement>(within: number, deps?: DependencyList) {
  const ref = useRef<T>(null);
  const follow = useRef(true);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, deps);
  const onScroll = (e: UIEvent<T>) => {
    const el = e.currentTarget;
    follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= within;
  };
  return { ref, onScroll, follow };
}
