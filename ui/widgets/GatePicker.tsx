// The gate type picker: a button with the current gate's symbol and name that opens a list of the
// static and the dynamic gates (FDEP is not offered); INHIBIT can be disabled for gates with more
// than one input. The list opens under the button (above it when the window has no room below); a
// choice, a press outside or Escape closes it. Inside a contained region the list renders into the
// region's overlay host (./OverlayLayer), fixed on the screen beside the button.
import { useEffect, useRef, useState } from "react";
import type { GateType } from "../document";
import { gateSymbolEl, palette, toReact } from "../picture";
import { gateTypeLabels, labelOf } from "./labels";
import { OverlayLayer, useOverlayHost } from "./OverlayLayer";
import { boxOf, usePlacement } from "./usePlacement";

export interface GatePickerProps {
  value: GateType;
  inhibitDisabled?: boolean;
  onPick(type: GateType): void;
}

const STATIC_GATES: readonly [GateType, string][] = [
  ["and", "与门"],
  ["or", "或门"],
  ["vote", "表决门"],
  ["inhibit", "禁门"],
];

const DYNAMIC_GATES: readonly [GateType, string][] = [
  ["pand", "优先与门 PAND"],
  ["seq", "顺序门 SEQ"],
  ["spare", "备件门 SPARE"],
];

/** A gate's symbol in a 22 by 16 box (a vote gate shows 2 of n). */
export function SmallGateSymbol({ type }: { type: string }) {
  return (
    <svg width={22} height={16} viewBox="-22 -16 44 32" aria-hidden="true" style={{ flex: "none" }}>
      {toReact(gateSymbolEl(type, 2, undefined, 0, 0))}
    </svg>
  );
}

export function GatePicker({ value, inhibitDisabled, onPick }: GatePickerProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const place = usePlacement(open, list, { anchor: () => boxOf(button), side: "below", gap: 2 });
  const hosted = useOverlayHost() !== null;

  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      const target = e.target as Node;
      if (root.current && !root.current.contains(target) && !list.current?.contains(target)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", press, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("pointerdown", press, true);
      document.removeEventListener("keydown", key, true);
    };
  }, [open]);

  const option = ([type, name]: [GateType, string]) => {
    const current = type === value;
    const disabled = type === "inhibit" && !!inhibitDisabled;
    return (
      <div
        key={type}
        role="option"
        aria-selected={current}
        aria-disabled={disabled || undefined}
        data-testid={"gate-opt-" + type}
        onClick={() => {
          if (disabled) return;
          setOpen(false);
          onPick(type);
        }}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 6,
          padding: "5px 8px",
          fontSize: 12.5,
          cursor: disabled ? "not-allowed" : "pointer",
          color: disabled ? palette.ink3 : current ? palette.accent : palette.ink,
          fontWeight: current ? 600 : 400,
          background: current ? palette.accentSoft : "transparent",
        }}
      >
        <span style={{ width: 12, textAlign: "center" }}>{current ? "✓" : ""}</span>
        <SmallGateSymbol type={type} />
        <span style={{ flex: 1 }}>{name}</span>
        {disabled && <span style={{ fontSize: 10.5, color: palette.warn }}>需单输入</span>}
      </div>
    );
  };

  const title = (text: string) => (
    <div style={{ fontSize: 10.5, color: palette.ink3, padding: "6px 8px 2px" }}>{text}</div>
  );

  return (
    <div ref={root} style={{ position: "relative", width: "100%" }}>
      <button
        ref={button}
        type="button"
        aria-label="下级逻辑门"
        aria-expanded={open}
        data-testid="gate-picker"
        onClick={() => setOpen((o) => !o)}
        style={{
          width: "100%",
          height: 28,
          display: "flex",
          alignItems: "center",
          gap: 6,
          padding: "0 8px",
          border: `1px solid ${palette.line}`,
          borderRadius: 6,
          background: "#fff",
          color: palette.ink,
          fontSize: 12.5,
          cursor: "pointer",
        }}
      >
        <SmallGateSymbol type={value} />
        <span style={{ flex: 1, textAlign: "left" }}>{labelOf(gateTypeLabels, value)}</span>
        <span style={{ color: palette.ink3 }}>⌄</span>
      </button>
      {open && (
        <OverlayLayer>
          <div
            ref={list}
            role="listbox"
            aria-label="选择逻辑门"
            style={{
              position: hosted ? "fixed" : "absolute",
              ...place,
              // Out of the button's box, the list keeps at least the button's width.
              minWidth: hosted ? button.current?.offsetWidth : "100%",
              background: "#fff",
              border: `1px solid ${palette.line}`,
              borderRadius: 8,
              boxShadow: "0 8px 24px rgba(20, 26, 38, 0.16)",
              zIndex: 50,
              padding: "2px 0 4px",
            }}
          >
            {title("静态门")}
            {STATIC_GATES.map(option)}
            {title("动态门（高级）")}
            {DYNAMIC_GATES.map(option)}
          </div>
        </OverlayLayer>
      )}
    </div>
  );
}
