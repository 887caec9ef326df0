// The status line under the main layout: the assistant's state, the proposal mode, the node
// counts, the display mode, the selected node and, after a run, the top probability and the
// number of minimal cut sets (cut sequences for a dynamic tree; none after a static Monte Carlo run).
// The line is of a fixed height and contained, so its new text on a selection lays out the line
// alone.
import { Fragment, useEffect, useMemo, useState, type ReactNode } from "react";
import { aiKeyStatus, providerName, useAiConfigStore } from "../assistant/aiConfigStore";
import { useConversationStore } from "../assistant/conversationStore";
import { isProposalActive, useProposalStore } from "../assistant/proposalStore";
import { formatProb } from "../analysis";
import { labelBlind } from "../document";
import { palette } from "../picture";
import { useActiveDoc, useDocumentStore, useUiStore } from "../store";
import { assistantState, nodeCounts, resultSetCount, selectionInfo } from "./frameText";

const NUM_FONT = "ui-monospace, Menlo, monospace";

function Dot({ color, pulse = false }: { color: string; pulse?: boolean }) {
  return <span className={pulse ? "tovra-breathe" : undefined} style={{ width: 8, height: 8, borderRadius: "50%", background: color, flex: "none" }} />;
}

function Divider() {
  return <span style={{ width: 1, height: 13, background: palette.line, flex: "none" }} />;
}

/** Whether a key for the current provider is known: typed in this run, or kept by the system. */
function useHasKey(provider: string): boolean {
  const typed = useAiConfigStore((s) => (Object.hasOwn(s.sessionKeys, provider) ? s.sessionKeys[provider] : ""));
  const [stored, setStored] = useState(false);
  useEffect(() => {
    let current = true;
    setStored(false);
    if (provider === "") return;
    aiKeyStatus(provider).then(
      (yes) => current && setStored(yes === true),
      () => current && setStored(false),
    );
    return () => {
      current = false;
    };
  }, [provider, typed]);
  return typed !== "" || stored;
}

function AssistantItem({ docId }: { docId: string }) {
  const provider = useAiConfigStore((s) => s.provider);
  const model = useAiConfigStore((s) => s.model);
  const streaming = useConversationStore((s) => Object.hasOwn(s.streaming, docId) && s.streaming[docId] === true);
  const hasKey = useHasKey(provider);
  const state = assistantState({ streaming, hasKey, hasModel: model !== "" });
  if (state === "streaming") {
    return (
      <>
        <Dot color={palette.accent} pulse />
        AI 运行中…
      </>
    );
  }
  if (state === "ready") {
    return (
      <>
        <Dot color={palette.ok} />
        AI 就绪 <span style={{ color: palette.ink3 }}>· {providerName(provider)}</span>
      </>
    );
  }
  const open = () => {
    const ui = useUiStore.getState();
    ui.setAiCollapsed(false);
    ui.setAiSettingsOpen(true);
  };
  return (
    <>
      <Dot color={palette.ink3} />
      <span
        role="button"
        tabIndex={0}
        aria-label="AI 未配置，点击打开设置"
        data-testid="statusbar-ai-config"
        onClick={open}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") open();
        }}
        style={{ textDecoration: "underline dotted #B7C0CE", textUnderlineOffset: 2, cursor: "pointer" }}
      >
        AI 未配置
      </span>
    </>
  );
}

/** `nodeCounts` kept while edits change labels alone (each keystroke in a name). */
const keptCounts = labelBlind(nodeCounts);

export function StatusBar() {
  const docId = useDocumentStore((s) => s.activeId);
  const project = useActiveDoc((d) => d?.project);
  const selectedPath = useActiveDoc((d) => d?.selectedPath);
  const displayMode = useActiveDoc((d) => d?.displayMode);
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const immersive = useProposalStore((s) => isProposalActive(s.session) && s.session?.docId === docId);
  const setCount = useMemo(() => (project && result ? resultSetCount(project, result) : null), [project, result]);
  if (!project) return null;
  const counts = keptCounts(project);
  const selected = selectionInfo(project, selectedPath);

  const left: ReactNode[] = [
    <AssistantItem key="ai" docId={docId} />,
    <span key="mode" data-testid="statusbar-mode" style={{ display: "flex", alignItems: "center", gap: 6 }}>
      {immersive ? (
        <>
          <Dot color={palette.accent} pulse />
          <span style={{ color: palette.accent, fontWeight: 600 }}>沉浸模式</span>
        </>
      ) : (
        <span style={{ color: palette.ink3 }}>普通模式</span>
      )}
    </span>,
    <Fragment key="counts">
      <span style={{ color: palette.ink3 }}>节点</span>
      <b style={{ fontFamily: NUM_FONT }}>{counts.total}</b>
      <span style={{ color: palette.ink3 }}>· 门</span>
      <span style={{ fontFamily: NUM_FONT }}>{counts.gate}</span>
      <span style={{ color: palette.ink3 }}>·事件</span>
      <span style={{ fontFamily: NUM_FONT }}>{counts.event}</span>
    </Fragment>,
    <span key="display" style={{ color: palette.ink3 }}>
      显示：{displayMode === "transfer" ? "转移" : "完整"}
    </span>,
  ];
  if (selected) {
    left.push(
      <Fragment key="sel">
        选中：
        <span style={{ color: palette.accent, maxWidth: 220, overflow: "hidden", textOverflow: "ellipsis" }}>{selected.label}</span>
        <span style={{ fontFamily: NUM_FONT }}>({selected.id})</span>
        <span style={{ color: palette.ink3 }}>· {selected.kindLabel}</span>
      </Fragment>,
    );
  }

  return (
    <div
      data-testid="status-bar"
      style={{
        height: 26,
        flex: "none",
        contain: "strict",
        display: "flex",
        alignItems: "center",
        gap: 14,
        padding: "0 12px",
        background: palette.panel,
        borderTop: `1px solid ${palette.line}`,
        fontSize: 12,
        color: palette.ink2,
        whiteSpace: "nowrap",
        overflow: "hidden",
      }}
    >
      {left.map((item, i) => (
        <Fragment key={i}>
          {i > 0 && <Divider />}
          <span style={{ display: "flex", alignItems: "center", gap: 6, whiteSpace: "nowrap", minWidth: 0 }}>{item}</span>
        </Fragment>
      ))}
      <span style={{ flex: 1 }} />
      {result && (
        <span data-testid="statusbar-result" style={{ display: "flex", alignItems: "center", gap: 14, color: palette.ink3 }}>
          {result.quantitative && (
            <span>
              顶事件概率 <b style={{ color: palette.accent, fontFamily: NUM_FONT }}>{formatProb(result.quantitative.top_probability)}</b>
            </span>
          )}
          {result.quantitative && setCount && <Divider />}
          {setCount && (
            <span data-testid="statusbar-set-count">
              {setCount.label} <b style={{ color: palette.ink2, fontFamily: NUM_FONT }}>{setCount.value}</b>
            </span>
          )}
        </span>
      )}
    </div>
  );
}
