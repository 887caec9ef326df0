// The frosted bar under the ghost candidates: the proposed name of the node, the buttons to adopt
// the chosen candidates, ask for another batch, drop them all or cancel, and a line of key hints.
// A press on it never reaches the canvas under it. Needs the palette.
import type { CSSProperties, PointerEvent, ReactNode } from "react";
import { palette } from "../../picture";

export interface ProposalBarProps {
  /** The bar's top centre in the canvas's screen coordinates. */
  x: number;
  y: number;
  /** Candidates not dropped. */
  kept: number;
  /** Candidates an accept adopts. */
  toAdopt: number;
  /** Candidates not locked (a refill replaces them). */
  swappable: number;
  picking: boolean;
  rename?: string;
  onAccept(): void;
  onRefill(): void;
  onDropAll(): void;
  onCancel(): void;
}

const RENAME_CHARS = 22;

/** The proposed name as the note shows it: its first 22 characters and "…" when longer. */
export function shortName(name: string): string {
  const chars = [...name];
  return chars.length > RENAME_CHARS ? chars.slice(0, RENAME_CHARS).join("") + "…" : name;
}

const panel: CSSProperties = {
  position: "absolute",
  transform: "translateX(-50%)",
  background: "rgba(255,255,255,0.62)",
  backdropFilter: "blur(18px) saturate(180%)",
  WebkitBackdropFilter: "blur(18px) saturate(180%)",
  border: "1px solid rgba(255,255,255,0.72)",
  boxShadow: "0 6px 24px rgba(22,32,46,0.14)",
  borderRadius: 16,
  padding: "10px 12px",
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  gap: 7,
  zIndex: 5,
  whiteSpace: "nowrap",
};

function button(primary: boolean, disabled: boolean): CSSProperties {
  return {
    height: 28,
    borderRadius: 14,
    fontSize: 12,
    padding: "0 14px",
    border: primary ? "none" : `1px solid ${palette.line}`,
    background: primary ? palette.ink : "#FFFFFF",
    color: primary ? "#FFFFFF" : palette.ink,
    opacity: disabled ? 0.4 : 1,
    cursor: disabled ? "default" : "pointer",
  };
}

const keepFromCanvas = (e: PointerEvent) => e.stopPropagation();

export function ProposalBar(p: ProposalBarProps): ReactNode {
  const acceptText = p.picking ? `采纳选中 ${p.toAdopt} 个` : `采纳全部 ${p.toAdopt} 个`;
  const hint = p.picking ? "数字 加选 · ⇧+数字 不要 · ⏎ 采纳选中 · Esc 取消" : "数字 只要这条 · ⇧+数字 不要 · ⏎ 全部采纳 · Esc 取消";
  return (
    <div data-testid="ghost-bar" style={{ ...panel, left: p.x, top: p.y }} onPointerDown={keepFromCanvas} onDoubleClick={(e) => e.stopPropagation()} onContextMenu={(e) => e.stopPropagation()}>
      {p.rename && (
        <div data-testid="ghost-rename-note" style={{ color: palette.accent, fontSize: 11.5 }}>
          采纳后把「{shortName(p.rename)}」用作该节点的名称
        </div>
      )}
      <div style={{ display: "flex", gap: 7 }}>
        <button type="button" data-testid="ghost-accept" style={button(true, p.toAdopt === 0)} disabled={p.toAdopt === 0} onClick={p.onAccept}>
          {acceptText}
        </button>
        {p.swappable > 0 && (
          <button type="button" data-testid="ghost-refill" className="tovra-ghost-btn" style={button(false, false)} onClick={p.onRefill}>
            换一批
          </button>
        )}
        <button type="button" data-testid="ghost-drop-all" className="tovra-ghost-btn" style={button(false, p.kept === 0)} disabled={p.kept === 0} onClick={p.onDropAll}>
          全不要
        </button>
        <button type="button" data-testid="ghost-cancel" className="tovra-ghost-btn" style={button(false, false)} onClick={p.onCancel}>
          取消
        </button>
      </div>
      <div style={{ fontSize: 10.5, color: palette.ink3 }}>{hint}</div>
    </div>
  );
}
