// The one candidate-proposal session of the program, its derived tests and its cancelling. Needs
// zustand and the canvas's candidate states. The canvas draws it through ./ghostLayer.
import { create } from "zustand";
import type { CandidateState } from "../editor/canvasController";

export type { CandidateState };

export interface ProposalCandidate {
  /** "g" followed by a counter that runs for the program's whole life. */
  id: string;
  label: string;
  rationale?: string;
  /** The batch that brought it. */
  batch: number;
}

export type ProposalStatus = "thinking" | "ready" | "error";

export interface ProposalSession {
  docId: string;
  targetId: string;
  status: ProposalStatus;
  batch: number;
  candidates: ProposalCandidate[];
  dropped: string[];
  locked: string[];
  gate?: "and" | "or";
  rename?: string;
  error?: string;
}

export interface ProposalState {
  session: ProposalSession | null;
}

export const useProposalStore = create<ProposalState>()(() => ({ session: null }));

/** Some candidate of the current batch is locked. */
export function isPicking(session: ProposalSession | null | undefined): boolean {
  if (!session) return false;
  const locked = new Set(session.locked);
  return session.candidates.some((c) => c.batch === session.batch && locked.has(c.id));
}

/** The candidates that an accept adopts: not dropped and, while picking, locked. */
export function candidatesToAdopt(session: ProposalSession | null | undefined): ProposalCandidate[] {
  if (!session) return [];
  const dropped = new Set(session.dropped);
  const locked = new Set(session.locked);
  const picking = isPicking(session);
  return session.candidates.filter((c) => !dropped.has(c.id) && (!picking || locked.has(c.id)));
}

/** A session exists and is thinking or ready. */
export function isProposalActive(session: ProposalSession | null | undefined): boolean {
  return !!session && (session.status === "thinking" || session.status === "ready");
}

/** How a candidate is drawn. */
export function candidateState(session: ProposalSession, candidateId: string): CandidateState {
  if (session.dropped.includes(candidateId)) return "dropped";
  if (session.locked.includes(candidateId)) return "locked";
  return isPicking(session) ? "passed" : "pending";
}

/** Removes the session. */
export function cancelProposal(): void {
  useProposalStore.setState({ session: null });
}
