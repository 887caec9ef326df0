// What the canvas and the proposal bar do with a candidate-proposal session: lock or drop a
// candidate and take that back, cancel the session, and (from ./proposal/flow) start one for a
// node, accept it and ask for more. Needs ./proposalStore.
import { cancelProposal, useProposalStore, type ProposalSession } from "./proposalStore";

function change(candidateId: string, edit: (s: ProposalSession) => Partial<ProposalSession>): void {
  const s = useProposalStore.getState().session;
  if (!s || !s.candidates.some((c) => c.id === candidateId)) return;
  useProposalStore.setState({ session: { ...s, ...edit(s) } });
}

/** Keeps the candidate: while any candidate of the batch is locked, only locked ones are adopted. */
export function lock(candidateId: string): void {
  change(candidateId, (s) => ({ locked: s.locked.includes(candidateId) ? s.locked : [...s.locked, candidateId], dropped: s.dropped.filter((d) => d !== candidateId) }));
}

/** Returns a locked candidate to the candidates. */
export function unlock(candidateId: string): void {
  change(candidateId, (s) => ({ locked: s.locked.filter((d) => d !== candidateId) }));
}

/** Leaves the candidate out of the adoption. */
export function drop(candidateId: string): void {
  change(candidateId, (s) => ({ dropped: s.dropped.includes(candidateId) ? s.dropped : [...s.dropped, candidateId], locked: s.locked.filter((d) => d !== candidateId) }));
}

/** Takes a dropped candidate back. */
export function restore(candidateId: string): void {
  change(candidateId, (s) => ({ dropped: s.dropped.filter((d) => d !== candidateId) }));
}

/** Ends the session without adopting anything. */
export function cancel(): void {
  cancelProposal();
}

export { acceptProposal, refillProposal, startProposal } from "./proposal/flow";
