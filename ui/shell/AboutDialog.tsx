// The about dialog: logo, name, version and a close button. Seven quick clicks on the version
// line (each within 1500 ms of the previous) switch the assistant's debug log.
import { useEffect, useState } from "react";
import { toggleAiDebugLog } from "../assistant/debugLog";
import { appVersion } from "../native";
import { palette } from "../picture";
import { useUiStore } from "../store";
import { useAnnounceDialog, useEscapeKey } from "../widgets";
import logo from "./logo1.png";

export const CLICK_GAP_MS = 1500;
export const CLICKS_TO_SWITCH = 7;

/** The hidden switch's click counter; lasts for the run. */
export function createClickCounter(onSwitch: () => void) {
  let count = 0;
  let last = -Infinity;
  return (now: number): void => {
    count = now - last < CLICK_GAP_MS ? count + 1 : 1;
    last = now;
    if (count >= CLICKS_TO_SWITCH) {
      count = 0;
      onSwitch();
    }
  };
}

let debugNote = "";
const noteListeners = new Set<(note: string) => void>();
const countClick = createClickCounter(() => {
  debugNote = toggleAiDebugLog() ? " · 调试已开启" : " · 调试已关闭";
  for (const l of noteListeners) l(debugNote);
});

export function AboutDialog() {
  const open = useUiStore((s) => s.aboutOpen);
  const [version, setVersion] = useState<string | null>(null);
  const [note, setNote] = useState(debugNote);

  useEffect(() => {
    let live = true;
    try {
      appVersion().then(
        (v) => live && typeof v === "string" && setVersion(v),
        () => {},
      );
    } catch {
      // No bridge: no version.
    }
    noteListeners.add(setNote);
    return () => {
      live = false;
      noteListeners.delete(setNote);
    };
  }, []);

  useEscapeKey(open, () => useUiStore.getState().setAboutOpen(false));
  useAnnounceDialog(open);

  if (!open) return null;
  const close = () => useUiStore.getState().setAboutOpen(false);
  return (
    <div
      onMouseDown={close}
      style={{ position: "fixed", inset: 0, background: "rgba(14,19,27,.32)", zIndex: 1400, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div
        role="dialog"
        aria-label="关于 Tovra"
        onMouseDown={(e) => e.stopPropagation()}
        style={{
          width: 340,
          background: "#fff",
          borderRadius: 12,
          textAlign: "center",
          userSelect: "none",
          padding: "26px 20px 18px",
          boxShadow: "0 12px 40px rgba(20,32,46,.22)",
        }}
      >
        <img src={logo} alt="Tovra" width={72} height={72} />
        <div style={{ fontSize: 21, fontWeight: 700, color: palette.ink, marginTop: 8 }}>Tovra</div>
        <div data-testid="about-version" onClick={() => countClick(Date.now())} style={{ fontSize: 12.5, color: palette.ink2, marginTop: 4 }}>
          事故树（FTA）分析{version !== null ? " · v" + version : ""}
          {note !== "" && <span style={{ color: palette.accent }}>{note}</span>}
        </div>
        <div style={{ width: 200, height: 1, background: palette.line, margin: "16px auto" }} />
        <button
          type="button"
          onClick={close}
          style={{ height: 30, padding: "0 20px", borderRadius: 8, border: `1px solid ${palette.line}`, background: "#fff", color: palette.ink2, cursor: "pointer" }}
        >
          关闭
        </button>
      </div>
    </div>
  );
}
