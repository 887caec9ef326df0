// Closing a popup: a mouse press outside its own elements, or the Escape key.
import { useEffect, type RefObject } from "react";
import { useEscapeKey } from "./useEscapeKey";

export function usePopupDismiss(open: boolean, inside: readonly RefObject<HTMLElement | null>[], close: () => void): void {
  useEscapeKey(open, close);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && inside.some((r) => r.current?.contains(target))) return;
      close();
    };
    window.addEventListener("mousedown", onDown);
    return () => window.removeEventListener("mousedown", onDown);
    // The refs are stable; `close` is the caller's and may change on every render.
  }, [open]);
}
