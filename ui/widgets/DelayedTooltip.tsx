// A tooltip shown after the pointer has rested on its child for a while, placed under the child and
// kept 6 px inside the window.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { palette } from "../picture";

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

/** The tooltip's left edge for a wrapper box, the tooltip's width and the window's width. */
export function tooltipLeft(box: { left: number; right: number }, width: number, align: TooltipAlign, windowWidth: number): number {
  const left = align === "right" ? box.right - width : align === "left" ? box.left : (box.left + box.right) / 2 - width / 2;
  return Math.max(EDGE, Math.min(left, windowWidth - width - EDGE));
}

export function DelayedTooltip({ label, align = "center", delay = 500, suppress = false, inline = false, children }: DelayedTooltipProps) {
  const [shown, setShown] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const wrap = useRef<HTMLSpanElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clear = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => clear, []);
  useEffect(() => {
    if (suppress) {
      clear();
      setShown(false);
    }
  }, [suppress]);

  useLayoutEffect(() => {
    if (!shown || !wrap.current || !tip.current) return;
    const box = wrap.current.getBoundingClientRect();
    const width = tip.current.getBoundingClientRect().width;
    setPos({ left: tooltipLeft(box, width, align, window.innerWidth), top: box.bottom + 6 });
  }, [shown, label, align]);

  return (
    <span
      ref={wrap}
      style={{ display: inline ? "inline" : "inline-flex" }}
      onMouseEnter={() => {
        if (suppress) return;
        clear();
        timer.current = setTimeout(() => setShown(true), delay);
      }}
      onMouseLeave={() => {
        clear();
        setShown(false);
        setPos(null);
      }}
    >
      {children}
      {shown && (
        <div
          ref={tip}
          role="tooltip"
          style={{
            position: "fixed",
            left: pos?.left ?? 0,
            top: pos?.top ?? 0,
            visibility: pos ? "visible" : "hidden",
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
