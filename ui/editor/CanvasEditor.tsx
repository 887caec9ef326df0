// The canvas editor of the active document: `CanvasView` bound to the document store, the interface
// store and the assistant's conversation and proposal state. Needs those stores. Takes no
// arguments; the frame mounts one per tab (keyed by the tab id), so camera, hover and gestures start
// afresh after a tab switch. Reads the stores through narrow selectors and changes them only
// through their actions.
import type { NodePath } from "../document";
import { useConversationStore } from "../assistant/conversationStore";
import { useProposalStore } from "../assistant/proposalStore";
import { selectPath, useActiveDoc, useDocumentStore } from "../store";
import { CanvasView } from "./CanvasView";
import { useUiStore } from "../store/uiStore";

const NO_PATHS: readonly NodePath[] = [];

const clearNodeFlash = () => useUiStore.getState().clearNodeFlash();
const setAiCameraFree = (flag: boolean) => useUiStore.getState().setAiCameraFree(flag);
const requestFocusNode = (nodeId: string, options: { select?: boolean; gentle?: boolean }) =>
  useUiStore.getState().requestFocusNode(nodeId, options);

export function CanvasEditor() {
  const docId = useDocumentStore((s) => s.activeId);
  const project = useActiveDoc((d) => d?.project);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? NO_PATHS);
  const displayMode = useActiveDoc((d) => d?.displayMode ?? "full");
  const result = useActiveDoc((d) => d?.result ?? null);
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const nodeFlash = useUiStore((s) => s.nodeFlash);
  const focusRequest = useUiStore((s) => s.focusRequest);
  const aiCameraFree = useUiStore((s) => s.aiCameraFree);
  const streaming = useConversationStore((s) => Object.hasOwn(s.streaming, docId) && s.streaming[docId] === true);
  const proposal = useProposalStore((s) => s.session);
  if (!project) return null;
  return (
    <CanvasView
      docId={docId}
      project={project}
      selectedPath={selectedPath}
      selectedPaths={selectedPaths}
      displayMode={displayMode}
      result={result}
      showNodeProbs={showNodeProbs}
      nameInCircle={nameInCircle}
      nodeFlash={nodeFlash}
      focusRequest={focusRequest}
      aiCameraFree={aiCameraFree}
      streaming={streaming}
      proposal={proposal}
      selectPath={selectPath}
      clearNodeFlash={clearNodeFlash}
      setAiCameraFree={setAiCameraFree}
      requestFocusNode={requestFocusNode}
    />
  );
}

/** The canvas of the active tab, created anew whenever the active tab changes. */
export function ActiveCanvas() {
  const activeId = useDocumentStore((s) => s.activeId);
  return activeId === "" ? null : <CanvasEditor key={activeId} />;
}
