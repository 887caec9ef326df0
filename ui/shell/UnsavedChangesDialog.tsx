// The modal question before unsaved changes are dropped: "取消", "不保存", "保存".
import { palette } from "../picture";
import type { CSSProperties } from "react";
import { useAnnounceDialog } from "../widgets";

export interface UnsavedChangesDialogProps {
  title: string;
  message?: string;
  onSave(): void;
  onDiscard(): void;
  onCancel(): void;
}

export const UNSAVED_DEFAULT_MESSAGE = "关闭前是否保存改动？";

const button: CSSProperties = {
  height: 32,
  borderRadius: 8,
  padding: "0 16px",
  fontSize: 13,
  border: `1px solid ${palette.line}`,
  background: "#fff",
  color: palette.ink2,
  cursor: "pointer",
  fontFamily: "inherit",
};

export function UnsavedChangesDialog({ title, message, onSave, onDiscard, onCancel }: UnsavedChangesDialogProps) {
  useAnnounceDialog();
  return (
    <div
      data-testid="unsaved-dialog"
      onMouseDown={onCancel}
      style={{ position: "fixed", inset: 0, background: "rgba(20,32,46,.28)", zIndex: 100, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onMouseDown={(e) => e.stopPropagation()}
        style={{ width: 380, background: "#fff", borderRadius: 14, boxShadow: "0 12px 40px rgba(20,32,46,.22)", padding: "18px 18px 14px" }}
      >
        <div style={{ fontSize: 14.5, fontWeight: 600, color: palette.ink }}>{title}</div>
        <div style={{ fontSize: 13, color: palette.ink2, lineHeight: 1.6, marginTop: 6 }}>{message ?? UNSAVED_DEFAULT_MESSAGE}</div>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16 }}>
          <button type="button" style={button} onClick={onCancel}>
            取消
          </button>
          <button type="button" style={button} onClick={onDiscard}>
            不保存
          </button>
          <button type="button" style={{ ...button, border: "none", background: palette.ink, color: "#fff" }} onClick={onSave} autoFocus>
            保存
          </button>
        </div>
      </div>
    </div>
  );
}
