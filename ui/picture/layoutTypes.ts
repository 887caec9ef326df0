// The layout's records and constants: a drawn place (instance) and its key, the laid-out main tree,
// blocks and floating gates, the spacings of the arrangements and the free-position seeding steps.
// Needs the project model's path key.
import { pathKey, OUT_SUFFIX } from "../document";
import type { NodePath } from "../document";

export type DisplayMode = "full" | "transfer";

/** One drawn place of a node. */
export interface LayoutInstance {
  /** Ids from the root of its tree down to the node. */
  path: NodePath;
  nodeId: string;
  /** Centre of the node. */
  x: number;
  y: number;
  /** A transfer-in mark: an intermediate node drawn without its subtree. */
  transfer?: boolean;
  /** "out" for the transfer-out mark of a broken-out node inside another tree. */
  xfer?: "out";
}

/** Instances with the largest centre x and y (0 when there are none). */
export interface InstanceLayout {
  instances: LayoutInstance[];
  width: number;
  height: number;
}

/** A transfer block or a floating gate: its root, number, origin and layout relative to the origin. */
export interface LayoutBlock {
  nodeId: string;
  n: number;
  x: number;
  y: number;
  layout: InstanceLayout;
}

export interface TreeLayout {
  main: InstanceLayout;
  /** Transfer blocks by ascending number. */
  blocks: LayoutBlock[];
  /** Floating functional-dependency gates (number 0). */
  floatingFDEPs: LayoutBlock[];
}

export interface LayoutSpacing {
  gateHW: number;
  topHW: number;
  leafHW: number;
  sibGap: number;
  condDX: number;
  condHW: number;
  rowGap: number;
}

export const STANDARD_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 60, topHW: 60, leafHW: 42, sibGap: 16, condDX: 102, condHW: 56, rowGap: 120,
};
export const COMPACT_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 60, topHW: 60, leafHW: 42, sibGap: 10, condDX: 102, condHW: 56, rowGap: 120,
};
export const ID_ONLY_SPACING: Readonly<LayoutSpacing> = {
  gateHW: 30, topHW: 30, leafHW: 34, sibGap: 12, condDX: 56, condHW: 20, rowGap: 120,
};

/** A condition event sits this far below its gate's centre. */
export const CONDITION_DY = 54;
/** Least number of leaf children that a double-row block needs. */
export const DOUBLE_MIN_LEAVES = 5;
/** Base of the row distance, to which the largest leaf radius of the row is added. */
export const ROW_BASE = 92;
/** Past this many visited instances in one tree, intermediate nodes become transfer-in marks. */
export const MAX_VISITED = 6000;
/** Paths longer than this are cut by a transfer-in mark. */
export const MAX_PATH = 500;
/** Default drop of the second row of a double-row block. */
export const DEFAULT_ROW_EXTRA = 129;
/** Seeded free positions: right of the rightmost placed sibling, or below the parent. */
export const SEED_DX = 130;
export const SEED_DY = 120;

export function instanceKey(inst: LayoutInstance): string {
  return inst.xfer === "out" ? pathKey(inst.path) + OUT_SUFFIX : pathKey(inst.path);
}

export { pathKey };

/** A layout with nothing in it. */
export function emptyLayout(): InstanceLayout {
  return { instances: [], width: 0, height: 0 };
}

