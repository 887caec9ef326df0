// Node id rules: the next free id of a prefix, the prefix test, the check of a hand-typed id and
// the split of an id into its prefix and number.
// Needs ./types and ./nodeMap. Pure.
import { hasNode } from "./nodeMap";
import type { NodeMap, Project } from "./types";

/**
 * The prefix followed by the smallest integer ≥ 1 that no id of the map uses after that prefix.
 * The rest of an id is read leniently: its leading digits only (X12b counts as 12, X007 as 7).
 */
export function nextFreeId(nodes: NodeMap, prefix: string): string {
  const ids = Object.keys(nodes);
  const taken = new Set<number>();
  for (const id of ids) {
    if (!id.startsWith(prefix)) continue;
    const digits = /^\d+/.exec(id.slice(prefix.length));
    if (!digits) continue;
    const n = Number(digits[0]);
    // Only numbers up to ids.length + 1 can block the smallest free one.
    if (n >= 1 && n <= ids.length + 1) taken.add(n);
  }
  let n = 1;
  while (taken.has(n)) n++;
  return prefix + n;
}

/** The id is the prefix followed by one or more decimal digits and nothing else. */
export function hasIdPrefix(id: string, prefix: string): boolean {
  if (!id.startsWith(prefix)) return false;
  return /^\d+$/.test(id.slice(prefix.length));
}

export const ID_EMPTY = "编号不能为空";
export const ID_PATTERN = "编号须为字母前缀 + 数字（如 X1）";
export const ID_NUMBER = "编号数字须 ≥ 1";
export const idTakenText = (id: string): string => "编号 " + id + " 已被占用";

/** Null when the proposed new id of the node `currentId` is acceptable, else the reason. */
export function validateNodeId(project: Project, currentId: string, proposedId: string): string | null {
  if (proposedId === currentId) return null;
  if (proposedId === "") return ID_EMPTY;
  const m = /^([A-Za-z]+)(\d+)$/.exec(proposedId);
  if (!m) return ID_PATTERN;
  if (!/[1-9]/.test(m[2])) return ID_NUMBER;
  if (hasNode(project, proposedId)) return idTakenText(proposedId);
  return null;
}

/** The prefix and the trailing decimal digits of an id (X12 → ["X", "12"]; T → ["T", ""]). */
export function splitIdNumber(id: string): [string, string] {
  let i = id.length;
  while (i > 0) {
    const c = id.charCodeAt(i - 1);
    if (c < 48 || c > 57) break;
    i--;
  }
  return [id.slice(0, i), id.slice(i)];
}
