// Keeps an open popup inside the window (and inside a clipping element such as the canvas): after
// each render that opens it or changes what it shows, when the window or the popup changes size,
// and when something under it scrolls (a popup fixed on the screen follows its anchor), it measures the popup and its anchor and moves the popup to the place `placeBeside` gives.
// The popup's `left` and `top` come from here; it must not be placed by `right`, `bottom` or a
// transform of its own. The move is measured on the screen, so it works whatever the popup's
// containing block is (the window for fixed popups, a positioned parent for absolute ones).
import { useCallback, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { intersectBoxes, placeBeside, type Box, type PlaceOptions } from "./placement";

export interface PlacementRequest extends PlaceOptions {
  /** The anchor's box on the screen (a button's box, or the point a menu opened at). */
  anchor(): Box | null;
  /** An element the popup must also stay inside (the canvas, which clips its menus). */
  within?(): Element | null;
}

interface Offset {
  left: number;
  top: number;
}

/** The window's box on the screen, without its scroll bars. */
export function windowBox(): Box {
  const root = typeof document !== "undefined" ? document.documentElement : null;
  return { left: 0, top: 0, right: root?.clientWidth || window.innerWidth, bottom: root?.clientHeight || window.innerHeight };
}

/**
 * The `left`, `top` (and, until the first measure, `visibility`) to spread into the popup's style.
 * `deps` are the things that change the popup's size or anchor while it is open.
 */
export function usePlacement(open: boolean, popup: RefObject<HTMLElement | null>, request: PlacementRequest, deps: readonly unknown[] = []): CSSProperties {
  const [offset, setOffset] = useState<Offset | null>(null);
  const latest = useRef(request);
  latest.current = request;
  const shown = useRef<Offset>({ left: 0, top: 0 });

  const place = useCallback(() => {
    const el = popup.current;
    const req = latest.current;
    const anchor = req.anchor();
    if (!el || !anchor) return;
    const now = el.getBoundingClientRect();
    const clip = req.within?.();
    const bounds = clip ? intersectBoxes(windowBox(), clip.getBoundingClientRect()) : windowBox();
    const to = placeBeside(anchor, { width: now.width, height: now.height }, bounds, req);
    // The popup sits at `shown` in its own containing block: move it by what the screen says.
    const next = { left: shown.current.left + to.left - now.left, top: shown.current.top + to.top - now.top };
    if (Math.abs(next.left - shown.current.left) < 0.5 && Math.abs(next.top - shown.current.top) < 0.5) {
      setOffset((o) => o ?? shown.current);
      return;
    }
    shown.current = next;
    setOffset(next);
  }, [popup]);

  useLayoutEffect(() => {
    if (!open) {
      shown.current = { left: 0, top: 0 };
      setOffset(null);
      return;
    }
    place();
  }, [open, place, ...deps]);

  useLayoutEffect(() => {
    if (!open) return;
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    const el = popup.current;
    const watcher = typeof ResizeObserver !== "undefined" && el ? new ResizeObserver(() => place()) : null;
    if (watcher && el) watcher.observe(el);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
      watcher?.disconnect();
    };
  }, [open, place, popup]);

  if (!open || offset === null) return { left: shown.current.left, top: shown.current.top, visibility: "hidden" };
  return { left: offset.left, top: offset.top };
}

/** The screen box of the element in the ref, for an anchor. */
export function boxOf(ref: RefObject<Element | null>): Box | null {
  return ref.current ? ref.current.getBoundingClientRect() : null;
}
