// The main toolbar over the canvas: open, save, undo and redo with their keys, the canvas display
// switches, the layout modes with the free layout's re-arrange menu, the node sizes, arranging
// transfer blocks, renumbering, the places of the method badge and the analysis settings, compute,
// export and the switch between the model and the analysis view. While mounted it also holds the
// export dialog and the renumber confirmation. It acts on the active document.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { getNode, hasDynamicGates, labelBlind, type LayoutMode, type NodeSize, type Project } from "../document";
import { useAiConclusion } from "../assistant/reportConclusion";
import { ExportDialog } from "../export/ExportDialog";
import { arrangeBlocks, palette } from "../picture";
import { AnalysisSettingsPopover, MethodBadge } from "../results";
import {
  activeDoc,
  arrangeBreaks,
  compute,
  openProject,
  redo,
  renumber,
  reseedFreeFrom,
  saveProject,
  setLayoutMode,
  setNodeSize,
  setViewMode,
  toggleDisplayMode,
  undo,
  useActiveDoc,
  useUiStore,
  type ViewMode,
} from "../store";
import { boxOf, DelayedTooltip, useAnnounceDialog, usePlacement, type TooltipAlign } from "../widgets";
import { isMacPlatform, shortcutText } from "../native";
import { icons, sizeIcon } from "./toolbarIcons";

export const LONG_PRESS_MS = 450;

export const LAYOUTS: { mode: Exclude<LayoutMode, "free">; label: string; entry: string; icon: ReactNode }[] = [
  { mode: "standard", label: "标准布局：常规间距", entry: "标准", icon: icons.unfold },
  { mode: "compact", label: "紧凑布局：收紧横向间距", entry: "紧凑", icon: icons.fold },
  { mode: "double", label: "双排布局：宽门叶子折两排、宽度砍半", entry: "双排", icon: icons.twoRows },
];
export const FREE_LAYOUT_LABEL = "自由布局：拖拽摆放节点";
export const FREE_LAYOUT_HINT = "（长按：按标准/紧凑/双排重排）";

export const SIZES: { size: NodeSize; label: string; width: number }[] = [
  { size: "narrow", label: "节点大小：窄", width: 6 },
  { size: "standard", label: "节点大小：标准", width: 9 },
  { size: "wide", label: "节点大小：宽", width: 12 },
  { size: "xwide", label: "节点大小：更宽", width: 14 },
];

/** The compute button's label. */
export function computeLabel(computing: boolean, view: ViewMode): string {
  if (computing) return "计算中…";
  return view === "analysis" ? "重新计算" : "计算";
}

/** Whether some transfer break sits on an intermediate node (arranging blocks then has work). */
export function hasIntermediateBreak(project: Project): boolean {
  return Object.keys(project.breaks ?? {}).some((id) => getNode(project, id)?.kind === "intermediate");
}

/**
 * The toolbar's keys: Ctrl/Cmd with Z (undo; with Shift redo), S and O. Off macOS the frame owns
 * Ctrl+S and Ctrl+O (the native menu's accelerators or the page's own menu keys), so here they only
 * lose their default and one press saves or opens once. True when the key was the toolbar's.
 */
export function handleToolbarKey(e: KeyboardEvent, ownsFileKeys: boolean = isMacPlatform): boolean {
  if (!(e.ctrlKey || e.metaKey)) return false;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.code === "KeyZ" ? "z" : e.code === "KeyS" ? "s" : e.code === "KeyO" ? "o" : "";
  if (key === "z") {
    e.preventDefault();
    if (e.shiftKey) redo();
    else undo();
    return true;
  }
  if (key !== "s" && key !== "o") return false;
  e.preventDefault();
  if (ownsFileKeys) void (key === "s" ? saveProject() : openProject());
  return true;
}

const buttonBase: CSSProperties = {
  width: 32,
  height: 30,
  borderRadius: 7,
  border: "none",
  padding: 0,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  flex: "none",
};

export interface ToolbarButtonProps {
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  align?: TooltipAlign;
  pulse?: boolean;
  icon: ReactNode;
}

export function ToolbarButton({ label, onClick, disabled = false, align = "center", pulse = false, icon }: ToolbarButtonProps) {
  return (
    <DelayedTooltip label={label} align={align}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
        className={["tovra-tool-btn", disabled ? "" : "tovra-ghost-btn", pulse ? "tovra-breathe" : ""].filter(Boolean).join(" ")}
        style={{ ...buttonBase, cursor: disabled ? "not-allowed" : "pointer", color: disabled ? "#C3CBD7" : palette.ink2 }}
      >
        {icon}
      </button>
    </DelayedTooltip>
  );
}

interface ToggleProps {
  label: string;
  on: boolean;
  onClick?: () => void;
  icon: ReactNode;
  suppress?: boolean;
  buttonProps?: React.ButtonHTMLAttributes<HTMLButtonElement>;
  buttonRef?: React.Ref<HTMLButtonElement>;
}

function ToggleButton({ label, on, onClick, icon, suppress, buttonProps, buttonRef }: ToggleProps) {
  return (
    <DelayedTooltip label={label} suppress={suppress}>
      <button
        ref={buttonRef}
        type="button"
        aria-label={label}
        aria-pressed={on}
        onClick={onClick}
        className={on ? undefined : "tovra-tool-btn tovra-ghost-btn"}
        style={{ ...buttonBase, cursor: "pointer", background: on ? palette.accentSoft : undefined, color: on ? palette.accent : palette.ink2 }}
        {...buttonProps}
      >
        {icon}
      </button>
    </DelayedTooltip>
  );
}

function Divider({ before = false }: { before?: boolean }) {
  return <div style={{ width: 1, height: 20, background: "#E0E5EC", margin: before ? "0 2px 0 4px" : "0 2px", flex: "none" }} />;
}

export function ViewSwitch({ mode, onChange }: { mode: ViewMode; onChange: (mode: ViewMode) => void }) {
  const item = (m: ViewMode, label: string, icon: ReactNode) => (
    <DelayedTooltip label={label} align="right">
      <button
        type="button"
        aria-label={label}
        aria-pressed={mode === m}
        data-viewswitch={m}
        onClick={() => onChange(m)}
        style={{
          ...buttonBase,
          width: 34,
          height: 28,
          borderRadius: 0,
          cursor: "pointer",
          background: mode === m ? palette.accentSoft : "transparent",
          color: mode === m ? palette.accent : palette.ink3,
        }}
      >
        {icon}
      </button>
    </DelayedTooltip>
  );
  return (
    <div style={{ display: "flex", border: `1px solid ${palette.line}`, borderRadius: 8, overflow: "hidden", flex: "none" }}>
      {item("model", "建模 · 编辑故障树", icons.tree)}
      <div style={{ width: 1, background: palette.line }} />
      {item("analysis", "分析 · 查看计算结果", icons.barChart)}
    </div>
  );
}

export function RenumberDialog({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  useAnnounceDialog();
  return (
    <div onClick={onCancel} style={{ position: "fixed", inset: 0, background: "rgba(22,32,46,.32)", zIndex: 1000, display: "flex", alignItems: "center", justifyContent: "center" }}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="整理编号"
        onClick={(e) => e.stopPropagation()}
        style={{
          width: 360,
          maxWidth: "90vw",
          background: "#fff",
          borderRadius: 12,
          boxShadow: "0 24px 70px -16px rgba(22,32,46,.5)",
          padding: "20px 22px",
          boxSizing: "border-box",
          color: palette.ink,
        }}
      >
        <div style={{ fontSize: 15, fontWeight: 700 }}>整理编号？</div>
        <p style={{ fontSize: 12.5, color: palette.ink2, lineHeight: 1.7, margin: "8px 0 16px" }}>
          将把所有节点编号按<b>自上而下、从左到右</b>重排为连续（各类 M/X/D/C 各自从 1，顶事件不变）。此操作可撤销。
        </p>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
          <button
            type="button"
            onClick={onCancel}
            style={{ height: 32, padding: "0 16px", border: `1px solid ${palette.line}`, borderRadius: 7, background: "#fff", color: palette.ink2, fontSize: 12.5, cursor: "pointer" }}
          >
            取消
          </button>
          <button
            type="button"
            onClick={onConfirm}
            style={{
              height: 32,
              padding: "0 18px",
              border: "none",
              borderRadius: 7,
              background: `linear-gradient(180deg, ${palette.brand}, ${palette.brandDeep})`,
              color: "#fff",
              fontSize: 12.5,
              fontWeight: 600,
              cursor: "pointer",
            }}
          >
            整理编号
          </button>
        </div>
      </div>
    </div>
  );
}

/** Renumbers the active document and tells the user what changed (with an undo on the toast). */
export function confirmRenumber(): void {
  const { count, map } = renumber();
  const ui = useUiStore.getState();
  if (count === 0) {
    ui.showToast({ message: "编号已连续，无需整理" });
    return;
  }
  ui.showToast({ message: "已整理编号 · 重排 " + count + " 个", actionLabel: "撤销", onAction: undo });
  ui.flashNodes(map);
}

/** The free-layout button: a short press selects the free layout, a long one opens the re-arrange menu under it. */
function FreeLayoutButton({ on }: { on: boolean }) {
  const [menu, setMenu] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const long = useRef(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const place = usePlacement(menu, list, { anchor: () => boxOf(button), side: "below" });
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);

  const entry = (mode: Exclude<LayoutMode, "free">, text: string, icon: ReactNode) => (
    <button
      key={mode}
      type="button"
      className="tovra-tool-btn tovra-menu-entry"
      onClick={() => {
        reseedFreeFrom(mode);
        setMenu(false);
      }}
      style={{ display: "flex", alignItems: "center", gap: 8, width: "100%", border: "none", padding: "6px 8px", borderRadius: 6, fontSize: 12.5, color: palette.ink, cursor: "pointer", textAlign: "left" }}
    >
      {icon}
      {"重置为" + text + "布局"}
    </button>
  );

  return (
    <>
      <ToggleButton
        label={FREE_LAYOUT_LABEL + FREE_LAYOUT_HINT}
        on={on}
        icon={icons.move}
        suppress={menu}
        buttonRef={button}
        buttonProps={{
          onPointerDown: () => {
            long.current = false;
            cancel();
            timer.current = setTimeout(() => {
              timer.current = null;
              long.current = true;
              setMenu(true);
            }, LONG_PRESS_MS);
          },
          onPointerUp: () => {
            cancel();
            if (!long.current) setLayoutMode("free");
          },
          onPointerLeave: cancel,
        }}
      />
      {menu && (
        <>
          <div data-testid="rearrange-layer" onClick={() => setMenu(false)} style={{ position: "fixed", inset: 0, zIndex: 40 }} />
          <div
            ref={list}
            role="menu"
            style={{
              position: "fixed",
              ...place,
              zIndex: 41,
              background: "#fff",
              border: "1px solid #E0E5EC",
              borderRadius: 8,
              boxShadow: "0 6px 20px rgba(22,32,46,.18)",
              padding: 4,
              minWidth: 150,
            }}
          >
            <div style={{ fontSize: 10.5, color: palette.ink2, padding: "4px 8px" }}>按布局重排自由摆放</div>
            {LAYOUTS.map((l) => entry(l.mode, l.entry, l.icon))}
          </div>
        </>
      )}
    </>
  );
}

/** Whether the tree has a dynamic gate; typing a name asks nothing again. */
const dynamicGates = labelBlind(hasDynamicGates);

/** Whether the tree holds more than the top event; typing a name counts nothing again. */
const severalNodes = labelBlind((project: Project) => Object.keys(project.tree.nodes).length > 1);

export function MainToolbar() {
  // Each a value of its own: a change of the selection or of another field re-renders nothing here,
  // nor does an edit of a node's fields (each keystroke in a name).
  const open = useActiveDoc((d) => d !== undefined);
  const layout = useActiveDoc((d) => d?.project.layoutMode ?? "standard");
  const size = useActiveDoc((d) => d?.project.nodeSize ?? "standard");
  const solveMethod = useActiveDoc((d) => d?.project.solveMethod ?? "auto");
  const hasBreak = useActiveDoc((d) => (d ? hasIntermediateBreak(d.project) : false));
  const several = useActiveDoc((d) => (d ? severalNodes(d.project) : false));
  const dynamic = useActiveDoc((d) => (d ? dynamicGates(d.project) : false));
  const viewMode = useActiveDoc((d) => d?.viewMode ?? "model");
  const displayMode = useActiveDoc((d) => d?.displayMode);
  const computing = useActiveDoc((d) => d?.analysis.computing ?? false);
  const canUndo = useActiveDoc((d) => (d?.past.length ?? 0) > 0);
  const canRedo = useActiveDoc((d) => (d?.future.length ?? 0) > 0);
  const exportOpen = useUiStore((s) => s.exportOpen);
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const aiConclusion = useAiConclusion();
  const [renumbering, setRenumbering] = useState(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => void handleToolbarKey(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!open) return null;
  const model = viewMode === "model";
  const ui = useUiStore.getState();

  return (
    <div
      data-testid="main-toolbar"
      style={{ height: 46, background: "#F8F9FB", borderBottom: "1px solid #D8DEE7", padding: "0 12px", display: "flex", alignItems: "center", gap: 6, flex: "none", boxSizing: "border-box" }}
    >
      <ToolbarButton label={"打开（" + shortcutText("O") + "）"} align="left" onClick={() => void openProject()} icon={icons.open} />
      <ToolbarButton label={"保存（" + shortcutText("S") + "）"} onClick={() => void saveProject()} icon={icons.save} />
      <Divider />
      <ToolbarButton label={"撤销（" + shortcutText("Z") + "）"} disabled={!canUndo} onClick={undo} icon={icons.undo} />
      <ToolbarButton label={"重做（" + shortcutText("Z", true) + "）"} disabled={!canRedo} onClick={redo} icon={icons.redo} />
      {model && (
        <>
          <Divider />
          <ToggleButton
            label={displayMode === "transfer" ? "转移符号：开（点击切回每处画全）" : "转移符号：共享中间事件只画一次，其余处用 ▷ 三角引用"}
            on={displayMode === "transfer"}
            onClick={toggleDisplayMode}
            icon={icons.triangle}
            buttonProps={{ "aria-label": "转移符号" }}
          />
          <ToggleButton
            label={showNodeProbs ? "节点概率标注：开（点击关闭）" : "节点概率标注：在每个节点上标失效概率（需先计算）"}
            on={showNodeProbs}
            onClick={() => ui.setShowNodeProbs(!showNodeProbs)}
            icon={icons.gauge}
            buttonProps={{ "aria-label": "节点概率标注" }}
          />
          <ToggleButton
            label={nameInCircle ? "事件名画在符号内：开（点击改回名在符号下）" : "事件名画在符号内：把基本/未展开事件名显示在符号内部"}
            on={nameInCircle}
            onClick={() => ui.setNameInCircle(!nameInCircle)}
            icon={icons.caption}
            buttonProps={{ "aria-label": "事件名画在符号内" }}
          />
          <Divider />
          {LAYOUTS.map((l) => (
            <ToggleButton key={l.mode} label={l.label} on={layout === l.mode} onClick={() => setLayoutMode(l.mode)} icon={l.icon} />
          ))}
          <FreeLayoutButton on={layout === "free"} />
          {SIZES.map((s) => (
            <ToggleButton key={s.size} label={s.label} on={size === s.size} onClick={() => setNodeSize(s.size)} icon={sizeIcon(s.width)} />
          ))}
          <Divider />
          {hasBreak && (
            <ToolbarButton
              label="整理断块：断块排到主图右侧、顶部对齐"
              onClick={() => {
                const d = activeDoc();
                if (d) arrangeBreaks(arrangeBlocks(d.project, d.displayMode));
              }}
              icon={icons.align}
            />
          )}
          <ToolbarButton
            label="整理编号：按自上而下、从左到右重排为连续编号"
            disabled={!several}
            onClick={() => setRenumbering(true)}
            icon={icons.orderedList}
          />
        </>
      )}
      <div style={{ flex: 1 }} />
      {dynamic && (
        <div data-slot="method-badge" data-method={solveMethod} style={{ display: "flex" }}>
          <MethodBadge method={solveMethod} />
        </div>
      )}
      <div data-slot="analysis-settings" style={{ display: "flex" }}>
        <AnalysisSettingsPopover />
      </div>
      <ToolbarButton label={computeLabel(computing, viewMode)} align="right" disabled={computing} pulse={computing} onClick={() => void compute()} icon={icons.play} />
      <ToolbarButton
        label={model ? "导出（图 / 表）" : "导出报告（.docx）"}
        align="right"
        onClick={() => ui.setExportOpen(true)}
        icon={icons.download}
      />
      <Divider before />
      <ViewSwitch mode={viewMode} onChange={setViewMode} />
      {exportOpen && <ExportDialog onClose={() => useUiStore.getState().setExportOpen(false)} aiConclusion={aiConclusion} />}
      {renumbering && (
        <RenumberDialog
          onCancel={() => setRenumbering(false)}
          onConfirm={() => {
            confirmRenumber();
            setRenumbering(false);
          }}
        />
      )}
    </div>
  );
}
