// The menu at the end of a wire: move the target from its place into the source gate, or reference
// it as a further child. A transparent layer over the canvas closes it on any press; so does Escape.
import { useEffect } from "react";
import { MenuFrame, MenuRow } from "./menuParts";

export function WireActionMenu({ x, y, onMove, onLink, onClose }: { x: number; y: number; onMove(): void; onLink(): void; onClose(): void }) {
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", key, true);
    return () => window.removeEventListener("keydown", key, true);
  }, [onClose]);
  const choose = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <>
      <div data-testid="wire-menu-layer" style={{ position: "absolute", inset: 0, zIndex: 19 }} onPointerDown={onClose} />
      <MenuFrame testId="wire-action-menu" x={x} y={y} width={132}>
        <MenuRow testId="wire-action-move" onClick={choose(onMove)}>移动</MenuRow>
        <MenuRow testId="wire-action-link" onClick={choose(onLink)}>引用</MenuRow>
      </MenuFrame>
    </>
  );
}
