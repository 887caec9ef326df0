// A modal dialog centred over the dimmed window; a click on the dimmed part calls `onDismiss`.
// Only a click that starts and ends there counts: selecting text in the box and letting go
// outside it keeps the dialog. Opening it tells the tooltips to hide. Inside a contained region
// (./OverlayLayer) it renders into the region's overlay host, so it still covers the window.
import { useRef, type CSSProperties, type ReactNode } from "react";
import { useAnnounceDialog } from "./dialogSignal";
import { OverlayLayer } from "./OverlayLayer";

export interface ModalProps {
  label: string;
  /** The dimming colour over the window. */
  backdrop: string;
  width: number;
  maxWidth: string;
  padding: number;
  gap: number;
  onDismiss(): void;
  /** Stacking level of the dimmed layer (default 1000). */
  zIndex?: number;
  /** Style of the box beyond the common one (its border, shadow and the like). */
  boxStyle?: CSSProperties;
  /** The box's `data-testid`, for the end-to-end tests. */
  testId?: string;
  children?: ReactNode;
}

export function Modal({ label, backdrop, width, maxWidth, padding, gap, onDismiss, zIndex = 1000, boxStyle, testId, children }: ModalProps) {
  const pressedOutside = useRef(false);
  useAnnounceDialog();
  return (
    <OverlayLayer>
      <div
        onMouseDown={(e) => (pressedOutside.current = e.target === e.currentTarget)}
        onClick={(e) => {
          if (pressedOutside.current && e.target === e.currentTarget) onDismiss();
          pressedOutside.current = false;
        }}
        style={{ position: "fixed", inset: 0, background: backdrop, display: "flex", alignItems: "center", justifyContent: "center", zIndex }}
      >
        <div
          role="dialog"
          aria-modal="true"
          aria-label={label}
          data-testid={testId}
          style={{ width, maxWidth, background: "#fff", borderRadius: 12, padding, boxSizing: "border-box", display: "flex", flexDirection: "column", gap, boxShadow: "0 12px 40px rgba(20, 26, 38, 0.25)", ...boxStyle }}
        >
          {children}
        </div>
      </div>
    </OverlayLayer>
  );
}
