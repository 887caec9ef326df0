// The strip under the tab bar that tells of a newer version: "查看 →" opens the update dialog,
// "✕" hides the strip for the rest of the run.
import { palette } from "../widgets";
import { useUpdateStore } from "./updateStore";

export function UpdateBanner() {
  const visible = useUpdateStore((s) => s.bannerVisible());
  const latest = useUpdateStore((s) => s.info?.latest ?? "");
  if (!visible) return null;
  const { openDialog, dismiss } = useUpdateStore.getState();
  return (
    <div
      data-testid="update-banner"
      style={{
        position: "relative",
        height: 30,
        flex: "none",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: palette.accentSoft,
        color: palette.ink,
        borderBottom: `1px solid ${palette.hairline}`,
        fontSize: 12.5,
        fontWeight: 600,
        userSelect: "none",
      }}
    >
      <span>
        发现新版本 <b>v{latest}</b>{" "}
        <span data-testid="update-banner-open" title="查看更新详情" onClick={openDialog} style={{ color: palette.brand, cursor: "pointer" }}>
          · 查看 →
        </span>
      </span>
      <span
        role="button"
        data-testid="update-banner-dismiss"
        title="忽略"
        aria-label="忽略"
        onClick={dismiss}
        style={{ position: "absolute", right: 12, color: palette.ink3, fontSize: 14, fontWeight: 400, cursor: "pointer" }}
      >
        ✕
      </span>
    </div>
  );
}
