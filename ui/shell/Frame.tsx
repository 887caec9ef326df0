// The application frame: the canvas of the active document filling the window, with the
// assistant's part of the canvas plugged in, and the page listening to the program.
import { useEffect } from "react";
import { canvasAssistant } from "../assistant/ghostLayer";
import { ActiveCanvas } from "../editor/CanvasEditor";
import { listenToProgram } from "./inbox";

export function Frame() {
  useEffect(() => listenToProgram(), []);
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: 1, minHeight: 0 }}>
        <ActiveCanvas assistant={canvasAssistant} />
      </div>
    </main>
  );
}
