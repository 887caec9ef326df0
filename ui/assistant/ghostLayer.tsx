// The assistant's part of a document's canvas: the proposal session drawn as ghost candidates under
// their target, each numbered, and whether a turn of the document runs. Needs the proposal and
// conversation stores, ./ghosts and the canvas's plug-in types.
import { useMemo, type ReactNode } from "react";
import { lookupNode, pathKey, type NodeMap, type NodeSize } from "../document";
import type { CanvasAssistant, CanvasProposal } from "../editor/canvasController";
import { CANVAS_ID_FONT } from "../editor/canvasStyles";
import { leafRadiusOf, palette, type LayoutInstance } from "../picture";
import { useConversationStore } from "./conversationStore";
import { ghostId, withGhostChildren } from "./ghosts";
import { candidateState, useProposalStore, type CandidateState, type ProposalSession } from "./proposalStore";

const NO_GHOSTS: ReadonlyMap<string, CandidateState> = new Map<string, CandidateState>();

/** The numbers beside the ghost candidates, in candidate order. */
function ghostNumbers(ghosts: ReadonlyMap<string, CandidateState>, all: readonly LayoutInstance[], nodes: NodeMap, size: NodeSize): ReactNode {
  const numbers: ReactNode[] = [];
  let i = 0;
  for (const [gid, state] of ghosts) {
    i++;
    for (const inst of all) {
      if (inst.nodeId !== gid) continue;
      const r = leafRadiusOf(lookupNode(nodes, gid), size);
      numbers.push(
        <text
          key={gid + ":" + pathKey(inst.path)}
          x={inst.x - r - 6}
          y={inst.y - r + 2}
          textAnchor="end"
          fontSize={10}
          fontWeight={600}
          fontFamily={CANVAS_ID_FONT}
          fill={palette.ink3}
          opacity={state === "dropped" ? 0.4 : 0.85}
        >
          {i}
        </text>,
      );
    }
  }
  return <g data-testid="ghost-layer">{numbers}</g>;
}

/** The session as its document's canvas draws it: ghosts once it is ready, the orbit while thinking. */
export function canvasProposal(session: ProposalSession): CanvasProposal | null {
  if (session.status === "thinking") {
    return { targetId: session.targetId, thinking: true, display: (p) => p, ghosts: NO_GHOSTS, layer: () => null };
  }
  if (session.status !== "ready") return null;
  const ghosts = new Map<string, CandidateState>();
  for (const c of session.candidates) ghosts.set(ghostId(c.id), candidateState(session, c.id));
  return {
    targetId: session.targetId,
    thinking: false,
    display: (p) => withGhostChildren(p, session.targetId, session.candidates, session.gate),
    ghosts,
    layer: (all, nodes, size) => ghostNumbers(ghosts, all, nodes, size),
  };
}

/** The proposal on the document's canvas, or null when the program's session is of another document. */
export function useCanvasProposal(docId: string): CanvasProposal | null {
  const session = useProposalStore((s) => s.session);
  return useMemo(() => (session && session.docId === docId ? canvasProposal(session) : null), [session, docId]);
}

/** The assistant's hooks for a canvas bound to the stores. */
export const canvasAssistant: CanvasAssistant = {
  useStreaming: (docId) => useConversationStore((s) => Object.hasOwn(s.streaming, docId) && s.streaming[docId] === true),
  useProposal: useCanvasProposal,
};
