// A tooltip shown after the pointer has rested on its child for a while, placed under the child
// (above it when the window has no room below) and kept 6 px inside the window. A press on the
// child hides it, and so does a dialog opening: it never stays over what the press opened.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { palette } from "../picture";
import { onDialogOpened } from "./dialogSignal";
import type { Align } from "./placement";
import { boxOf, usePlacement } from "./usePlacement";

export type TooltipAlign = "left" | "center" | "right";

export interface DelayedTooltipProps {
  label: string;
  align?: TooltipAlign;
  /** Milliseconds the pointer rests before the tooltip shows. */
  delay?: number;
  /** While true the tooltip neither starts nor stays. */
  suppress?: boolean;
  /** An inline wrapper and a tooltip that wraps at 260 px. */
  inline?: boolean;
  children: ReactNode;
}

const EDGE = 6;
const ALIGN: Record<TooltipAlign, Align> = { left: "start", center: "center", right: "end" };

export function DelayedTooltip({ label, align = "center", delay = 500, suppress = false, inline = false, children }: DelayedTooltipProps) {
  const [shown, setShown] = useState(false);
  const wrap = useRef<HTMLSpanElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clear = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const hide = () => {
    clear();
    setShown(false);
  };

  useEffect(() => clear, []);
  useEffect(() => {
    if (suppress) hide();
  }, [suppress]);
  useEffect(() => onDialogOpened(hide), []);

  const place = usePlacement(shown, tip, { anchor: () => boxOf(wrap), side: "below", align: ALIGN[align], gap: 6, margin: EDGE }, [label, align]);

  return (
    <span
      ref={wrap}
      style={{ display: inline ? "inline" : "inline-flex" }}
      onMouseEnter={() => {
        if (suppress) return;
        clear();
        timer.current = setTimeout(() => setShown(true), delay);
      }}
      onMouseLeave={hide}
      onPointerDown={hide}
    >
      {children}
      {shown && (
        <div
          ref={tip}
          role="tooltip"
          style={{
            position: "fixed",
            ...place,
            background: palette.ink,
            color: "#fff",
            fontSize: 11,
            lineHeight: inline ? 1.45 : 1.4,
            padding: "4px 8px",
            borderRadius: 6,
            boxShadow: "0 2px 8px rgba(22,32,46,.22)",
            zIndex: 1000,
            pointerEvents: "none",
            whiteSpace: inline ? "normal" : "nowrap",
            maxWidth: inline ? 260 : undefined,
            width: inline ? "max-content" : undefined,
            boxSizing: "border-box",
          }}
        >
          {label}
        </div>
      )}
    </span>
  );
}
