// What the canvas and the proposal bar do with a candidate-proposal session: lock or drop a
// candidate and take that back, cancel the session, start one for a node, accept it and ask for
// more. Needs ./proposalStore. Starting, accepting and refilling talk to the model and to the
// document store; the conversation with the model is not built yet, so those three do nothing for
// now (no session is ever started, so there is nothing to accept or refill).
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

/** Asks the model for candidate causes of the node in the document. */
export function startProposal(docId: string, nodeId: string): void {
  void docId;
  void nodeId;
}

/** Adopts the session's candidates under its target as one undo step. */
export function acceptProposal(docId: string, session: ProposalSession): void {
  void docId;
  void session;
}

/** Asks the model for another batch of candidates. */
export function refillProposal(): void {}
