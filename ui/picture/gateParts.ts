// The ordinary children of a gate: its children without its condition and its trigger, which are
// drawn apart. Needs the project model. Pure.
import { conditionOf, isGateNode, triggerOf, type TreeNode } from "../document";

/** The gate's children without its condition and its trigger, in child order. */
export function ordinaryChildren(node: TreeNode | undefined | null): string[] {
  if (!node || !isGateNode(node)) return [];
  const cond = conditionOf(node);
  const trig = triggerOf(node);
  return (node.children ?? []).filter((c) => c !== cond && c !== trig);
}
