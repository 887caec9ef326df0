// The factories of a project with no nodes and of the project a new tab opens. Needs ./types and
// ./nodeMap. Pure apart from reading the clock when no time is given.
import { emptyNodeMap, nodeMapOf } from "./nodeMap";
import type { Project } from "./types";

/** A time as the project stores it: ISO 8601 UTC with milliseconds. */
export function projectTime(time: Date | string = new Date()): string {
  return typeof time === "string" ? time : time.toISOString();
}

/** The name of a new tab's project. */
export const UNTITLED = "未命名";

export function emptyProject(name: string, time: Date | string = new Date()): Project {
  const t = projectTime(time);
  return {
    schemaVersion: 1,
    meta: { name, createdAt: t, updatedAt: t },
    tree: { topEventId: "", nodes: emptyNodeMap() },
    layout: {},
  };
}

/** The project of a new tab: one top event "T" with an OR gate and no children. */
export function freshProject(name: string, time: Date | string = new Date()): Project {
  const p = emptyProject(name, time);
  return {
    ...p,
    tree: {
      topEventId: "T",
      nodes: nodeMapOf([{ kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [] }]),
    },
  };
}
