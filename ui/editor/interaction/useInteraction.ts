// The router of the canvas's pointer states: a primary press starts a gesture (./idle picks it),
// moves and the release go to the current state through listeners on the window that live only as
// long as the gesture, and a gesture that ends without a release (pointer cancel, lost capture,
// window blur, a hidden page, unmount, Escape) is cancelled. The state drawn (band, cursor) is returned.
import { useCallback, useEffect, useRef, useState } from "react";
import { idle } from "./idle";
import { isForcePressure } from "./longPress";
import type { Interaction, PointerSample } from "./types";

interface PointerLike {
  clientX: number;
  clientY: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  pressure?: number;
}

function sample(el: Element | null, e: PointerLike): PointerSample {
  const r = el ? el.getBoundingClientRect() : { left: 0, top: 0 };
  return { x: e.clientX - r.left, y: e.clientY - r.top, shift: e.shiftKey, mod: e.ctrlKey || e.metaKey, alt: e.altKey, force: isForcePressure(e.pressure) };
}

function sameShown(a: Interaction, b: Interaction): boolean {
  return (Object.keys(b) as (keyof Interaction)[]).every((key) => a[key] === b[key]);
}

export function useInteraction(
  root: { current: HTMLDivElement | null },
  begin: (target: EventTarget | null, p: PointerSample, refresh: () => void) => Interaction,
) {
  const current = useRef<Interaction>(idle);
  const [drawn, setDrawn] = useState<Interaction>(idle);
  const detach = useRef<(() => void) | null>(null);

  const go = useCallback((next: Interaction) => {
    current.current = next;
    const shown: Interaction = { name: next.name, band: next.band, cursor: next.cursor, guides: next.guides, ring: next.ring, wire: next.wire, size: next.size, shift: next.shift, display: next.display, move: next.move, up: next.up, cancel: next.cancel };
    // A step that changes nothing drawn (a pan's move) renders nothing again.
    setDrawn((last) => (sameShown(last, shown) ? last : shown));
    if (next === idle && detach.current) {
      detach.current();
      detach.current = null;
    }
  }, []);

  const onPointerDown = useCallback(
    (e: React.PointerEvent) => {
      if (e.button !== 0) return;
      if (current.current !== idle) go(current.current.cancel());
      const el = root.current;
      go(begin(e.target, sample(el, e), () => go(current.current)));
      if (current.current === idle) return;
      const move = (ev: PointerEvent) => go(current.current.move(sample(el, ev)));
      const up = (ev: PointerEvent) => go(current.current.up(sample(el, ev)));
      const cancel = () => go(current.current.cancel());
      const key = (ev: KeyboardEvent) => {
        if (ev.key !== "Escape") return;
        ev.preventDefault();
        cancel();
      };
      const hidden = () => {
        if (document.visibilityState === "hidden") cancel();
      };
      // No text selection starts while the gesture runs: a drag redraws the places it moves, and
      // the engine would otherwise extend a selection over their labels.
      const noSelect = (ev: Event) => ev.preventDefault();
      document.addEventListener("selectstart", noSelect, true);
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
      window.addEventListener("pointercancel", cancel);
      window.addEventListener("blur", cancel);
      document.addEventListener("visibilitychange", hidden);
      window.addEventListener("keydown", key, true);
      detach.current = () => {
        document.removeEventListener("selectstart", noSelect, true);
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
        window.removeEventListener("pointercancel", cancel);
        window.removeEventListener("blur", cancel);
        document.removeEventListener("visibilitychange", hidden);
        window.removeEventListener("keydown", key, true);
      };
    },
    [root, begin, go],
  );

  useEffect(
    () => () => {
      current.current = current.current.cancel();
      detach.current?.();
      detach.current = null;
    },
    [],
  );

  return { interaction: drawn, onPointerDown };
}
