// What a canvas is given: the state it draws, the controller it reports through, and the proposal
// that the assistant lays over a document's canvas. Needs the project model and the analysis
// result type. The canvas holds no document data; these records are all it reads.
import type { ReactNode } from "react";
import type { AnalyzeResult } from "../analysis";
import type { AddableKind, GateSpec, NodeMap, NodePath, NodeSize, Point, Project } from "../document";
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
  /**
   * What the proposal draws over the tree, from the drawn places: the candidates' numbers and,
   * for the candidate under the pointer (`hoveredId`, a drawn node id), its chips.
   */
  layer(all: readonly LayoutInstance[], nodes: NodeMap, size: NodeSize, hoveredId: string | null): ReactNode;
  /** The moving comet along the target's outline (absolute path), while thinking. */
  comet(orbit: string): ReactNode;
  /** The proposal bar with its top centre at the point, in the canvas's screen coordinates. */
  bar(at: { x: number; y: number }): ReactNode;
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
  toggleSelect(path: NodePath): void;
  selectMany(paths: NodePath[]): void;
  /** Adds a child of the kind; the new id, or null when refused. */
  addChild(parentId: string, kind: AddableKind): string | null;
  /** Adds a node like the last of the path right after it; the new id, or null when refused. */
  addSibling(path: NodePath): string | null;
  deleteMany(ids: readonly string[]): void;
  addGateChild(parentId: string, gate: GateSpec): string | null;
  openLinkPicker(gateId: string, mode: "dependent" | "trigger"): void;
  toggleBreak(nodeId: string): void;
  deleteNode(nodeId: string): void;
  createFloatingFDEP(dependentId: string): void;
  createEmptyFloatingFDEP(x: number, y: number): void;
  addTriggerEvent(fdepId: string): void;
  addTriggerGate(fdepId: string): void;
  link(gateId: string, nodeId: string): void;
  moveAt(path: NodePath, toGateId: string): void;
  /** Asks the assistant to expand the node one level ("direct") or in full. */
  requestAiExpansion(nodeId: string, label: string, mode: "direct" | "full"): void;
  /** Asks the assistant for candidate causes of the node (the long press). */
  startProposal(docId: string, nodeId: string): void;
  /** Shows a node's size without an undo step (null: its own field removed). */
  previewNodeSize(nodeId: string, which: "width" | "radius", value: number | null): void;
  setNodeWidth(nodeId: string, width: number | null): void;
  setNodeRadius(nodeId: string, radius: number | null): void;
  moveBreak(nodeId: string, x: number, y: number): void;
  moveFloatingFDEP(gateId: string, x: number, y: number): void;
  /** Stores free-layout places (instance key → centre); one undo step that keeps the result. */
  setFreePositions(positions: Record<string, Point>): void;
  /** The kind Enter adds: the kind added last. */
  lastKind(): AddableKind;
  clearNodeFlash(): void;
  setAiCameraFree(flag: boolean): void;
  requestFocusNode(nodeId: string, options: { select?: boolean; gentle?: boolean }): void;
}

/** The assistant's part of a canvas bound to the stores: two hooks, called on every drawing. */
export interface CanvasAssistant {
  useStreaming(docId: string): boolean;
  useProposal(docId: string): CanvasProposal | null;
  requestAiExpansion(nodeId: string, label: string, mode: "direct" | "full"): void;
  startProposal(docId: string, nodeId: string): void;
  /** Installs the keys of a ready proposal for the document's canvas. */
  useCandidateKeys(docId: string): void;
}

/** A canvas without an assistant. */
export const NO_ASSISTANT: CanvasAssistant = {
  useStreaming: () => false,
  useProposal: () => null,
  requestAiExpansion: () => {},
  startProposal: () => {},
  useCandidateKeys: () => {},
};
