// Questions about a whole project: dynamic gates, rate events and spare roles. Needs ./types and
// ./kinds. Each walks the nodes in insertion order and stops at the first hit.
import { isDynamicGateType, isGateNode } from "./kinds";
import type { Project } from "./types";

/** Some top or intermediate node (floating roots included) has a dynamic gate type. */
export function hasDynamicGates(project: Project): boolean {
  for (const n of Object.values(project.tree.nodes)) {
    if (isGateNode(n) && n.gate && isDynamicGateType(n.gate.type)) return true;
  }
  return false;
}

/** Some basic event is in rate mode with a rate set (mission time needed). */
export function hasRateEvents(project: Project): boolean {
  for (const n of Object.values(project.tree.nodes)) {
    if (n.kind === "basic" && n.probMode === "rate" && n.rate !== undefined && n.rate !== null) return true;
  }
  return false;
}

export interface SpareRole {
  role: "primary" | "standby";
  index: number;
}

/** The node's role in the first spare gate (node order) whose children hold it. */
export function spareRoleOf(project: Project, id: string): SpareRole | null {
  for (const n of Object.values(project.tree.nodes)) {
    if (!isGateNode(n) || n.gate?.type !== "spare") continue;
    const index = (n.children ?? []).indexOf(id);
    if (index >= 0) return { role: index === 0 ? "primary" : "standby", index };
  }
  return null;
}

export function isSpareStandby(project: Project, id: string): boolean {
  return spareRoleOf(project, id)?.role === "standby";
}
