// The props of a canvas under test or benchmark: a document "doc1" with nothing selected, no
// result, no flash, no focus request and no assistant, and a controller that does nothing (adds
// nothing) unless given functions. Only tests and the benchmark page import it.
import type { Project } from "../document";
import type { CanvasController, CanvasState } from "./canvasController";
import type { CanvasViewProps } from "./CanvasView";

export type CanvasTestProps = Partial<CanvasState & CanvasController>;

const nothing = () => {};
const none = () => null;

const IDLE_CONTROLLER: CanvasController = {
  selectPath: nothing,
  toggleSelect: nothing,
  selectMany: nothing,
  addChild: none,
  addSibling: none,
  addGateChild: none,
  deleteMany: nothing,
  openLinkPicker: nothing,
  toggleBreak: nothing,
  deleteNode: nothing,
  createFloatingFDEP: nothing,
  createEmptyFloatingFDEP: nothing,
  addTriggerEvent: nothing,
  addTriggerGate: nothing,
  link: nothing,
  moveAt: nothing,
  requestAiExpansion: nothing,
  startProposal: nothing,
  setFreePositions: nothing,
  previewNodeSize: nothing,
  setNodeWidth: nothing,
  setNodeRadius: nothing,
  moveBreak: nothing,
  moveFloatingFDEP: nothing,
  lastKind: () => "intermediate",
  clearNodeFlash: nothing,
  setAiCameraFree: nothing,
  requestFocusNode: nothing,
};

export function canvasProps(project: Project, extra: CanvasTestProps = {}): CanvasViewProps {
  const controller: Record<string, unknown> = { ...IDLE_CONTROLLER };
  const state: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(extra)) (Object.hasOwn(IDLE_CONTROLLER, k) ? controller : state)[k] = v;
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
    controller: controller as unknown as CanvasController,
  };
}
