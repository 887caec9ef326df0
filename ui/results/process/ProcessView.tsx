// The Markov process view of the active document: the state diagram (or, for a large chain, the
// level overview), the state table and the transition table. The analysis view asks for the
// process view; this view only shows the one stored for the current analysis key.
import { ChevronDown, ChevronUp } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { analysisKey, type ProcessTrace } from "../../analysis";
import { palette } from "../../picture";
import { useActiveDoc } from "../../store";
import { IdSet } from "../ids";
import { LevelOverview } from "./LevelOverview";
import { StateGraph, StateGraphLegend } from "./StateGraph";

/** The per-state diagram is drawn for at most this many states. */
export const DIAGRAM_LIMIT = 64;
/** Tables show this many rows until expanded. */
export const TABLE_ROWS = 10;

type DynamicTrace = Extract<ProcessTrace, { kind: "dynamic" }>;

/** The notice over a chain too large for the per-state diagram. */
export function diagramNotice(process: DynamicTrace): string {
  return (
    `状态数 ${process.total_states} 超图示上限 ${DIAGRAM_LIMIT}，逐态图会密到读不出，` +
    (process.levels.length > 0 ? "改用下方分层概览" : "仅显示下方表格") +
    (process.truncated ? `（表格仅收录前 ${process.states.length} 个状态）` : "") +
    "。"
  );
}

const th = { textAlign: "left", fontWeight: 600, color: palette.ink2, padding: "4px 8px", borderBottom: `1px solid ${palette.line}`, fontSize: 11.5 } as const;
const td = { padding: "3px 8px", borderBottom: `1px solid ${palette.hairline}`, fontSize: 12, color: palette.ink } as const;
const tagStyle = (background: string, color: string) => ({ background, color, borderRadius: 4, padding: "1px 6px", fontSize: 11 });

function ExpandToggle({ testId, count, open, onToggle }: { testId: string; count: number; open: boolean; onToggle(): void }) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onToggle}
      style={{ display: "inline-flex", alignItems: "center", gap: 3, border: "none", background: "none", padding: "4px 0", color: palette.accent, cursor: "pointer", fontSize: 12 }}
    >
      {open ? "收起" : `展开全部 ${count}`}
      {open ? <ChevronUp size={13} aria-hidden /> : <ChevronDown size={13} aria-hidden />}
    </button>
  );
}

function Table({ caption, head, rows, toggleId }: { caption: string; head: string[]; rows: ReactNode[]; toggleId: string }) {
  const [open, setOpen] = useState(false);
  const shown = open ? rows : rows.slice(0, TABLE_ROWS);
  return (
    <div>
      <div style={{ fontSize: 12.5, fontWeight: 700, color: palette.ink, margin: "4px 0" }}>{caption}</div>
      <table style={{ borderCollapse: "collapse", width: "100%" }}>
        <thead>
          <tr>
            {head.map((h) => (
              <th key={h} style={th}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{shown}</tbody>
      </table>
      {rows.length > TABLE_ROWS && <ExpandToggle testId={toggleId} count={rows.length} open={open} onToggle={() => setOpen((o) => !o)} />}
    </div>
  );
}

function StateTag({ state }: { state: DynamicTrace["states"][number] }) {
  if (state.is_initial) return <span style={tagStyle("#EAF3FF", "#2A6FB0")}>初态</span>;
  if (state.is_top_failed) return <span style={tagStyle(palette.accentSoft, palette.accent)}>吸收·顶失效</span>;
  if (state.is_absorbing) return <span style={tagStyle(palette.well, palette.ink2)}>吸收</span>;
  return null;
}

function DiagramPart({ process }: { process: DynamicTrace }) {
  if (process.total_states <= DIAGRAM_LIMIT) {
    return (
      <>
        {process.truncated && (
          <div style={{ color: palette.warn, fontSize: 12 }}>{`状态数 ${process.total_states}，表格仅收录前 ${process.states.length} 个。`}</div>
        )}
        <div style={{ overflow: "auto", maxHeight: 440, border: `1px solid ${palette.hairline}`, borderRadius: 8, padding: 6 }}>
          <StateGraph states={process.states} transitions={process.transitions} />
        </div>
        <StateGraphLegend />
      </>
    );
  }
  const key = { display: "inline-flex", alignItems: "center" } as const;
  return (
    <>
      <div data-testid="diagram-notice" style={{ fontSize: 12, color: palette.ink2 }}>
        {diagramNotice(process)}
      </div>
      {process.levels.length > 0 && (
        <>
          <div style={{ overflowX: "auto", overflowY: "hidden", paddingBottom: 8 }}>
            <LevelOverview levels={process.levels} totalStates={process.total_states} />
          </div>
          <div style={{ display: "flex", flexWrap: "wrap", gap: "4px 14px", fontSize: 11, color: palette.ink2 }}>
            <span style={key}>圆面积 ∝ 该层状态数</span>
            <span style={key}>边粗细 ∝ 该层出边条数</span>
            <span style={{ ...key, color: palette.accent }}>玫红 = 该层含顶失效状态</span>
          </div>
        </>
      )}
    </>
  );
}

/** The view of a dynamic process trace: diagram part, state table and transition table. */
export function DynamicProcess({ process }: { process: DynamicTrace }) {
  const stateRows = process.states.map((s) => (
    <tr key={s.index} data-testid="process-state-row">
      <td style={{ ...td, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>{s.index}</td>
      <td style={td}>{s.failed_events.length > 0 ? <IdSet ids={s.failed_events} /> : "—"}</td>
      <td style={td}>
        <StateTag state={s} />
      </td>
    </tr>
  ));
  const transRows = process.transitions.map((t, i) => (
    <tr key={i} data-testid="process-trans-row">
      <td style={{ ...td, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>{`${t.from} → ${t.to}`}</td>
      <td style={td}>{t.event}</td>
      <td style={{ ...td, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}>{t.rate.toExponential(2)}</td>
    </tr>
  ));
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <DiagramPart process={process} />
      <Table caption={`状态（${process.total_states}）`} head={["#", "已失效事件", "标记"]} rows={stateRows} toggleId="expand-states" />
      <Table caption={`转移（${process.transitions.length}）`} head={["从→到", "触发事件", "速率"]} rows={transRows} toggleId="expand-trans" />
    </div>
  );
}

export function ProcessView() {
  const project = useActiveDoc((d) => d?.project ?? null);
  const process = useActiveDoc((d) => d?.analysis.process ?? null);
  const processKey = useActiveDoc((d) => d?.analysis.processKey ?? null);
  const processError = useActiveDoc((d) => d?.analysis.processError ?? null);
  const key = useMemo(() => (project ? analysisKey(project) : null), [project]);
  const note = (text: string, color: string) => <div style={{ color, fontSize: 12.5 }}>{text}</div>;
  if (processError && processError.length > 0) return note(processError.join("；"), palette.warn);
  if (!project || !process || processKey !== key) return note("计算中…", palette.ink3);
  if (process.kind === "not_available") return note(process.reason, palette.ink2);
  if (process.kind === "static") return note("静态树无 CTMC 状态过程", palette.ink2);
  return <DynamicProcess process={process} />;
}
