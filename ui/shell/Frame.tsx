// The application frame: the canvas of the active document with the event table below it and the
// properties panel beside it, the assistant's part of the canvas plugged in, and the page listening
// to the program.
import { useEffect } from "react";
import { canvasAssistant } from "../assistant/ghostLayer";
import { ActiveCanvas } from "../editor/CanvasEditor";
import { PropertiesPanel } from "../panels";
import { EventTable } from "../widgets";
import { listenToProgram } from "./inbox";

export function Frame() {
  useEffect(() => listenToProgram(), []);
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: 1, minHeight: 0, display: "flex" }}>
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
          <div style={{ flex: 1, minHeight: 0 }}>
            <ActiveCanvas assistant={canvasAssistant} />
          </div>
          <div data-testid="event-table" style={{ height: 220, flex: "none", display: "flex", flexDirection: "column", borderTop: "1px solid #D8DEE7" }}>
            <EventTable />
          </div>
        </div>
        <PropertiesPanel />
      </div>
    </main>
  );
}
