// The keys of a ready proposal on its document's canvas, ahead of every other key handling: digits
// 1 to 9 lock or unlock the candidate at that place (with Shift: drop or restore it; the digit is
// read from the key pressed, so Shift with a digit key still counts), Enter accepts what is to be
// adopted, Escape cancels. Keys with Cmd, Ctrl or Alt and keys typed into a text field pass on.
import { useEffect } from "react";
import { isTextField } from "../editor/interaction/canvasKeys";
import { acceptProposal, cancel, drop, lock, restore, unlock } from "./proposalActions";
import { candidatesToAdopt, useProposalStore, type ProposalSession } from "./proposalStore";

export interface CandidateKey {
  key: string;
  code: string;
  shift: boolean;
  modified: boolean;
  inTextField: boolean;
}

/** The digit of a key press: from the physical key, so Shift+1 still counts as 1. */
function digitOf(k: CandidateKey): number | null {
  const m = /^(?:Digit|Numpad)([1-9])$/.exec(k.code) ?? /^([1-9])$/.exec(k.key);
  return m ? Number(m[1]) : null;
}

/** Handles one key for the session of the document; answers whether it was consumed. */
export function candidateKey(k: CandidateKey, session: ProposalSession | null, docId: string): boolean {
  if (!session || session.docId !== docId || session.status !== "ready") return false;
  if (k.modified || k.inTextField) return false;
  const digit = digitOf(k);
  if (digit !== null) {
    const c = session.candidates[digit - 1];
    if (!c) return false;
    if (k.shift) (session.dropped.includes(c.id) ? restore : drop)(c.id);
    else (session.locked.includes(c.id) ? unlock : lock)(c.id);
    return true;
  }
  if (k.key === "Enter") {
    if (candidatesToAdopt(session).length === 0) return false;
    acceptProposal(docId, session);
    return true;
  }
  if (k.key === "Escape") {
    cancel();
    return true;
  }
  return false;
}

/** Installs the candidate keys on the window (capture phase) for the document's canvas. */
export function useCandidateKeys(docId: string): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = { key: e.key, code: e.code, shift: e.shiftKey, modified: e.metaKey || e.ctrlKey || e.altKey, inTextField: isTextField(e.target) || isTextField(document.activeElement) };
      if (candidateKey(k, useProposalStore.getState().session, docId)) {
        e.preventDefault();
        e.stopImmediatePropagation();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [docId]);
}
