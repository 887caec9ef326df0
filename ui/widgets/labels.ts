// The names of node kinds and gate types as the editing widgets, the panel and the event table show
// them. Needs the project model's types. Pure.
import type { GateType, NodeKind } from "../document";

export const eventKindLabels: Readonly<Record<NodeKind, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件",
};

export const panelKindLabels: Readonly<Record<NodeKind, string>> = { ...eventKindLabels, house: "屋形事件（开关）" };

export const gateTypeLabels: Readonly<Record<GateType, string>> = {
  and: "与门",
  or: "或门",
  vote: "表决门",
  inhibit: "禁门",
  pand: "优先与门",
  seq: "顺序门",
  spare: "备件门",
  fdep: "功能相关门",
};

/** A label of the table for the key, or the key itself when the table has none. */
export function labelOf<K extends string>(table: Readonly<Record<K, string>>, key: string): string {
  return Object.hasOwn(table, key) ? table[key as K] : key;
}
