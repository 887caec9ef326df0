// The executor of the tool propose_children: the model's candidate causes for one node go to the
// proposal session (a new batch, or a refill that keeps the user's ✓ ones), never into the tree.
// Needs the project model, ../tools (candidate parsing), ../proposalStore and ./adopt.
import { getNode, isProposalTarget, lookupNode, type Project } from "../../document";
import { begin, ready, refill, useProposalStore } from "../proposalStore";
import { parseCandidates, type ParsedToolCall, type ToolResult } from "../tools";
import { dropExistingLabels } from "./adopt";

/** Fills the proposal session of the document with the call's candidates; the project is not changed. */
export function proposeChildrenTool(project: Project, docId: string, call: ParsedToolCall): ToolResult {
  const target = typeof call.args.target_id === "string" ? call.args.target_id : "";
  const node = getNode(project, target);
  if (!node || !isProposalTarget(node)) {
    return {
      ok: false,
      summary: `无法为 ${target || "(缺 target_id)"} 提案`,
      error: "只有顶事件、中间事件、未展开事件能补子节点；基本事件是已经查到底的叶子",
    };
  }
  const parsed = parseCandidates(call.args.children);
  if (parsed.length === 0) return { ok: false, summary: "提案为空", error: "children 需要是一个数组，每项含字符串 label" };
  const children = node.children ?? [];
  const childLabels = children.map((id) => lookupNode(project.tree.nodes, id)?.label ?? "");
  const candidates = dropExistingLabels(parsed, childLabels);
  if (candidates.length === 0) {
    return {
      ok: false,
      summary: `${target} 没有新的原因可补`,
      error: `${target}「${node.label}」下没有新的原因可补——给出的都已经在它下面了。换个角度，或先用 get_tree 看清现状`,
    };
  }
  const rawGate = call.args.gate;
  const gate = children.length === 0 && (rawGate === "and" || rawGate === "or") ? rawGate : undefined;
  const rawName = call.args.rename;
  const name = typeof rawName === "string" ? rawName.trim() : "";
  const rename = name !== "" && name !== node.label.trim() ? name : undefined;

  const s = useProposalStore.getState().session;
  if (s && s.status === "ready" && s.docId === docId && s.targetId === target) {
    refill(candidates, gate, rename);
  } else {
    begin(docId, target);
    ready(candidates, gate, rename);
  }
  let summary = `已为 ${target} 提案 ${candidates.length} 个候选`;
  if (rename !== undefined) summary += `，并建议改名为「${rename}」`;
  return { ok: true, id: target, summary: summary + "，等用户在画布上挑拣" };
}
