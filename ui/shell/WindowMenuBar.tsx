// The in-window menu bar, for platforms whose window has no native menu: "文件", "编辑", "帮助",
// an empty stretch and the window buttons. The accelerator texts are labels only.
import { useRef, useState } from "react";
import { invoke } from "../native";
import { palette } from "../picture";
import { newTab, openProject, openUrl, saveProject, useUiStore, WEBSITE_URL } from "../store";
import { updateActions } from "../update";
import { answerCloseRequest } from "./closeGuard";
import { openExportDialog } from "./programEvents";
import { usePlacement, usePopupDismiss } from "../widgets";

type MenuItem = { label: string; accel?: string; run(): void } | { type: "sep" };

interface WindowMenu {
  key: string;
  label: string;
  items: MenuItem[];
}

const editing = (command: string) => () => void document.execCommand(command);

export const windowMenus: readonly WindowMenu[] = [
  {
    key: "file",
    label: "文件",
    items: [
      { label: "新建项目", accel: "Ctrl+N", run: () => void newTab() },
      { label: "打开…", accel: "Ctrl+O", run: () => void openProject() },
      { label: "保存", accel: "Ctrl+S", run: () => void saveProject() },
      { type: "sep" },
      { label: "导出…", accel: "Ctrl+E", run: openExportDialog },
    ],
  },
  {
    key: "edit",
    label: "编辑",
    items: [
      { label: "剪切", accel: "Ctrl+X", run: editing("cut") },
      { label: "复制", accel: "Ctrl+C", run: editing("copy") },
      { label: "粘贴", accel: "Ctrl+V", run: editing("paste") },
      { type: "sep" },
      { label: "全选", accel: "Ctrl+A", run: editing("selectAll") },
    ],
  },
  {
    key: "help",
    label: "帮助",
    items: [
      { label: "使用帮助", run: () => useUiStore.getState().openHelp("usage") },
      { label: "官方网站", run: () => openUrl(WEBSITE_URL) },
      { type: "sep" },
      { label: "关于 Tovra", run: () => useUiStore.getState().setAboutOpen(true) },
      { label: "检查更新…", run: () => void updateActions().check(true) },
      { type: "sep" },
      { label: "隐私政策", run: () => useUiStore.getState().openHelp("privacy") },
      { label: "用户服务协议", run: () => useUiStore.getState().openHelp("terms") },
    ],
  },
];

function windowOp(name: string) {
  return () => void invoke(name).catch(() => {});
}

function WindowButton({ label, glyph, onClick, danger = false }: { label: string; glyph: string; onClick(): void; danger?: boolean }) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        width: 44,
        border: "none",
        background: hover ? (danger ? "#E5484D" : "rgba(20,32,46,.07)") : "transparent",
        color: hover ? (danger ? "#fff" : palette.ink) : palette.ink2,
        cursor: "pointer",
        fontSize: 12,
      }}
    >
      {glyph}
    </button>
  );
}

/** The open menu under its title, kept inside the window. */
function BarMenu({ items, onClose }: { items: MenuItem[]; onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const place = usePlacement(true, ref, { anchor: () => ref.current?.parentElement?.getBoundingClientRect() ?? null, side: "below", gap: -2 });
  return (
    <div
      ref={ref}
      role="menu"
      style={{
        position: "absolute",
        ...place,
        minWidth: 190,
        background: "#fff",
        borderRadius: 8,
        padding: 5,
        boxShadow: "0 8px 24px rgba(20,32,46,.16)",
        zIndex: 900,
      }}
    >
      {items.map((item, i) =>
        "type" in item ? (
          <div key={i} style={{ height: 1, background: "#EEF0F4", margin: "4px 0" }} />
        ) : (
          <div
            key={i}
            role="menuitem"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              onClose();
              item.run();
            }}
            style={{ display: "flex", justifyContent: "space-between", gap: 24, padding: "5px 10px", borderRadius: 6, fontSize: 13, cursor: "default" }}
            onMouseEnter={(e) => (e.currentTarget.style.background = palette.accentSoft)}
            onMouseLeave={(e) => (e.currentTarget.style.background = "transparent")}
          >
            <span>{item.label}</span>
            {item.accel && <span style={{ color: palette.ink3 }}>{item.accel}</span>}
          </div>
        ),
      )}
    </div>
  );
}

export function WindowMenuBar() {
  const [open, setOpen] = useState<string | null>(null);
  const bar = useRef<HTMLDivElement>(null);

  usePopupDismiss(open !== null, [bar], () => setOpen(null));

  return (
    <div
      ref={bar}
      data-testid="window-menu-bar"
      onDoubleClick={(e) => {
        if (e.target === e.currentTarget) windowOp("shell:window_toggle_maximize")();
      }}
      style={{ height: 34, flex: "none", display: "flex", alignItems: "stretch", background: "#EDEFF3", borderBottom: "1px solid #E2E5EC", userSelect: "none" }}
    >
      <svg width={30} height={34} viewBox="0 0 30 34" aria-hidden="true">
        <path d="M15 11 L21 22 L9 22 Z" fill="#E24A8A" />
      </svg>
      {windowMenus.map((menu) => (
        <div key={menu.key} style={{ position: "relative", display: "flex" }}>
          <button
            type="button"
            onClick={() => setOpen(open === menu.key ? null : menu.key)}
            onMouseEnter={() => open !== null && open !== menu.key && setOpen(menu.key)}
            style={{
              border: "none",
              background: open === menu.key ? "rgba(20,32,46,.07)" : "transparent",
              padding: "0 10px",
              fontSize: 13,
              color: palette.ink,
              cursor: "default",
            }}
          >
            {menu.label}
          </button>
          {open === menu.key && <BarMenu items={menu.items} onClose={() => setOpen(null)} />}
        </div>
      ))}
      <div style={{ flex: 1 }} onDoubleClick={windowOp("shell:window_toggle_maximize")} />
      <WindowButton label="最小化" glyph="—" onClick={windowOp("shell:window_minimize")} />
      <WindowButton label="最大化" glyph="☐" onClick={windowOp("shell:window_toggle_maximize")} />
      <WindowButton label="关闭" glyph="✕" danger onClick={() => void answerCloseRequest()} />
    </div>
  );
}
