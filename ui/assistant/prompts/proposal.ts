// The texts that carry a proposal's target into the user message: where the node sits, what it
// already has, and what the model is asked to do. Pure.
import { getNode, isGateNode, isProposalTarget, type Project } from "../../document";
import type { ProposalSession } from "../proposalStore";
import { labelOf } from "../../widgets/labels";
import { GATE_NAMES, KIND_NAMES } from "../tools";

/** A message as shown in the conversation and as sent to the model. */
export interface ProposalTexts {
  visible: string;
  api: string;
}

/** The ids from the top down to the node (depth first, in child order, first path found), or none. */
export function pathFromTop(project: Project, id: string): string[] | null {
  const top = project.tree.topEventId;
  if (!getNode(project, top)) return null;
  const visited = new Set<string>();
  // Iterative depth-first search: each entry is a path whose last id is to be visited.
  const stack: string[][] = [[top]];
  while (stack.length > 0) {
    const path = stack.pop() as string[];
    const at = path[path.length - 1];
    if (visited.has(at)) continue;
    visited.add(at);
    if (at === id) return path;
    const node = getNode(project, at);
    if (!node || !isGateNode(node)) continue;
    const children = node.children ?? [];
    for (let i = children.length - 1; i >= 0; i--) {
      if (!visited.has(children[i]) && getNode(project, children[i])) stack.push([...path, children[i]]);
    }
  }
  return null;
}

const ref = (project: Project, id: string): string => `${id}「${getNode(project, id)?.label ?? ""}」`;

/** Where the target sits and what it has; none when the node is not a proposal target. */
export function proposalTargetContext(project: Project, id: string): string | null {
  const node = getNode(project, id);
  if (!node || !isProposalTarget(node)) return null;
  const children = node.children ?? [];
  const gatePart = isGateNode(node) ? "，" + labelOf(GATE_NAMES, node.gate?.type ?? "or") : "";
  const lines = [`目标：${id}「${node.label}」（${labelOf(KIND_NAMES, node.kind)}${gatePart}，已有 ${children.length} 个子节点）`];
  const path = pathFromTop(project, id);
  if (path && path.length > 1) lines.push("路径：" + path.map((p) => ref(project, p)).join(" → "));
  const labels = children.map((c) => getNode(project, c)?.label ?? "").filter((l) => l !== "");
  if (labels.length > 0) lines.push(`已有子节点：${labels.map((l) => `「${l}」`).join("、")}（只能追加新的，不要重复、替换或删除它们）`);
  else lines.push("该节点目前没有子节点。");
  return lines.join("\n");
}

/** The request of a proposal round for the node; none when it is not a proposal target. */
export function proposalRequest(project: Project, id: string): ProposalTexts | null {
  const context = proposalTargetContext(project, id);
  const node = getNode(project, id);
  if (context === null || !node) return null;
  const visible = `为「${node.label}」(${id}) 补一层直接原因`;
  const hasChildren = (node.children ?? []).length > 0;
  const api = [
    visible,
    "",
    context,
    "",
    "要求：",
    "- 只展开一层直接原因，给 3–5 条，宁缺毋滥；每条是可判定发生与否的事件，不是笼统的类别。",
    "- 措辞与同层已有节点的粒度、风格保持一致；结合本树的具体工艺与介质，不要给「设备故障」「人为失误」这类空话。",
    "- 上下文不够就先调 get_tree 或 get_node 看清楚再提；拿不准该怎么拆、或门型有歧义，就调 ask_user 让我拍板。",
    hasChildren
      ? "- 已有子节点，门类型沿用现有的，不要给 gate。"
      : "- 该节点还没有子节点，请一并给出门类型 gate：全部原因都发生才导致它用 and，任一发生即导致用 or。只能是这两者。",
    "- 想好了就调 propose_children 提案。本轮不要直接改树。",
  ].join("\n");
  return { visible, api };
}

/** A message typed while a proposal is active, with the candidates now on the canvas. */
export function proposalFollowUp(project: Project, target: string, text: string, session: ProposalSession): ProposalTexts | null {
  const context = proposalTargetContext(project, target);
  if (context === null) return null;
  const dropped = new Set(session.dropped);
  const locked = new Set(session.locked);
  const list =
    session.candidates.length === 0
      ? "（无）"
      : session.candidates.map((c) => `「${c.label}」${locked.has(c.id) ? "（已定下）" : dropped.has(c.id) ? "（已剔除）" : ""}`).join("、");
  const api = [
    text,
    "",
    context,
    "",
    `当前摆在画布上的候选：${list}`,
    "已定下的会保留；其余的按用户这句话处理。要重提就调 propose_children 给出新的一批。",
    "本轮不要直接改树。",
  ].join("\n");
  return { visible: text, api };
}
