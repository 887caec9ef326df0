// The records of a project: the fault-tree document the user edits and a document file stores.
// Types only; the operations on them live beside this file. A project value is never changed in
// place: operations return a new project, or the very same value when nothing changes.

/** Gate types; the last four are the dynamic ones. */
export type GateType = "and" | "or" | "vote" | "inhibit" | "pand" | "seq" | "spare" | "fdep";

/** The gate of a gate node, in the engine's `GateType` JSON form; `k` belongs to "vote" (absent = 1). */
export interface GateSpec {
  type: GateType;
  k?: number;
}

export type NodeKind = "top" | "intermediate" | "basic" | "undeveloped" | "conditional" | "house";

/** The kinds that a user adds as children of a gate. */
export type AddableKind = "intermediate" | "basic" | "undeveloped" | "house";

/** The two kinds a leaf may be toggled between. */
export type SwitchLeafKind = "basic" | "undeveloped";

export type ProbMode = "fixed" | "rate";

export type LayoutMode = "standard" | "compact" | "double" | "free";

export type NodeSize = "narrow" | "standard" | "wide" | "xwide";

export type SolveMethod = "auto" | "exact" | "monte_carlo";

/**
 * One node of `tree.nodes`. Gates (top, intermediate) carry `gate` and `children`; leaves carry
 * their reliability data. Keys that do not belong to the kind are never set by an operation, but a
 * document file may carry them and they are kept.
 */
export interface TreeNode {
  id: string;
  kind: NodeKind;
  label: string;
  gate?: GateSpec;
  children?: string[];
  /** The gate's conditional event; counts only while it is among `children`. */
  condition?: string;
  /** The trigger of a functional-dependency gate; counts only while it is among `children`. */
  trigger?: string;
  prob?: number;
  probMode?: ProbMode;
  rate?: number;
  dormancy?: number;
  probSource?: string;
  /** House event on (true) or off (false). */
  state?: boolean;
  /** Drawn width of a gate box or conditional event; absent = the project's node size. */
  width?: number;
  /** Drawn radius of a leaf symbol; absent = the project's node size. */
  radius?: number;
}

/**
 * Node id → node, in insertion order (the order of the document file). Look nodes up only through
 * `getNode`/`hasNode` (./nodeMap): ids such as "constructor" or "__proto__" are ordinary ids.
 */
export type NodeMap = Record<string, TreeNode>;

export interface ProjectTree {
  /** Id of the top event; "" in an empty project. */
  topEventId: string;
  nodes: NodeMap;
}

export interface ProjectMeta {
  name: string;
  /** ISO 8601 UTC with milliseconds, e.g. 2026-01-02T03:04:05.678Z. */
  createdAt: string;
  updatedAt: string;
}

export interface Point {
  x: number;
  y: number;
}

/** A transfer break: the node's subtree is drawn as a separate block numbered `n`. */
export interface BreakEntry {
  x: number;
  y: number;
  n: number;
}

export interface ReportInfo {
  subject?: string;
  boundary?: string;
  author?: string;
  date?: string;
}

export interface Project {
  schemaVersion: 1;
  meta: ProjectMeta;
  tree: ProjectTree;
  /** Free-layout positions keyed by path key (ids joined by "/", "::out" for a transfer-out copy). */
  layout: Record<string, Point>;
  breaks?: Record<string, BreakEntry>;
  floatingRoots?: Record<string, Point>;
  report?: ReportInfo;
  taskTime?: number;
  layoutMode?: LayoutMode;
  nodeSize?: NodeSize;
  mcTrials?: number;
  solveMethod?: SolveMethod;
}

/** Ids from a root (the top event or a floating root) down to one drawn place of a node. */
export type NodePath = string[];
