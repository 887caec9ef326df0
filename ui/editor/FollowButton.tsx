// The button that gives the camera back to the assistant after the user moved it while the
// assistant works.
import { palette } from "../picture";

export function FollowButton({ onFollow }: { onFollow(): void }) {
  return (
    <button
      type="button"
      title="继续自动聚焦 AI 正在生成的节点"
      data-testid="follow-ai"
      onPointerDown={(e) => e.stopPropagation()}
      onClick={onFollow}
      style={{
        position: "absolute",
        top: 12,
        left: "50%",
        transform: "translateX(-50%)",
        background: palette.brand,
        color: "#fff",
        border: "none",
        borderRadius: 999,
        padding: "6px 14px",
        fontSize: 12,
        cursor: "pointer",
      }}
    >
      <span style={{ color: palette.accent }}>▶</span>
      {" 恢复跟随 AI"}
    </button>
  );
}
