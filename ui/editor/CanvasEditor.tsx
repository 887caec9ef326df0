// The canvas editor of the active document: `CanvasView` bound to the document store, the interface
// store and, through the plug it is given, the assistant's state. Needs those stores. The frame
// mounts one per tab (keyed by the tab id), so camera, hover and gestures start afresh after a tab
// switch. Reads the stores through narrow selectors and changes them only through their actions.
import type { NodePath } from "../document";
import { selectPath, useActiveDoc, useDocumentStore, useUiStore } from "../store";
import { NO_ASSISTANT, type CanvasAssistant, type CanvasController } from "./canvasController";
import { CanvasView } from "./CanvasView";
import { LinkPickerHost } from "./LinkPickerHost";

const NO_PATHS: readonly NodePath[] = [];

/** The canvas's controller: the document store's and the interface store's actions. */
export const storeController: CanvasController = {
  selectPath,
  clearNodeFlash: () => useUiStore.getState().clearNodeFlash(),
  setAiCameraFree: (flag) => useUiStore.getState().setAiCameraFree(flag),
  requestFocusNode: (nodeId, options) => useUiStore.getState().requestFocusNode(nodeId, options),
};

export function CanvasEditor({ assistant = NO_ASSISTANT }: { assistant?: CanvasAssistant }) {
  const docId = useDocumentStore((s) => s.activeId);
  const project = useActiveDoc((d) => d?.project);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? NO_PATHS);
  const displayMode = useActiveDoc((d) => d?.displayMode ?? "full");
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const nodeFlash = useUiStore((s) => s.nodeFlash);
  const focusRequest = useUiStore((s) => s.focusRequest);
  const aiCameraFree = useUiStore((s) => s.aiCameraFree);
  const streaming = assistant.useStreaming(docId);
  const proposal = assistant.useProposal(docId);
  if (!project) return null;
  const state = { docId, project, selectedPath, selectedPaths, displayMode, result, showNodeProbs, nameInCircle, nodeFlash, focusRequest, aiCameraFree, streaming, proposal };
  return (
    <>
      <CanvasView state={state} controller={storeController} />
      <LinkPickerHost />
    </>
  );
}

/** The canvas of the active tab, created anew whenever the active tab changes. */
export function ActiveCanvas({ assistant }: { assistant?: CanvasAssistant }) {
  const activeId = useDocumentStore((s) => s.activeId);
  return activeId === "" ? null : <CanvasEditor key={activeId} assistant={assistant} />;
}
