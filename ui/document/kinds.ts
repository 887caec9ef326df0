// Node kinds and gate types: labels, id prefixes and the predicates the editor and the assistant
// ask of a single node. Needs ./types. Pure; keeps no state.
import type { AddableKind, GateType, NodeKind, TreeNode } from "./types";

const KIND_LABEL: Record<NodeKind, string> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开",
  conditional: "条件事件",
  house: "屋形事件",
};

const KIND_SHORT_LABEL: Record<NodeKind, string> = {
  top: "顶",
  intermediate: "中间",
  basic: "基本",
  undeveloped: "未展开",
  conditional: "条件",
  house: "屋形",
};

function isKnownKind(kind: string): kind is NodeKind {
  return Object.hasOwn(KIND_LABEL, kind);
}

/** The kind's name as the user sees it; an unknown kind shows as its own text. */
export function kindLabel(kind: string): string {
  return isKnownKind(kind) ? KIND_LABEL[kind] : kind;
}

/** The short form of the kind's name; "?" for an unknown kind. */
export function kindShortLabel(kind: string): string {
  return isKnownKind(kind) ? KIND_SHORT_LABEL[kind] : "?";
}

/** Prefix of the id given to a new node of a kind that the user adds or switches to. */
export const idPrefixByKind: Readonly<Record<AddableKind, string>> = {
  intermediate: "M",
  basic: "X",
  undeveloped: "D",
  house: "H",
};

/** Prefix of each kind for renumbering (the top event keeps "T"). */
export const renumberPrefixByKind: Readonly<Record<Exclude<NodeKind, "top">, string>> = {
  intermediate: "M",
  basic: "X",
  undeveloped: "D",
  conditional: "C",
  house: "H",
};

/** Prefix of a new conditional event. */
export const CONDITION_PREFIX = "C";
/** Prefix of a floating functional-dependency gate. */
export const FLOATING_FDEP_PREFIX = "F";
/** Id of the top event. */
export const TOP_ID = "T";

/** The prefix a node of this kind gets when added or when it changes kind. */
export function prefixOfKind(kind: NodeKind): string | undefined {
  if (kind === "top") return undefined;
  return renumberPrefixByKind[kind];
}

export function isGateNode(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "top" || node.kind === "intermediate");
}

export function isDynamicGateType(type: string): boolean {
  return type === "pand" || type === "seq" || type === "spare" || type === "fdep";
}

export const GATE_TYPES: readonly GateType[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare", "fdep"];

/** A node for which the assistant may propose causes. */
export function isProposalTarget(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "top" || node.kind === "intermediate" || node.kind === "undeveloped");
}

/** A leaf whose kind the user may toggle between basic and undeveloped. */
export function isKindSwitchLeaf(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "basic" || node.kind === "undeveloped");
}

/** A leaf with a probability slot (fixed probability or rate). */
export function isProbLeaf(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "basic" || node.kind === "undeveloped" || node.kind === "conditional");
}
