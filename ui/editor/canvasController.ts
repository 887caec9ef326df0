// What a canvas is given: the state it draws, the controller it reports through, and the proposal
// that the assistant lays over a document's canvas. Needs the project model and the analysis
// result type. The canvas holds no document data; these records are all it reads.
import type { ReactNode } from "react";
import type { AnalyzeResult } from "../analysis";
import type { NodeMap, NodePath, NodeSize, Project } from "../document";
import type { DisplayMode, LayoutInstance } from "../picture";

export interface FocusRequest {
  nodeId: string;
  seq: number;
  select: boolean;
  gentle: boolean;
}

export interface NodeFlash {
  /** Old id → new id. */
  map: Record<string, string>;
  key: number;
}

/** How a proposed candidate is drawn. */
export type CandidateState = "dropped" | "locked" | "passed" | "pending";

/** The proposal drawn on one document's canvas; the assistant makes it. */
export interface CanvasProposal {
  /** The node the proposal is about. */
  targetId: string;
  /** True while candidates are being thought of: the target's orbit is drawn. */
  thinking: boolean;
  /** The project as drawn: with the candidates as ghost children of the target once they are ready. */
  display(project: Project): Project;
  /** Ghost node id → how it is drawn; the ids in candidate order. Empty while thinking. */
  ghosts: ReadonlyMap<string, CandidateState>;
  /** What the proposal draws over the tree, from the drawn places. */
  layer(all: readonly LayoutInstance[], nodes: NodeMap, size: NodeSize): ReactNode;
}

/** The values a canvas draws. */
export interface CanvasState {
  docId: string;
  project: Project;
  selectedPath: NodePath | null;
  selectedPaths: readonly NodePath[];
  displayMode: DisplayMode;
  result: AnalyzeResult | null;
  showNodeProbs: boolean;
  nameInCircle: boolean;
  nodeFlash: NodeFlash | null;
  focusRequest: FocusRequest | null;
  aiCameraFree: boolean;
  /** The assistant is running for this document. */
  streaming: boolean;
  /** The assistant's proposal on this document, or null. */
  proposal: CanvasProposal | null;
}

/** What a canvas changes, and only through these. */
export interface CanvasController {
  selectPath(path: NodePath | null): void;
  clearNodeFlash(): void;
  setAiCameraFree(flag: boolean): void;
  requestFocusNode(nodeId: string, options: { select?: boolean; gentle?: boolean }): void;
}

/** The assistant's part of a canvas bound to the stores: two hooks, called on every drawing. */
export interface CanvasAssistant {
  useStreaming(docId: string): boolean;
  useProposal(docId: string): CanvasProposal | null;
}

/** A canvas without an assistant. */
export const NO_ASSISTANT: CanvasAssistant = {
  useStreaming: () => false,
  useProposal: () => null,
};
