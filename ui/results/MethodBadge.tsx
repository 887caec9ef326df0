// The toolbar's badge of a dynamic tree, naming the method it is solved by, with its help popover.
import type { SolveMethod } from "../document";
import { SettingHelp } from "./SettingHelp";

export function MethodBadge({ method = "auto" }: { method?: SolveMethod }) {
  return (
    <span
      data-testid="method-badge"
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 4,
        fontSize: 10.5,
        fontWeight: 600,
        color: "#7A4FC0",
        background: "#F1ECFB",
        border: "1px solid #E1D4F5",
        borderRadius: 10,
        padding: "1px 4px 1px 8px",
        whiteSpace: "nowrap",
        flex: "none",
      }}
    >
      ◆ 动态 · {method === "monte_carlo" ? "蒙特卡洛" : "CTMC"}
      <SettingHelp topic="dynamic-tree" />
    </span>
  );
}
