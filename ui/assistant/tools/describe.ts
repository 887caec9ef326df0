// The text snapshot of a project that the model reads: the gates breadth-first from the top with
// their inputs, then the leaves with their data and the mission time. Pure.
import { conditionOf, getNode, isGateNode, type Project, type TreeNode } from "../../document";
import { eventKindLabels, gateTypeLabels, labelOf } from "../../widgets/labels";

/** Chinese names of the gate types and node kinds, as the editor shows them. */
export const GATE_NAMES: Readonly<Record<string, string>> = gateTypeLabels;
export const KIND_NAMES: Readonly<Record<string, string>> = eventKindLabels;

export const EMPTY_TREE_TEXT = "（当前是空树，尚无顶事件）";

/** The shortest decimal text that reads back as the same number. */
export function numText(x: number): string {
  return String(x);
}


const isNum = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);

function gateText(node: TreeNode): string {
  const type = node.gate?.type ?? "or";
  const n = (node.children ?? []).length;
  if (type === "vote" && isNum(node.gate?.k)) return `${node.gate.k}/${n} 表决门`;
  return labelOf(GATE_NAMES, type);
}

function inputsText(node: TreeNode): string {
  const children = node.children ?? [];
  if (children.length === 0) return "（无输入）";
  const type = node.gate?.type;
  if (type === "spare") return children.map((c, i) => c + (i === 0 ? "(主件)" : "(备件)")).join(", ");
  if (type === "pand" || type === "seq") return children.join(" → ") + "（失效顺序）";
  return children.join(", ");
}

function structureLine(project: Project, node: TreeNode): string {
  let line = `${node.kind === "top" ? "顶事件" : "中间事件"} ${node.id}「${node.label}」${gateText(node)} → ${inputsText(node)}`;
  const cond = conditionOf(node);
  if (cond !== undefined) {
    const label = getNode(project, cond)?.label ?? "";
    line += `（条件：${cond}${label !== "" ? `「${label}」` : ""}）`;
  }
  return line;
}

function leafLine(node: TreeNode): string {
  let line = `${node.id}「${node.label}」${labelOf(KIND_NAMES, node.kind)}`;
  if (node.kind === "house") return line + (node.state === false ? " state=0" : " state=1");
  if (node.probMode === "rate" && isNum(node.rate)) line += ` λ=${numText(node.rate)}`;
  else if (isNum(node.prob)) line += ` q=${numText(node.prob)}`;
  if (isNum(node.dormancy)) line += ` α=${numText(node.dormancy)}`;
  return line;
}

/** The snapshot of the tree reachable from the top, each node once. */
export function describeTree(project: Project): string {
  const top = project.tree.topEventId;
  if (!getNode(project, top)) return EMPTY_TREE_TEXT;
  const structure: string[] = [];
  const leaves: string[] = [];
  const visited = new Set<string>();
  const queue = [top];
  for (let i = 0; i < queue.length; i++) {
    const id = queue[i];
    const node = getNode(project, id);
    if (visited.has(id) || !node) continue;
    visited.add(id);
    if (isGateNode(node)) {
      structure.push(structureLine(project, node));
      for (const c of node.children ?? []) if (!visited.has(c)) queue.push(c);
    } else {
      leaves.push(leafLine(node));
    }
  }
  const lines = ["【结构】", ...structure];
  if (leaves.length > 0) lines.push("", "【底事件】", ...leaves);
  if (isNum(project.taskTime)) lines.push("", `【任务时间】T=${numText(project.taskTime)}`);
  return lines.join("\n");
}
