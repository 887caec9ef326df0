// The empty-canvas menu: one row that creates an empty FDEP tree where the canvas was clicked.
// Kept inside the canvas; closes on Escape and on a press outside it.
import { useEffect, useRef } from "react";
import { MenuFrame, MenuRow } from "./menuParts";

export const CANVAS_MENU_W = 196;

export interface CanvasMenuAnchor {
  x: number;
  y: number;
  worldX: number;
  worldY: number;
}

export function CanvasMenu({ anchor, onCreate, onClose }: { anchor: CanvasMenuAnchor; onCreate(x: number, y: number): void; onClose(): void }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    const press = (e: PointerEvent) => {
      if (!(e.target instanceof Node && ref.current?.contains(e.target))) onClose();
    };
    window.addEventListener("keydown", key, true);
    window.addEventListener("pointerdown", press, true);
    return () => {
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("pointerdown", press, true);
    };
  }, [onClose]);
  return (
    <div ref={ref}>
      <MenuFrame testId="canvas-menu" x={anchor.x} y={anchor.y} width={CANVAS_MENU_W}>
        <MenuRow
          testId="menu-row-new-empty-fdep"
          onClick={() => {
            onCreate(anchor.worldX, anchor.worldY);
            onClose();
          }}
        >
          新建功能相关门（FDEP）
        </MenuRow>
      </MenuFrame>
    </div>
  );
}
