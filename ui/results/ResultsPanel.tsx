// The bottom results panel under the canvas: tabs for the overview of the last analysis, the event
// table and, while the assistant's debug log is on, that log (its view comes from the frame, which
// may know the assistant). Resizable between 110 and 640 px, collapsible to its tab row. While the
// event table is not shown, its rows are made ahead for the tab's next click.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { ArrowRight } from "lucide-react";
import { palette } from "../picture";
import { setViewMode, useActiveDoc } from "../store";
import { EventRowsAhead, EventTable, startWindowDrag } from "../widgets";
import { isDynamicLayout } from "./resultTexts";
import { ResultOverview } from "./ResultOverview";
import { Skeleton } from "./Skeleton";
import { selectableStyle } from "./tableStyles";

export type ResultsTab = "overview" | "events" | "aidebug";

export const PANEL_MIN = 110;
export const PANEL_MAX = 640;
export const PANEL_INITIAL = 190;
export const NOT_COMPUTED = "点击『计算』运行分析";

export const clampPanelHeight = (h: number) => Math.min(PANEL_MAX, Math.max(PANEL_MIN, h));

/** The panel's tabs while the debug log is on or off. */
export function resultsTabs(debugEnabled: boolean): { id: ResultsTab; text: string }[] {
  const tabs: { id: ResultsTab; text: string }[] = [
    { id: "overview", text: "概览" },
    { id: "events", text: "事件清单" },
  ];
  if (debugEnabled) tabs.push({ id: "aidebug", text: "AI 调试" });
  return tabs;
}

export interface ResultsPanelProps {
  /** The assistant's debug log is switched on. */
  debugEnabled?: boolean;
  /** The debug log's view, shown in its tab. */
  debugView?: ReactNode;
}

function OverviewBody() {
  const project = useActiveDoc((d) => d?.project);
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const computing = useActiveDoc((d) => d?.analysis.computing ?? false);
  const errors = useActiveDoc((d) => d?.analysis.computeError ?? null);
  if (!project) return null;
  if (errors) {
    return (
      <div data-testid="compute-error" style={{ border: `1px solid ${palette.warn}`, background: palette.warnSoft, color: "#7A5A12", borderRadius: 8, padding: "8px 10px" }}>
        {errors.map((t, i) => (
          <div key={i}>{t}</div>
        ))}
      </div>
    );
  }
  if (computing && !result) {
    return (
      <div data-testid="result-skeleton" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <Skeleton width={90} height={10} />
        <Skeleton width={140} height={22} />
        <Skeleton width={220} height={12} />
        <Skeleton width={180} height={12} />
      </div>
    );
  }
  if (!result) return <div style={{ color: palette.ink3 }}>{NOT_COMPUTED}</div>;
  return (
    <div style={{ opacity: computing ? 0.5 : 1, transition: "opacity 0.15s" }}>
      <button
        type="button"
        data-testid="goto-analysis"
        title="切换到分析视图查看完整报告"
        onClick={() => setViewMode("analysis")}
        style={{ float: "right", border: "none", background: "none", padding: 0, color: palette.accent, cursor: "pointer", display: "inline-flex", alignItems: "center", gap: 3, fontSize: 12 }}
      >
        查看完整分析 <ArrowRight size={13} />
      </button>
      <ResultOverview result={result} dynamic={isDynamicLayout(project, result)} />
    </div>
  );
}

export function ResultsPanel({ debugEnabled = false, debugView = null }: ResultsPanelProps) {
  const [tab, setTab] = useState<ResultsTab>("overview");
  const [height, setHeight] = useState(PANEL_INITIAL);
  const [collapsed, setCollapsed] = useState(false);
  const [dragging, setDragging] = useState(false);
  const wasEnabled = useRef(debugEnabled);

  useEffect(() => {
    if (debugEnabled && !wasEnabled.current) {
      setTab("aidebug");
      setCollapsed(false);
    }
    wasEnabled.current = debugEnabled;
  }, [debugEnabled]);

  const tabs = resultsTabs(debugEnabled);
  const current: ResultsTab = tabs.some((t) => t.id === tab) ? tab : "overview";

  const onResizeStart = (e: ReactMouseEvent) => {
    e.preventDefault();
    const startY = e.clientY;
    const startHeight = height;
    setDragging(true);
    startWindowDrag(
      (ev) => setHeight(clampPanelHeight(startHeight + (startY - ev.clientY))),
      () => setDragging(false),
    );
  };

  return (
    <div
      data-testid="results-panel"
      style={{
        position: "relative",
        height: collapsed ? undefined : height,
        flex: "none",
        display: "flex",
        flexDirection: "column",
        borderTop: `1px solid ${palette.line}`,
        background: palette.panel,
        fontSize: 12.5,
        minHeight: 0,
      }}
    >
      {!collapsed && (
        <div
          data-testid="results-resize-handle"
          title="拖动调整高度"
          onMouseDown={onResizeStart}
          style={{ position: "absolute", left: 0, right: 0, top: -4, height: 7, cursor: "ns-resize", zIndex: 5, background: dragging ? palette.accent : "transparent", opacity: dragging ? 0.5 : 1 }}
        />
      )}
      <div role="tablist" style={{ display: "flex", alignItems: "center", gap: 2, padding: "3px 8px", flex: "none" }}>
        {tabs.map((t) => {
          const on = t.id === current;
          return (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={on}
              data-testid={`results-tab-${t.id}`}
              onClick={() => {
                setTab(t.id);
                setCollapsed(false);
              }}
              style={{ ...selectableStyle(on), height: 26, padding: "0 10px" }}
            >
              {t.text}
            </button>
          );
        })}
        <span style={{ flex: 1 }} />
        <button
          type="button"
          data-testid="results-collapse"
          title={collapsed ? "展开" : "收起"}
          aria-label={collapsed ? "展开" : "收起"}
          onClick={() => setCollapsed((c) => !c)}
          style={{ border: "none", background: "none", cursor: "pointer", color: palette.ink3, fontSize: 11, height: 26, padding: "0 6px" }}
        >
          {collapsed ? "▲" : "▼"}
        </button>
      </div>
      {(current !== "events" || collapsed) && <EventRowsAhead />}
      {!collapsed && (
        <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
          {current === "overview" && (
            <div data-testid="results-overview" style={{ flex: 1, minHeight: 0, overflow: "auto", padding: 12 }}>
              <OverviewBody />
            </div>
          )}
          {current === "events" && (
            <div data-testid="event-table" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: "#fff" }}>
              <EventTable />
            </div>
          )}
          {current === "aidebug" && <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>{debugView}</div>}
        </div>
      )}
    </div>
  );
}
