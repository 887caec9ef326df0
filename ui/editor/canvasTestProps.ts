// The props of a canvas under test or benchmark: a document "doc1" with nothing selected, no
// result, no flash, no focus request and no assistant, and a controller that does nothing unless
// given functions. Only tests and the benchmark page import it.
import type { Project } from "../document";
import type { CanvasController, CanvasState } from "./canvasController";
import type { CanvasViewProps } from "./CanvasView";

export type CanvasTestProps = Partial<CanvasState & CanvasController>;

const nothing = () => {};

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
      selectPath: selectPath ?? nothing,
      clearNodeFlash: clearNodeFlash ?? nothing,
      setAiCameraFree: setAiCameraFree ?? nothing,
      requestFocusNode: requestFocusNode ?? nothing,
    },
  };
}
