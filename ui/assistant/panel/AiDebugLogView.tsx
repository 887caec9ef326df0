// The results panel's "AI 调试" tab: the assistant's debug log as it grows, one row per entry,
// with copy and clear. Re-renders on the log's (throttled) notifications and follows the end
// while the user reads near it.
import { memo, useSyncExternalStore, type CSSProperties } from "react";
import { copyText } from "../../store";
import { useFollowEnd } from "./followEnd";
import { aiDebugLog, debugLogKinds, debugLogLines, debugLogTime, type DebugLogEntry } from "../debugLog";

const MONO = "ui-monospace, Menlo, Consolas, monospace";
const FOLLOW_PX = 24;

const EntryRow = memo(function EntryRow({ e }: { e: DebugLogEntry }) {
  const { tag, color } = debugLogKinds[e.kind];
  const time = debugLogTime(e.t);
  const text = e.text === "" ? "·" : e.text;
  if (e.kind === "user") {
    return (
      <div data-kind="user" style={{ fontWeight: 700, color, borderTop: `1px solid ${color}`, padding: "6px 0 2px", marginTop: 6, whiteSpace: "pre-wrap" }}>
        ▸ 用户 · {time}　{text}
      </div>
    );
  }
  if (e.kind === "round") {
    return (
      <div data-kind="round" style={{ fontWeight: 700, color, borderTop: `1px dashed ${color}`, padding: "4px 0 2px", marginTop: 4 }}>
        ── 第 {e.round + 1} 轮 · {time} ──
      </div>
    );
  }
  return (
    <div data-kind={e.kind} style={{ display: "flex", gap: 8, alignItems: "flex-start", padding: "1px 0" }}>
      <span style={{ color: "#5A6675", flex: "none" }}>{time}</span>
      <span style={{ color, fontWeight: 700, minWidth: 30, flex: "none" }}>{tag}</span>
      <span style={{ color, whiteSpace: "pre-wrap", overflowWrap: "anywhere", minWidth: 0 }}>{text}</span>
    </div>
  );
});

const headButton: CSSProperties = { border: "1px solid #2A3442", background: "transparent", color: "#C7D0DC", borderRadius: 5, padding: "1px 8px", cursor: "pointer", font: "inherit", fontSize: 11 };

export function AiDebugLogView() {
  useSyncExternalStore(aiDebugLog.subscribe, aiDebugLog.getVersion);
  const entries = aiDebugLog.snapshot();
  const body = useFollowEnd<HTMLDivElement>(FOLLOW_PX);

  return (
    <div data-testid="ai-debug-log" style={{ height: "100%", display: "flex", flexDirection: "column", background: "#0E131B", color: "#C7D0DC", fontFamily: MONO, fontSize: 11.5, minHeight: 0 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "5px 10px", color: "#7C889A", borderBottom: "1px solid #1D2530", flex: "none" }}>
        <span data-testid="ai-debug-count">{entries.length} 条</span>
        <span>· 实时原始回复 / 工具调用 / 结果 / 催促</span>
        <span style={{ flex: 1 }} />
        <button type="button" style={headButton} onClick={() => void copyText(debugLogLines(aiDebugLog.snapshot()))}>
          复制
        </button>
        <button type="button" style={headButton} onClick={() => aiDebugLog.clear()}>
          清空
        </button>
      </div>
      <div
        ref={body.ref}
        data-testid="ai-debug-body"
        onScroll={body.onScroll}
        style={{ flex: 1, minHeight: 0, overflow: "auto", padding: "6px 10px" }}
      >
        {entries.length === 0 ? (
          <div style={{ color: "#5A6675" }}>（空）发一条消息，这里会实时显示 AI 每轮的原始回复、工具调用与结果。</div>
        ) : (
          entries.map((e) => <EntryRow key={e.id} e={e} />)
        )}
      </div>
    </div>
  );
}
