// The window while a tab is open: the tab bar, the update banner, the main toolbar, the assistant
// side with its resize handle, the canvas area beside the properties aside, the results panel, the
// analysis view over that column in "analysis" mode, the status bar and the compute card. Parts
// whose views come later are mounted as named, empty slots (`data-slot`).
import { useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { canvasAssistant } from "../assistant/ghostLayer";
import { AiPanel, AiRail } from "../assistant/panel";
import { ActiveCanvas } from "../editor/CanvasEditor";
import { PropertiesPanel } from "../panels";
import { useAiDebugLog } from "../assistant/debugLog";
import { AnalysisPanel, ResultsPanel } from "../results";
import { useDocumentStore, useUiStore } from "../store";
import { startWindowDrag } from "../widgets";
import { ComputeResultCard } from "./ComputeResultCard";
import { MainToolbar } from "./MainToolbar";
import { StatusBar } from "./StatusBar";
import { TabBar } from "./TabBar";
import { UpdateBanner } from "../update";

const FONT = '-apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';

function AssistantSide() {
  const collapsed = useUiStore((s) => s.aiCollapsed);
  const width = useUiStore((s) => s.aiWidth);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ x: number; width: number } | null>(null);

  if (collapsed) return <AiRail />;

  const onMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    drag.current = { x: e.clientX, width: useUiStore.getState().aiWidth };
    setDragging(true);
    startWindowDrag(
      (ev) => {
        if (drag.current) useUiStore.getState().setAiWidth(drag.current.width + ev.clientX - drag.current.x);
      },
      () => {
        drag.current = null;
        setDragging(false);
      },
    );
  };

  return (
    <aside
      data-testid="ai-aside"
      style={{
        position: "relative",
        width,
        flex: "none",
        borderRight: "1px solid #D8DEE7",
        transition: dragging ? "none" : "width 0.16s ease",
        display: "flex",
        flexDirection: "column",
        minHeight: 0,
      }}
    >
      <div style={{ flex: 1, minHeight: 0 }}>
        <AiPanel />
      </div>
      <div
        data-testid="ai-resize-handle"
        title="拖动调整宽度"
        onMouseDown={onMouseDown}
        style={{
          position: "absolute",
          top: 0,
          bottom: 0,
          right: -4,
          width: 7,
          cursor: "col-resize",
          zIndex: 5,
          background: dragging ? "rgba(194,51,139,.5)" : "transparent",
        }}
      />
    </aside>
  );
}

export function MainLayout() {
  const analysisMode = useDocumentStore((s) => Object.hasOwn(s.docs, s.activeId) && s.docs[s.activeId].viewMode === "analysis");
  const debugLog = useAiDebugLog((s) => s.enabled);
  return (
    <div data-testid="main-layout" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: FONT, color: "#16202E" }}>
      <TabBar />
      <UpdateBanner />
      <MainToolbar />
      <div style={{ flex: 1, minHeight: 0, display: "flex" }}>
        <AssistantSide />
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", position: "relative" }}>
          <div style={{ flex: 1, minHeight: 0, display: "flex" }}>
            <div data-canvas-area="" style={{ flex: 1, minWidth: 0, position: "relative" }}>
              <ActiveCanvas assistant={canvasAssistant} />
            </div>
            <PropertiesPanel />
          </div>
          <div data-slot="results-panel" style={{ flex: "none", display: "flex", flexDirection: "column" }}>
            <ResultsPanel debugEnabled={debugLog} debugView={null /* the assistant's debug log view */} />
          </div>
          {analysisMode && (
            <div data-slot="analysis-view" style={{ position: "absolute", inset: 0, background: "#fff", zIndex: 10 }}>
              <AnalysisPanel />
            </div>
          )}
        </div>
      </div>
      <StatusBar />
      <ComputeResultCard />
    </div>
  );
}
