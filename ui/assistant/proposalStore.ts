// The one candidate-proposal session of the program, its derived tests and the changes the model's
// answers make to it (begin, ready, fail, refill) beside its cancelling. Needs zustand and the
// canvas's candidate states. The canvas draws it through ./ghostLayer.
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

/** A candidate as the model proposes it, before it gets an id. */
export interface ProposedCandidate {
  label: string;
  rationale?: string;
}

// Candidate ids run for the program's whole life, so a ghost id never names two candidates.
let candidateCounter = 0;

function withIds(candidates: readonly ProposedCandidate[], batch: number): ProposalCandidate[] {
  return candidates.map((c) => {
    candidateCounter += 1;
    const out: ProposalCandidate = { id: "g" + candidateCounter, label: c.label, batch };
    if (c.rationale !== undefined) out.rationale = c.rationale;
    return out;
  });
}

function withProposal(s: ProposalSession, gate: "and" | "or" | undefined, rename: string | undefined): ProposalSession {
  const next = { ...s };
  if (gate !== undefined) next.gate = gate;
  if (rename !== undefined) next.rename = rename;
  return next;
}

/** Starts a thinking session for the node, unless an active one for it exists; replaces any other. */
export function begin(docId: string, targetId: string): void {
  const s = useProposalStore.getState().session;
  if (s && isProposalActive(s) && s.docId === docId && s.targetId === targetId) return;
  useProposalStore.setState({ session: { docId, targetId, status: "thinking", batch: 0, candidates: [], dropped: [], locked: [] } });
}

/** Shows a new batch: the earlier candidates and the user's choices on them are replaced. */
export function ready(candidates: readonly ProposedCandidate[], gate?: "and" | "or", rename?: string): void {
  const s = useProposalStore.getState().session;
  if (!s) return;
  const batch = s.batch + 1;
  const next = withProposal({ ...s, status: "ready", batch, candidates: withIds(candidates, batch), dropped: [], locked: [] }, gate, rename);
  delete next.error;
  useProposalStore.setState({ session: next });
}

/** The session failed: no candidates, the failure text kept. */
export function fail(text: string): void {
  const s = useProposalStore.getState().session;
  if (!s) return;
  useProposalStore.setState({ session: { ...s, status: "error", candidates: [], error: text } });
}

/** A further batch: the locked candidates stay, the new ones follow them; nothing with no candidates. */
export function refill(candidates: readonly ProposedCandidate[], gate?: "and" | "or", rename?: string): void {
  const s = useProposalStore.getState().session;
  if (!s || candidates.length === 0) return;
  const locked = new Set(s.locked);
  const kept = s.candidates.filter((c) => locked.has(c.id));
  const batch = s.batch + 1;
  const next = withProposal(
    { ...s, status: "ready", batch, candidates: [...kept, ...withIds(candidates, batch)], dropped: [], locked: kept.map((c) => c.id) },
    gate,
    rename,
  );
  delete next.error;
  useProposalStore.setState({ session: next });
}
