import { beforeEach, describe, expect, it } from "vitest";
import { candidateKey, type CandidateKey } from "./candidateKeys";
import { useProposalStore, type ProposalSession } from "./proposalStore";

const session = (over: Partial<ProposalSession> = {}): ProposalSession => ({
  docId: "d1",
  targetId: "G1",
  status: "ready",
  batch: 1,
  candidates: [
    { id: "g1", label: "a", batch: 1 },
    { id: "g2", label: "b", batch: 1 },
  ],
  dropped: [],
  locked: [],
  ...over,
});

const key = (k: string, code = "", extra: Partial<CandidateKey> = {}): CandidateKey => ({ key: k, code, shift: false, modified: false, inTextField: false, ...extra });

beforeEach(() => useProposalStore.setState({ session: null }));

describe("the candidate keys", () => {
  it.each<[string, Partial<ProposalSession>, CandidateKey, boolean, Partial<ProposalSession> | null]>([
    ["1 locks the first", {}, key("1", "Digit1"), true, { locked: ["g1"] }],
    ["1 unlocks a locked first", { locked: ["g1"] }, key("1", "Digit1"), true, { locked: [] }],
    ["Shift+2 drops the second, read from the key pressed", {}, key("@", "Digit2", { shift: true }), true, { dropped: ["g2"] }],
    ["Shift+2 restores a dropped second", { dropped: ["g2"] }, key("@", "Digit2", { shift: true }), true, { dropped: [] }],
    ["3 names no candidate and passes on", {}, key("3", "Digit3"), false, {}],
    ["Ctrl+1 passes on", {}, key("1", "Digit1", { modified: true }), false, {}],
    ["a digit typed into a text field passes on", {}, key("1", "Digit1", { inTextField: true }), false, {}],
    ["keys pass on while the assistant thinks", { status: "thinking" }, key("1", "Digit1"), false, {}],
    ["keys pass on for another document", { docId: "d2" }, key("1", "Digit1"), false, {}],
    ["Escape cancels", {}, key("Escape"), true, null],
    ["Enter with everything dropped passes on", { dropped: ["g1", "g2"] }, key("Enter"), false, {}],
  ])("%s", (_, over, k, consumed, after) => {
    const s = session(over);
    useProposalStore.setState({ session: s });
    expect(candidateKey(k, s, "d1")).toBe(consumed);
    const now = useProposalStore.getState().session;
    if (after === null) expect(now).toBeNull();
    else expect(now).toMatchObject({ ...s, ...after });
  });
});
