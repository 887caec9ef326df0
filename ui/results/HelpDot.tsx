// The small round "?" button of the term and settings help: outlined in ink3, filled with the
// accent while its card is open. A click neither submits a form nor reaches the elements around it.
import { forwardRef, type MouseEvent } from "react";
import { palette } from "../picture";

export interface HelpDotProps {
  size: number;
  open: boolean;
  label: string;
  testId: string;
  onToggle(): void;
}

export const HelpDot = forwardRef<HTMLButtonElement, HelpDotProps>(function HelpDot({ size, open, label, testId, onToggle }, ref) {
  return (
    <button
      ref={ref}
      type="button"
      data-testid={testId}
      aria-label={label}
      aria-expanded={open}
      onClick={(e: MouseEvent) => {
        e.preventDefault();
        e.stopPropagation();
        onToggle();
      }}
      style={{
        width: size,
        height: size,
        borderRadius: "50%",
        padding: 0,
        fontSize: size - 4.5,
        lineHeight: `${size - 2}px`,
        fontWeight: 700,
        cursor: "pointer",
        border: `1px solid ${open ? palette.accent : palette.ink3}`,
        background: open ? palette.accent : "transparent",
        color: open ? "#fff" : palette.ink3,
        flex: "none",
      }}
    >
      ?
    </button>
  );
});
