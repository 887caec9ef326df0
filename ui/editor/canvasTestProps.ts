// The props of a canvas under test: a document "doc1" with nothing selected, no result, no flash,
// no focus request and no assistant, and mock functions as its controller. Only tests import it.
import { vi } from "vitest";
import type { Project } from "../document";
import type { CanvasController, CanvasState } from "./canvasController";
import type { CanvasViewProps } from "./CanvasView";

export type CanvasTestProps = Partial<CanvasState & CanvasController>;

export function canvasProps(project: Project, extra: CanvasTestProps = {}): CanvasViewProps {
  const { selectPath, clearNodeFlash, setAiCameraFree, requestFocusNode, ...state } = extra;
  return {
    state: {
      docId: "doc1",
      project,
      selectedPath: null,
      selectedPaths: [],
      displayMode: "full",
      result: null,
      showNodeProbs: false,
      nameInCircle: false,
      nodeFlash: null,
      focusRequest: null,
      aiCameraFree: false,
      streaming: false,
      proposal: null,
      ...state,
    },
    controller: {
      selectPath: selectPath ?? vi.fn(),
      clearNodeFlash: clearNodeFlash ?? vi.fn(),
      setAiCameraFree: setAiCameraFree ?? vi.fn(),
      requestFocusNode: requestFocusNode ?? vi.fn(),
    },
  };
}
