// The parts the canvas's menus share: the frame opened at a point of the canvas and kept inside it
// (to the left of the point when the right has no room, shifted up from the bottom edge), rows
// (hover with the soft accent and a bar on the left; a disabled row grey with its reason as title),
// section titles and separators.
import { useRef, useState, type CSSProperties, type ReactNode } from "react";
import { palette } from "../../picture";
import { pointBox, usePlacement } from "../../widgets";

export const DISABLED_GREY = "#B4BCC8";

/** The element a canvas menu is placed in (the canvas, which clips it), or null outside a page. */
export function menuContainer(el: HTMLElement | null): HTMLElement | null {
  return (el?.offsetParent as HTMLElement | null) ?? null;
}

/** The frame of a menu opened at (x, y) of its container. */
export function MenuFrame({ testId, x, y, width, children, onLeave }: { testId: string; x: number; y: number; width: number; children: ReactNode; onLeave?: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const place = usePlacement(
    true,
    ref,
    {
      anchor: () => {
        const frame = menuContainer(ref.current)?.getBoundingClientRect() ?? { left: 0, top: 0 };
        return pointBox(frame.left + x, frame.top + y);
      },
      within: () => menuContainer(ref.current),
      side: "right",
      gap: 0,
    },
    [x, y],
  );
  const style: CSSProperties = {
    position: "absolute",
    ...place,
    width,
    background: "#fff",
    borderRadius: 10,
    boxShadow: "0 8px 28px rgba(20,32,46,.18)",
    border: `1px solid ${palette.line}`,
    padding: "4px 0",
    zIndex: 20,
    fontSize: 13,
    color: palette.ink,
  };
  return (
    <div ref={ref} data-testid={testId} role="menu" style={style} onPointerDown={(e) => e.stopPropagation()} onPointerLeave={onLeave}>
      {children}
    </div>
  );
}

export function MenuTitle({ children }: { children: ReactNode }) {
  return <div style={{ fontSize: 10, color: palette.ink3, padding: "6px 12px 2px" }}>{children}</div>;
}

export function MenuSeparator() {
  return <div style={{ height: 1, background: palette.line, margin: "4px 0" }} />;
}

export interface MenuRowProps {
  testId: string;
  symbol?: ReactNode;
  children: ReactNode;
  onClick(): void;
  disabled?: string | false;
  accent?: boolean;
  onHover?: () => void;
}

export function MenuRow({ testId, symbol, children, onClick, disabled, accent, onHover }: MenuRowProps) {
  const [hover, setHover] = useState(false);
  const on = hover && !disabled;
  const style: CSSProperties = {
    display: "flex",
    alignItems: "center",
    height: 28,
    padding: "0 12px 0 0",
    cursor: disabled ? "not-allowed" : "pointer",
    color: disabled ? DISABLED_GREY : accent ? palette.accent : palette.ink,
    background: on ? palette.accentSoft : "transparent",
    boxShadow: on ? `inset 2px 0 0 ${palette.accent}` : undefined,
  };
  return (
    <div
      data-testid={testId}
      role="menuitem"
      aria-disabled={disabled ? true : undefined}
      title={disabled || undefined}
      style={style}
      onPointerEnter={() => {
        setHover(true);
        onHover?.();
      }}
      onPointerLeave={() => setHover(false)}
      onClick={() => {
        if (!disabled) onClick();
      }}
    >
      <span style={{ width: 26, display: "inline-flex", justifyContent: "center" }}>{symbol}</span>
      {children}
    </div>
  );
}
