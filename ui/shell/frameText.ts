// The texts of the tab bar, the status bar and the home page: a tab's title, the age of a recent
// file, the node counts of a project, the selected node, the result's set count and the
// assistant's state. Needs the project model, the result's set listing and the widgets' kind
// labels. Pure.
import { cutSetListing, type AnalyzeResult } from "../analysis";
import { getNode, nodeList, type NodePath, type Project } from "../document";
import { eventKindLabels, labelOf } from "../widgets/labels";

const UNTITLED_TAB = "未命名";

/**
 * The text of a tab: the file name without its final extension, else the project's name, else
 * "未命名".
 */
export function tabTitle(filePath: string | null | undefined, projectName: string | null | undefined): string {
  const name = projectName ?? "";
  if (filePath) {
    const stem = filePath.replace(/\.[^/.]+$/, "");
    const base = stem.slice(Math.max(stem.lastIndexOf("/"), stem.lastIndexOf("\\")) + 1);
    return base !== "" ? base : name;
  }
  return name !== "" ? name : UNTITLED_TAB;
}

/** The age of a moment (milliseconds since 1970) as the home page shows it. */
export function relativeTime(time: number, now: number = Date.now()): string {
  const minutes = Math.floor((now - time) / 60000);
  if (minutes < 1) return "刚刚";
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  const days = Math.floor(hours / 24);
  if (days === 1) return "昨天";
  if (days < 7) return `${days} 天前`;
  return new Date(time).toLocaleDateString("zh-CN");
}

export interface NodeCounts {
  total: number;
  gate: number;
  event: number;
}

/** Counts of every node of the node map (floating and unreachable ones included). */
export function nodeCounts(project: Project): NodeCounts {
  let gate = 0;
  let total = 0;
  for (const node of nodeList(project)) {
    total++;
    if (node.kind === "top" || node.kind === "intermediate") gate++;
  }
  return { total, gate, event: total - gate };
}

export interface SelectionInfo {
  id: string;
  label: string;
  kindLabel: string;
}

/** The last node of a selected path, or null when the path is empty or names no node. */
export function selectionInfo(project: Project, path: NodePath | null | undefined): SelectionInfo | null {
  if (!path || path.length === 0) return null;
  const node = getNode(project, path[path.length - 1]);
  if (!node) return null;
  return { id: node.id, label: node.label, kindLabel: labelOf(eventKindLabels, node.kind) };
}

export type AssistantState = "streaming" | "ready" | "unconfigured";

export function assistantState(s: { streaming: boolean; hasKey: boolean; hasModel: boolean }): AssistantState {
  if (s.streaming) return "streaming";
  return s.hasKey && s.hasModel ? "ready" : "unconfigured";
}

/**
 * The status bar's count of the result's sets: the minimal cut sets of a static tree solved
 * exactly, the minimal cut sequences of a dynamic tree ("—" when none are listed), and nothing
 * after a Monte Carlo run of a static tree, which solves no sets.
 */
export function resultSetCount(project: Project, result: AnalyzeResult): { label: string; value: string } | null {
  const cuts = cutSetListing(project, result);
  if (cuts.kind === "listed") return { label: "最小割集", value: String(cuts.sets.length) };
  if (cuts.kind === "not_solved" && cuts.by === "dynamic") {
    const n = result.min_cut_sequences.length;
    return { label: "最小割序", value: n > 0 ? String(n) : "—" };
  }
  return null;
}
