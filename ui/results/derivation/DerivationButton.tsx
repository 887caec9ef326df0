// The small button beside a result that opens its derivation; its tooltip is the page's own, which
// hides when the dialog opens (the window system's tooltip of a title would stay over the dialog).
import { SquareFunction } from "lucide-react";
import { palette } from "../../picture";
import { DelayedTooltip } from "../../widgets";

export function DerivationButton({ onClick, label = "查看演算过程" }: { onClick(): void; label?: string }) {
  return (
    <DelayedTooltip label={label} align="right">
      <button
        type="button"
        aria-label={label}
        data-testid="deriv-btn"
        onClick={onClick}
        style={{ display: "inline-flex", alignItems: "center", justifyContent: "center", width: 24, height: 24, padding: 0, border: `1px solid ${palette.line}`, borderRadius: 6, background: "#fff", color: palette.accent, cursor: "pointer" }}
      >
        <SquareFunction size={16} aria-hidden />
      </button>
    </DelayedTooltip>
  );
}
