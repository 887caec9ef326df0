// The assistant's part of a document's canvas: the proposal session drawn as ghost candidates under
// their target, each numbered, with the chips that keep or drop the candidate under the pointer,
// the bar under the candidates, the comet while the model thinks, and whether a turn of the
// document runs. Needs the proposal and conversation stores, ./ghosts, ./proposal and the canvas's
// plug-in types.
import { acceptProposal, cancel, drop, lock, refillProposal, restore, startProposal, unlock } from "./proposalActions";
import { requestAiExpansion } from "./expansion";
import { useCandidateKeys } from "./candidateKeys";
import { useMemo, useState, type PointerEvent, type ReactNode } from "react";
import { lookupNode, pathKey, type NodeMap, type NodeSize } from "../document";
import type { CanvasAssistant, CanvasProposal } from "../editor/canvasController";
import { CANVAS_ID_FONT } from "../editor/canvasStyles";
import { leafRadiusOf, palette, type LayoutInstance } from "../picture";
import { useConversationStore } from "./conversationStore";
import { candidateIdOfGhost, ghostId, withGhostChildren } from "./ghosts";
import { ProposalBar } from "./proposal/ProposalBar";
import { ThinkingComet } from "./proposal/ThinkingComet";
import { candidatesToAdopt, candidateState, isPicking, useProposalStore, type CandidateState, type ProposalSession } from "./proposalStore";

const NO_GHOSTS: ReadonlyMap<string, CandidateState> = new Map<string, CandidateState>();

interface Chip {
  sign: string;
  title: string;
  testId: string;
  dx: number;
  run: (candidateId: string) => void;
}

/** The chips of a candidate in its state: ↺ takes a drop or a lock back, else ✓ keeps and ✕ drops. */
function chipsOf(state: CandidateState): Chip[] {
  if (state === "dropped") return [{ sign: "↺", title: "恢复这条", testId: "ghost-restore-", dx: 0, run: restore }];
  if (state === "locked") return [{ sign: "↺", title: "退回候选", testId: "ghost-unlock-", dx: 0, run: unlock }];
  return [
    { sign: "✓", title: "就要这条", testId: "ghost-lock-", dx: -12, run: lock },
    { sign: "✕", title: "不要这条", testId: "ghost-drop-", dx: 12, run: drop },
  ];
}

const keepFromCanvas = (e: PointerEvent) => e.stopPropagation();

interface GhostLayerProps {
  ghosts: ReadonlyMap<string, CandidateState>;
  all: readonly LayoutInstance[];
  nodes: NodeMap;
  size: NodeSize;
  /** The drawn node under the pointer. */
  hoveredId: string | null;
}

/** The numbers beside the ghost candidates, in candidate order, and the chips of the hovered one. */
function GhostLayer({ ghosts, all, nodes, size, hoveredId }: GhostLayerProps): ReactNode {
  // The strip under a candidate and its chips keep the chips shown once the pointer leaves the node.
  const [bridged, setBridged] = useState<string | null>(null);
  const numbers: ReactNode[] = [];
  const bridges: ReactNode[] = [];
  const chips: ReactNode[] = [];
  let i = 0;
  for (const [gid, state] of ghosts) {
    i++;
    const cid = candidateIdOfGhost(gid);
    for (const inst of all) {
      if (inst.nodeId !== gid) continue;
      const r = leafRadiusOf(lookupNode(nodes, gid), size);
      const key = gid + ":" + pathKey(inst.path);
      numbers.push(
        <text key={key} x={inst.x - r - 6} y={inst.y - r + 2} textAnchor="end" fontSize={10} fontWeight={600} fontFamily={CANVAS_ID_FONT} fill={palette.ink3} opacity={state === "dropped" ? 0.4 : 0.85}>
          {i}
        </text>,
      );
      const enter = () => setBridged(gid);
      const leave = () => setBridged((b) => (b === gid ? null : b));
      bridges.push(
        <rect key={key} data-testid={"ghost-bridge-" + cid} x={inst.x - 30} y={inst.y + r} width={60} height={30} fill="transparent" onPointerEnter={enter} onPointerLeave={leave} />,
      );
      if (hoveredId !== gid && bridged !== gid) continue;
      for (const chip of chipsOf(state)) {
        chips.push(
          <g
            key={key + chip.testId}
            className="tovra-ghost-chip"
            data-testid={chip.testId + cid}
            style={{ cursor: "pointer" }}
            onPointerEnter={enter}
            onPointerLeave={leave}
            onPointerDown={keepFromCanvas}
            onClick={(e) => {
              e.stopPropagation();
              chip.run(cid);
            }}
          >
            <title>{chip.title}</title>
            <circle cx={inst.x + chip.dx} cy={inst.y + r + 16} r={9} fill="#FFFFFF" stroke="#C9D0DA" strokeWidth={1.3} />
            <text x={inst.x + chip.dx} y={inst.y + r + 16} textAnchor="middle" dominantBaseline="central" fontSize={10.5} fill={palette.ink2}>
              {chip.sign}
            </text>
          </g>,
        );
      }
    }
  }
  return (
    <g data-testid="ghost-layer">
      {numbers}
      {bridges}
      {chips}
    </g>
  );
}

/** The bar of a ready session at a screen point, wired to the session's actions. */
function sessionBar(session: ProposalSession, at: { x: number; y: number }): ReactNode {
  const dropped = new Set(session.dropped);
  const locked = new Set(session.locked);
  const kept = session.candidates.filter((c) => !dropped.has(c.id));
  return (
    <ProposalBar
      x={at.x}
      y={at.y}
      kept={kept.length}
      toAdopt={candidatesToAdopt(session).length}
      swappable={session.candidates.filter((c) => !locked.has(c.id)).length}
      picking={isPicking(session)}
      rename={session.rename}
      onAccept={() => acceptProposal(session.docId, session)}
      onRefill={() => void refillProposal()}
      onDropAll={() => kept.forEach((c) => drop(c.id))}
      onCancel={cancel}
    />
  );
}

const comet = (orbit: string) => <ThinkingComet orbit={orbit} color={palette.accent} />;

/** The session as its document's canvas draws it: ghosts once it is ready, the orbit while thinking. */
export function canvasProposal(session: ProposalSession): CanvasProposal | null {
  if (session.status === "thinking") {
    return { targetId: session.targetId, thinking: true, display: (p) => p, ghosts: NO_GHOSTS, layer: () => null, comet, bar: () => null };
  }
  if (session.status !== "ready") return null;
  const ghosts = new Map<string, CandidateState>();
  for (const c of session.candidates) ghosts.set(ghostId(c.id), candidateState(session, c.id));
  return {
    targetId: session.targetId,
    thinking: false,
    display: (p) => withGhostChildren(p, session.targetId, session.candidates, session.gate),
    ghosts,
    layer: (all, nodes, size, hoveredId) => <GhostLayer ghosts={ghosts} all={all} nodes={nodes} size={size} hoveredId={hoveredId} />,
    comet,
    bar: (at) => sessionBar(session, at),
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
  requestAiExpansion,
  startProposal,
  useCandidateKeys,
};
