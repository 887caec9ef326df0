// The parts of a gate's children that are drawn apart: its condition and its trigger. Needs the
// project model. Pure. A `condition` or `trigger` field counts only while it names one of the
// gate's children, so a stale field left by an edit is ignored.
import { isGateNode, type TreeNode } from "../document";

/** The gate's conditional event, when the field names one of its children. */
export function conditionOf(node: TreeNode | undefined | null): string | null {
  if (!node || !isGateNode(node) || node.condition === undefined) return null;
  return (node.children ?? []).includes(node.condition) ? node.condition : null;
}

/** The gate's trigger input, when the field names one of its children. */
export function triggerOf(node: TreeNode | undefined | null): string | null {
  if (!node || !isGateNode(node) || node.trigger === undefined) return null;
  return (node.children ?? []).includes(node.trigger) ? node.trigger : null;
}

/** The gate's children without its condition and its trigger, in child order. */
export function ordinaryChildren(node: TreeNode | undefined | null): string[] {
  if (!node || !isGateNode(node)) return [];
  const cond = conditionOf(node);
  const trig = triggerOf(node);
  return (node.children ?? []).filter((c) => c !== cond && c !== trig);
}
