// The candidate-proposal flow: a long press asks the model for one layer of causes of a node (with
// one hidden retry when the model answers only in prose), "换一批" asks for another batch, and
// accepting adopts the chosen candidates as one undo step. Needs the document and interface stores,
// the conversation store, the prompts and the proposal store.
import { getNode } from "../../document";
import { acceptGhostChildren, docOf, useDocumentStore, useUiStore } from "../../store";
import { useConversationStore } from "../conversationStore";
import { proposalRequest, proposeProfile, proposeRetryProfile } from "../prompts";
import { cancelProposal, begin, candidatesToAdopt, fail, isProposalActive, useProposalStore, type ProposalSession } from "../proposalStore";

export const NAME_FIRST_TEXT = "先给这个节点起个名字，AI 才知道要分析什么";
export const BUSY_TEXT = "AI 正在忙，稍后再试";
export const NO_CANDIDATES_TEXT = "这一轮没有给出候选";

const PLACEHOLDER_LABELS = new Set(["顶事件", "新事件", "屋形事件"]);

/** A label that names nothing yet: blank, or one of the names a new node gets. */
export function isPlaceholderLabel(label: string): boolean {
  const t = label.trim();
  return t === "" || PLACEHOLDER_LABELS.has(t);
}

function toast(message: string): void {
  useUiStore.getState().showToast({ message });
}

/** The session belongs to the document and node and still waits for the model. */
export function isProposalThinking(docId: string, nodeId: string): boolean {
  const s = useProposalStore.getState().session;
  return !!s && s.docId === docId && s.targetId === nodeId && s.status === "thinking";
}

/** Ends a session that got no candidates. */
export function failSilentProposal(docId: string, nodeId: string): void {
  if (isProposalThinking(docId, nodeId)) fail(NO_CANDIDATES_TEXT);
}

export function retryText(nodeId: string): string {
  return `你刚才只是在正文里描述了候选，并没有真的提案——画布上什么也没有出现。现在直接调 propose_children，target_id 用 ${nodeId}，把那几条提出来。`;
}

/** Asks the model for candidate causes of the node. */
export async function startProposal(docId: string, nodeId: string): Promise<void> {
  const s = useProposalStore.getState().session;
  if (s && isProposalActive(s) && s.docId === docId && s.targetId === nodeId) return;
  const doc = docOf(docId);
  if (!doc) return;
  const node = getNode(doc.project, nodeId);
  if (!node) return;
  if (isPlaceholderLabel(node.label)) {
    toast(NAME_FIRST_TEXT);
    return;
  }
  const request = proposalRequest(doc.project, nodeId);
  if (!request) return;
  const conversations = useConversationStore.getState();
  if (conversations.isStreaming(docId)) {
    toast(BUSY_TEXT);
    return;
  }
  begin(docId, nodeId);
  const outcome = await conversations.sendAgent(docId, request.visible, false, [], { apiText: request.api, profile: proposeProfile(nodeId) });
  // A turn the user stopped gets no hidden retry: stopping means "no more of this".
  if (outcome !== "stopped" && isProposalThinking(docId, nodeId)) {
    await conversations.sendAgent(docId, retryText(nodeId), false, [], { hiddenMsg: true, profile: proposeRetryProfile(nodeId) });
  }
  failSilentProposal(docId, nodeId);
}

function quoted(labels: readonly string[]): string {
  return labels.map((l) => `「${l}」`).join("、");
}

/** The model text of "换一批" for a ready session; null when nothing is to be replaced. */
export function refillText(session: ProposalSession): string | null {
  const locked = new Set(session.locked);
  const dropped = new Set(session.dropped);
  const replace = session.candidates.filter((c) => !locked.has(c.id));
  if (replace.length === 0) return null;
  const lockedLabels = session.candidates.filter((c) => locked.has(c.id)).map((c) => c.label);
  const droppedLabels = session.candidates.filter((c) => dropped.has(c.id)).map((c) => c.label);
  const lines = [`换一批：请为 ${session.targetId} 重新提 ${replace.length} 条候选。`];
  if (lockedLabels.length > 0) lines.push(`已经定下的：${quoted(lockedLabels)} —— 保留着，不要再给这些。`);
  if (droppedLabels.length > 0) lines.push(`明确不要的：${quoted(droppedLabels)} —— 也不要再给这些或同类的。`);
  lines.push(`这次要换掉的：${quoted(replace.map((c) => c.label))} —— 换个角度，别再给这些。`);
  lines.push("调 propose_children 给出新的这批。");
  return lines.join("\n");
}

/** Asks the model for another batch in place of the candidates not kept. */
export async function refillProposal(): Promise<void> {
  const session = useProposalStore.getState().session;
  if (!session || session.status !== "ready") return;
  const text = refillText(session);
  if (text === null) return;
  const conversations = useConversationStore.getState();
  if (conversations.isStreaming(session.docId)) {
    toast(BUSY_TEXT);
    return;
  }
  await conversations.sendAgent(session.docId, "换一批", false, [], { apiText: text, profile: proposeProfile(session.targetId) });
}

/** Adopts the session's candidates under its target as one undo step and ends the session. */
export function acceptProposal(docId: string, session: ProposalSession): void {
  // The store adopts into the active document: a session of another one is left alone.
  if (session.docId !== docId || useDocumentStore.getState().activeId !== docId) return;
  acceptGhostChildren(session.targetId, candidatesToAdopt(session), session.gate, session.rename);
  cancelProposal();
}
