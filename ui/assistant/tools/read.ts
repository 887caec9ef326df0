// The tools that only read: get_node (one node with its parents and children), get_tree (the text
// snapshot) and compute (an analysis of the whole tree). They never change the project.
import { analyzeTree, cutSetListing, engineErrorTexts, pathSetListing, setListingNote, toEngineInput, type AnalyzeResult } from "../../analysis";
import { conditionOf, getNode, isGateNode, type Project } from "../../document";
import { describeTree } from "./describe";
import type { ParsedToolCall, ToolResult } from "./types";

interface NodeRef {
  id: string;
  label: string;
}

const refList = (refs: readonly NodeRef[]): string => refs.map((r) => `${r.id}「${r.label}」`).join("、");

/** get_node: the node's data with its parents (every gate holding it) and its direct children. */
export function readNodeTool(project: Project, call: ParsedToolCall): ToolResult {
  const raw = call.args && Object.hasOwn(call.args, "id") ? call.args.id : undefined;
  const id = typeof raw === "string" ? raw : "";
  const node = getNode(project, id);
  if (!node) {
    const text = `找不到节点 ${id}`;
    return { ok: false, summary: text, error: text };
  }
  const parents: NodeRef[] = Object.values(project.tree.nodes)
    .filter((n) => isGateNode(n) && (n.children ?? []).includes(id))
    .map((n) => ({ id: n.id, label: n.label }));
  const gate = isGateNode(node);
  const condition = gate ? conditionOf(node) : undefined;
  const children = gate
    ? (node.children ?? [])
        .filter((c) => c !== condition)
        .map((c) => {
          const child = getNode(project, c);
          return { id: c, label: child ? child.label : "?", kind: child ? child.kind : "unknown" };
        })
    : undefined;
  const data: Record<string, unknown> = { id: node.id, label: node.label, kind: node.kind };
  if (gate && node.gate) data.gate = node.gate;
  if (Object.hasOwn(node, "prob")) data.prob = node.prob;
  if (node.kind === "house") data.state = node.state !== false;
  if (condition !== undefined) data.condition = condition;
  data.parents = parents;
  if (children) data.children = children;
  const parentText = parents.length > 0 ? refList(parents) : "（无父节点 / 游离节点）";
  const childText = children && children.length > 0 ? refList(children) : "（无子节点）";
  return { ok: true, summary: `${id}「${node.label}」父：${parentText}；子：${childText}`, data };
}

/** get_tree: the current snapshot of the whole tree. */
export function readTreeTool(project: Project): ToolResult {
  return { ok: true, summary: "查看当前完整事故树", data: { tree: describeTree(project) } };
}

/** A probability in exponent form with two decimals: 1.23e-4, 5.00e-1. */
export function expText(p: number): string {
  return p.toExponential(2);
}

/**
 * The sets of a result as the summary names them: how many were listed, or why none were (too
 * many to list, or not solved by the run's method), so that no empty list reads as "none".
 */
export function setCountsText(project: Project, result: AnalyzeResult): string {
  const cuts = cutSetListing(project, result);
  const paths = pathSetListing(project, result);
  if (cuts.kind === "not_solved" && cuts.by === "monte_carlo") return `${setListingNote("最小割集与最小径集", cuts)}`;
  const sequences = result.min_cut_sequences.length;
  const cutText = cuts.kind === "listed" ? `最小割集 ${cuts.sets.length} 组` : sequences > 0 ? `最小割序 ${sequences} 条` : "未列出最小割序";
  const pathText = paths.kind === "listed" ? `最小径集 ${paths.sets.length} 组` : setListingNote("最小径集", paths);
  return `${cutText}、${pathText}`;
}

/** compute: analyses the tree; the result, or the engine's error texts. */
export async function computeTool(project: Project): Promise<ToolResult> {
  let result: AnalyzeResult;
  try {
    result = await analyzeTree(toEngineInput(project));
  } catch (error) {
    const errors = engineErrorTexts(error);
    const joined = errors.join("；");
    return { ok: false, summary: `计算未通过：${joined}`, error: joined, errors };
  }
  const parts: string[] = [];
  if (result.quantitative) parts.push(`顶事件概率 ≈ ${expText(result.quantitative.top_probability)}`);
  parts.push(setCountsText(project, result));
  if (result.missing_prob_events.length > 0) parts.push(`以下底事件缺概率：${result.missing_prob_events.join("、")}`);
  return { ok: true, summary: parts.join("；"), data: result };
}
