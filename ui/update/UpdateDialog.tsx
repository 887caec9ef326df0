// The update dialog "软件更新": the offered version beside the current one, the release notes,
// the download's state (progress bar, done, failed) and the buttons that go with that state.
// Closing it never stops a running download; reopening it shows where the download is.
import type { CSSProperties, ReactNode } from "react";
import { Modal, palette } from "../widgets";
import { useUpdateStore, type DownloadStatus, type UpdateActions } from "./updateStore";

export interface UpdateDialogProps {
  /** The program's logo, shown beside the headline. */
  logo: string;
}

interface ButtonSpec {
  /** Its test id's ending ("update-" + key). */
  key: string;
  label: string;
  run?: (a: UpdateActions) => unknown;
}

/** The footer's buttons by download state: left group, right group; the last one is filled. */
const FOOTER: Record<DownloadStatus, { left: ButtonSpec[]; right: ButtonSpec[] }> = {
  idle: {
    left: [{ key: "skip", label: "跳过此版本", run: (a) => a.skipVersion() }],
    right: [
      { key: "later", label: "稍后提示", run: (a) => a.closeDialog() },
      { key: "download", label: "下载", run: (a) => a.startDownload() },
    ],
  },
  downloading: {
    left: [],
    right: [{ key: "background", label: "后台下载", run: (a) => a.closeDialog() }, { key: "busy", label: "下载中…" }],
  },
  done: {
    left: [],
    right: [
      { key: "close", label: "关闭", run: (a) => a.closeDialog() },
      { key: "open-installer", label: "打开安装包", run: (a) => a.openInstaller() },
    ],
  },
  error: {
    left: [{ key: "browser", label: "用浏览器下载", run: (a) => a.openDownload() }],
    right: [
      { key: "later", label: "稍后", run: (a) => a.closeDialog() },
      { key: "retry", label: "重试", run: (a) => a.startDownload() },
    ],
  },
};

const ERROR_RED = "#E5484D";

function FooterButton({ spec, filled }: { spec: ButtonSpec; filled: boolean }) {
  const disabled = spec.run === undefined;
  const style: CSSProperties = {
    height: 32,
    padding: "0 16px",
    borderRadius: 7,
    fontSize: 13,
    cursor: disabled ? "default" : "pointer",
    opacity: disabled ? 0.6 : 1,
    ...(filled
      ? { border: "none", background: palette.brand, color: "#fff" }
      : { border: `1px solid ${palette.line}`, background: "#fff", color: palette.ink2 }),
  };
  return (
    <button type="button" data-testid={"update-" + spec.key} disabled={disabled} onClick={() => void spec.run?.(useUpdateStore.getState())} style={style}>
      {spec.label}
    </button>
  );
}

function Status({ status, pct, error }: { status: DownloadStatus; pct: number; error: string | null }): ReactNode {
  switch (status) {
    case "idle":
      return null;
    case "downloading": {
      const known = pct >= 0;
      return (
        <div style={{ marginTop: 14 }}>
          <div style={{ height: 8, borderRadius: 4, background: palette.hairline, overflow: "hidden" }}>
            <div
              data-testid="update-progress"
              style={{
                height: "100%",
                width: known ? `${pct}%` : "100%",
                opacity: known ? 1 : 0.5,
                background: palette.brand,
                borderRadius: 4,
                transition: "width 0.2s",
              }}
            />
          </div>
          <div data-testid="update-status" style={{ marginTop: 6, fontSize: 12, color: palette.ink3 }}>
            {known ? `正在下载… ${pct}%` : "正在下载…"}
          </div>
        </div>
      );
    }
    case "done":
      return (
        <div data-testid="update-status" style={{ marginTop: 14, fontSize: 13, color: palette.ink2 }}>
          ✓ 已下载到系统「下载」文件夹，点「打开安装包」继续安装。
        </div>
      );
    case "error":
      return (
        <div data-testid="update-status" style={{ marginTop: 14, fontSize: 13, color: ERROR_RED, overflowWrap: "anywhere" }}>
          ✗ 下载失败：{error || "未知错误"}
        </div>
      );
  }
}

export function UpdateDialog({ logo }: UpdateDialogProps) {
  const open = useUpdateStore((s) => s.dialogOpen);
  const info = useUpdateStore((s) => s.info);
  const status = useUpdateStore((s) => s.downloadStatus);
  const pct = useUpdateStore((s) => s.downloadPct);
  const error = useUpdateStore((s) => s.downloadError);
  if (!open || info === null) return null;

  const footer = FOOTER[status];
  const buttons = [...footer.left, ...footer.right];
  const last = buttons[buttons.length - 1];
  const row = (specs: ButtonSpec[]) => specs.map((b) => <FooterButton key={b.key} spec={b} filled={b === last} />);
  const hairline = `1px solid ${palette.hairline}`;

  return (
    <Modal
      label="软件更新"
      backdrop="rgba(14,19,27,0.32)"
      width={460}
      maxWidth="94%"
      padding={0}
      gap={0}
      zIndex={1300}
      onDismiss={() => useUpdateStore.getState().closeDialog()}
      boxStyle={{ border: `1px solid ${palette.line}`, boxShadow: "0 12px 40px rgba(14,19,27,0.22)", fontSize: 14, color: palette.ink }}
    >
      <div style={{ fontSize: 15, fontWeight: 600, padding: "14px 18px", borderBottom: hairline }}>软件更新</div>
      <div style={{ padding: 18 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 14 }}>
          <img src={logo} alt="Tovra" width={46} height={46} style={{ borderRadius: 10, flex: "none" }} />
          <div>
            <div style={{ fontSize: 15, fontWeight: 600 }}>新版本的 Tovra 已发布</div>
            <div style={{ fontSize: 13, color: palette.ink2, lineHeight: 1.6 }}>
              Tovra <b>v{info.latest}</b> 可供下载，您当前版本 v{info.current}。
            </div>
          </div>
        </div>
        {info.notes.trim() !== "" && (
          <>
            <div style={{ marginTop: 14, marginBottom: 6, fontSize: 12.5, color: palette.ink3 }}>更新说明</div>
            <div
              data-testid="update-notes"
              style={{
                maxHeight: 200,
                overflowY: "auto",
                border: `1px solid ${palette.line}`,
                borderRadius: 8,
                padding: "10px 12px",
                fontSize: 13,
                lineHeight: 1.7,
                color: palette.ink2,
                background: "#fafbfc",
                whiteSpace: "pre-wrap",
                overflowWrap: "anywhere",
              }}
            >
              {info.notes}
            </div>
          </>
        )}
        <Status status={status} pct={pct} error={error} />
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 9, padding: "12px 18px", borderTop: hairline }}>
        {row(footer.left)}
        <div style={{ flex: 1 }} />
        {row(footer.right)}
      </div>
    </Modal>
  );
}
