// The delete confirmation: delete the subtree, or (when offered) only the node with its children
// moved up to its parent, or cancel; a click on the dimmed window cancels.
import { palette } from "../picture";
import { Modal } from "./Modal";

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
    <Modal label="删除确认" backdrop="rgba(20, 26, 38, 0.32)" width={360} maxWidth="94vw" padding={18} gap={8} onDismiss={onCancel}>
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
    </Modal>
  );
}
