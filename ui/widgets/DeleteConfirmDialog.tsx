// The delete confirmation: delete the subtree, or (when offered) only the node with its children
// moved up to its parent, or cancel; a click on the dimmed window cancels.
import { palette } from "../picture";

export interface DeleteConfirmDialogProps {
  title: string;
  desc?: string;
  onKeepChildren?: () => void;
  onDeleteSubtree(): void;
  onCancel(): void;
  confirmLabel?: string;
}

const button = { height: 32, borderRadius: 7, fontSize: 13, cursor: "pointer", width: "100%" } as const;

export function DeleteConfirmDialog({ title, desc, onKeepChildren, onDeleteSubtree, onCancel, confirmLabel }: DeleteConfirmDialogProps) {
  return (
    <div
      onClick={onCancel}
      style={{ position: "fixed", inset: 0, background: "rgba(20, 26, 38, 0.32)", display: "flex", alignItems: "center", justifyContent: "center", zIndex: 1000 }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="删除确认"
        onClick={(e) => e.stopPropagation()}
        style={{ width: 360, maxWidth: "94vw", background: "#fff", borderRadius: 12, padding: 18, boxSizing: "border-box", display: "flex", flexDirection: "column", gap: 8, boxShadow: "0 12px 40px rgba(20, 26, 38, 0.25)" }}
      >
        <div style={{ fontSize: 15, fontWeight: 700, color: palette.ink }}>{title}</div>
        {desc ? <div style={{ fontSize: 13, color: palette.ink2, marginBottom: 6 }}>{desc}</div> : null}
        <button type="button" onClick={onDeleteSubtree} style={{ ...button, background: "#B0403A", color: "#fff", border: "none" }}>
          {onKeepChildren ? "删除整棵子树" : (confirmLabel ?? "删除整棵子树")}
        </button>
        {onKeepChildren && (
          <button type="button" onClick={onKeepChildren} style={{ ...button, background: "#fff", color: palette.ink, border: `1px solid ${palette.line}` }}>
            只删本节点，子节点上挂父级
          </button>
        )}
        <button type="button" autoFocus onClick={onCancel} style={{ ...button, background: "transparent", color: palette.ink2, border: "none" }}>
          取消
        </button>
      </div>
    </div>
  );
}
