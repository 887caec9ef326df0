// One drawn node of the canvas with everything that sits on it: shape, id tag, label, spare role,
// probability annotation, share badge, linked highlight and empty-gate mark. Needs the drawing
// primitives, the node measures and ./nodeParts. A memoised component whose props are plain
// values, so hovering or selecting one node redraws only that node.
import { memo, type CSSProperties, type ReactNode } from "react";
import type { NodeSize, TreeNode } from "../document";
import type { CandidateState } from "./canvasController";
import { CANVAS_ID_FONT } from "./canvasStyles";
import { conditionWidthOf, gateWidthOf, grownOutlinePath, labelCharsPerLine, leafLabelWidth, leafRadiusOf, palette, transferHighlightPath, wrapLabel, type LayoutInstance } from "../picture";
import { BoxLabel, IdTag, ProbPill, ProbTab, ShareBadge, type TagFlash } from "./nodeParts";
import { NodeShape, TransferMark } from "./shapes";

export type { TagFlash };

export const LINKED_COLOR = "#E39BC7";
export const HOUSE_OFF_COLOR = "#B0B0B0";
export const STANDBY_COLOR = "#2A6FB0";

/** Opacity of a ghost candidate by its state. */
export const GHOST_OPACITY: Readonly<Record<CandidateState, number>> = { dropped: 0.22, passed: 0.34, pending: 0.62, locked: 1 };

export interface SpareTag {
  role: "primary" | "standby";
  index: number;
}


export interface NodeHandlers {
  enter(inst: LayoutInstance, tooltip: boolean): void;
  leave(inst: LayoutInstance): void;
}

export interface NodeViewProps {
  inst: LayoutInstance;
  node: TreeNode;
  size: NodeSize;
  nameInCircle: boolean;
  selected: boolean;
  hovered: boolean;
  /** Another place of the selected node. */
  linked: boolean;
  places: number;
  /** The probability to annotate, when annotations are shown and the result has one. */
  prob?: number;
  /** The label depth of the node's row (none when the row has no basic or undeveloped event). */
  rowDepth?: number;
  /** Transfer number of the break of a transfer-out copy. */
  breakN?: number;
  spare?: SpareTag;
  /** A floating FDEP tree's root: no stub above it. */
  floatingRoot: boolean;
  ghost?: CandidateState;
  tagFlash?: TagFlash;
  flashing: boolean;
  enterDelay?: number;
  handlers: NodeHandlers;
}

function spareText(spare: SpareTag): string {
  return spare.role === "primary" ? "主件" : "备件" + spare.index;
}

function spareColor(spare: SpareTag): string {
  return spare.role === "primary" ? palette.accent : STANDBY_COLOR;
}

function isGateKind(kind: string): boolean {
  return kind === "top" || kind === "intermediate";
}

function NodeViewImpl(p: NodeViewProps) {
  const { inst, node, size, selected } = p;
  const { x, y } = inst;
  const id = node.id;
  const children: ReactNode[] = [];
  const shapeFilter = p.hovered && !selected ? "url(#nodeHoverGlow)" : "url(#nodeShadow)";
  let tooltip = false;
  let groupOpacity: number | undefined;

  if (inst.xfer === "out") {
    // 1. Transfer-out copy: a downward mark with the block number.
    children.push(
      <g key="xo" data-testid="transfer-out">
        <TransferMark cx={x} cy={y} direction="down" selected={selected} filter={shapeFilter} />
        <text x={x} y={y - 17 * 0.32} textAnchor="middle" dominantBaseline="central" fontSize={12} fontWeight="bold" fill={palette.ink} fontFamily={CANVAS_ID_FONT}>
          {p.breakN ?? ""}
        </text>
      </g>,
    );
  } else if (inst.transfer) {
    // 2. Transfer reference: an upward mark, the id inside and the label below.
    if (p.linked) children.push(<path key="lh" data-testid="linked-highlight" d={transferHighlightPath(x, y)} fill="none" stroke={LINKED_COLOR} strokeWidth={2} />);
    children.push(
      <g key="xr" data-testid="transfer-symbol">
        <TransferMark cx={x} cy={y} direction="up" selected={selected} filter={shapeFilter} />
        <IdTag id={id} flash={p.tagFlash} x={x} y={y + 13} textAnchor="middle" fontSize={10} fontWeight={600} fill={palette.ink} />
        <text x={x} y={y + 33} textAnchor="middle" fontSize={11} fill={palette.ink2}>
          {"▷ " + node.label}
        </text>
      </g>,
    );
  } else if (isGateKind(node.kind) && node.gate?.type === "fdep") {
    // 3. FDEP gate: a box with the word FDEP and a small triangle on its left edge.
    const w = gateWidthOf(node, size);
    const L = x - w / 2;
    if (p.linked) children.push(<path key="lh" data-testid="linked-highlight" d={grownOutlinePath("intermediate", x, y, 3, { boxW: w, corner: 5 })} fill="none" stroke={LINKED_COLOR} strokeWidth={2} />);
    if (!p.floatingRoot) children.push(<line key="stub" x1={x} y1={y - 38} x2={x} y2={y - 24} stroke={palette.edge} strokeWidth={1.3} strokeDasharray="5 4" />);
    const stroke = selected ? palette.accent : palette.ink;
    children.push(
      <g key="box" data-testid={"fdep-box-" + id} data-grab={p.floatingRoot ? "" : undefined}>
        <rect x={L} y={y - 24} width={w} height={48} rx={4} fill={selected ? palette.accentSoft : "#fff"} stroke={stroke} strokeWidth={selected ? 2.4 : 1.6} filter={shapeFilter} />
        <path d={`M${L} ${y - 6} L${L + 9} ${y} L${L} ${y + 6} Z`} fill="none" stroke={stroke} strokeWidth={1.3} strokeLinejoin="round" />
        <text x={x} y={y} textAnchor="middle" dominantBaseline="central" fontSize={13} fontWeight="bold" fill={palette.ink}>
          FDEP
        </text>
      </g>,
      <IdTag key="id" id={id} flash={p.tagFlash} x={x + w / 2 + 4} y={y + 24} fontSize={9.5} fontWeight={600} fill={palette.ink2} />,
    );
    if (p.places > 1) children.push(<ShareBadge key="share" px={x + w / 2} py={y - 24} places={p.places} />);
  } else {
    // 4. Every other node.
    tooltip = true;
    const ghost = p.ghost;
    const houseOff = node.kind === "house" && node.state === false;
    const color = ghost !== undefined && ghost !== "locked" ? palette.accent : houseOff && !selected ? HOUSE_OFF_COLOR : undefined;
    const dashed = p.spare?.role === "standby" || (ghost !== undefined && ghost !== "locked");
    if (ghost !== undefined) groupOpacity = GHOST_OPACITY[ghost];
    const gate = isGateKind(node.kind);
    const cond = node.kind === "conditional";
    const w = gate ? gateWidthOf(node, size) : conditionWidthOf(node, size);
    const r = leafRadiusOf(node, size);
    const showProb = p.prob !== undefined && !cond;

    if (p.linked) {
      children.push(
        <path
          key="lh"
          data-testid="linked-highlight"
          d={grownOutlinePath(node.kind, x, y, 3, { boxW: w, radius: r, condHW: w / 2, corner: 5 })}
          fill="none"
          stroke={LINKED_COLOR}
          strokeWidth={2}
        />,
      );
    }
    if (gate && (node.children ?? []).length === 0) {
      children.push(<rect key="empty" x={x - w / 2 - 3} y={y - 27} width={w + 6} height={54} fill="none" stroke={palette.warn} strokeWidth={2} strokeDasharray="4 3" />);
    }
    children.push(
      <NodeShape
        key="shape"
        kind={node.kind}
        cx={x}
        cy={y}
        selected={selected}
        color={color}
        dashed={dashed}
        width={w}
        radius={r}
        pillHalfWidth={w / 2}
        filter={shapeFilter}
      />,
    );

    if (gate) {
      children.push(<IdTag key="id" id={id} flash={p.tagFlash} x={x + w / 2 + 4} y={y + 24} fontSize={9.5} fontWeight={600} fill={palette.ink2} />);
      const top = showProb ? y - 24 + 16 : y - 24;
      children.push(<BoxLabel key="label" x={x - w / 2} y={top} w={w} h={y + 24 - top} text={node.label} fontSize={12} lineHeight={1.25} lines={2} padding={4} />);
      if (showProb) children.push(<ProbTab key="prob" id={id} x={x} y={y} w={w} value={p.prob!} />);
      if (p.spare) {
        children.push(
          <text key="spare" data-testid="spare-role" x={x - w / 2} y={y - 29} fontSize={9} fontWeight={600} fill={spareColor(p.spare)}>
            {spareText(p.spare)}
          </text>,
        );
      }
    } else if (cond) {
      children.push(<BoxLabel key="label" x={x - w / 2 + 8} y={y - 16} w={w - 16} h={32} text={node.label} fontSize={11} lineHeight={1.25} lines={1} />);
      children.push(<IdTag key="id" id={id} flash={p.tagFlash} x={x + w / 2 + 4} y={y + 16} fontSize={9.5} fontWeight={600} fill={palette.ink2} />);
    } else if (p.nameInCircle) {
      const s = r / 28;
      const house = node.kind === "house";
      const bw = (house ? 34 : 40) * s;
      const bh = (node.kind === "basic" ? 40 : 24) * s;
      const cy = house ? y + 0.16 * r : y;
      const lines = house ? Math.min(3, Math.max(1, Math.round(1.6 * s))) : Math.min(4, Math.max(2, Math.round(2 * s)));
      children.push(<BoxLabel key="label" x={x - bw / 2} y={cy - bh / 2} w={bw} h={bh} text={node.label} fontSize={9.5} lineHeight={1.15} lines={lines} />);
      if (house) {
        children.push(
          <text
            key="state"
            data-testid="house-state-mark"
            x={x}
            y={y + r - 5 * s}
            textAnchor="middle"
            fontSize={9 * s}
            fontWeight="bold"
            fontFamily={CANVAS_ID_FONT}
            fill={houseOff ? HOUSE_OFF_COLOR : palette.ink3}
          >
            {houseOff ? "0" : "1"}
          </text>,
        );
      }
      if (ghost === undefined) children.push(<IdTag key="id" id={id} flash={p.tagFlash} x={x} y={y + r + 13} textAnchor="middle" fontSize={9.5} fontWeight={600} fill={palette.ink2} />);
      if (p.spare) {
        children.push(
          <text key="spare" data-testid="spare-role" x={x} y={y + r + 25} textAnchor="middle" fontSize={9} fontWeight={600} fill={spareColor(p.spare)}>
            {spareText(p.spare)}
          </text>,
        );
      }
      if (showProb) children.push(<ProbPill key="prob" id={id} cx={x} cy={y + r + (p.spare ? 38 : 26)} value={p.prob!} />);
    } else {
      const lines = wrapLabel(node.label, labelCharsPerLine(leafLabelWidth(node, size)), 2);
      const textColor = houseOff ? HOUSE_OFF_COLOR : palette.ink2;
      if (ghost === undefined) {
        children.push(<IdTag key="id" id={id} flash={p.tagFlash} x={x} y={y + 4} textAnchor="middle" fontSize={11} fill={houseOff ? HOUSE_OFF_COLOR : palette.ink} />);
      }
      if (houseOff) {
        children.push(
          <text key="off" data-testid="house-off-mark" x={x} y={y + 19} textAnchor="middle" fontSize={10} fontWeight="bold" fontFamily={CANVAS_ID_FONT} fill={HOUSE_OFF_COLOR}>
            0
          </text>,
        );
      }
      if (lines.length > 0) {
        children.push(
          <text key="label" x={x} y={y + r + 15} textAnchor="middle" fontSize={11} fill={textColor}>
            {lines.map((line, i) => (
              <tspan key={i} x={x} dy={i === 0 ? 0 : 13}>
                {line}
              </tspan>
            ))}
          </text>,
        );
      }
      if (p.spare) {
        children.push(
          <text key="spare" data-testid="spare-role" x={x} y={y + r + 15 + 13 * lines.length + 2} textAnchor="middle" fontSize={9} fontWeight={600} fill={spareColor(p.spare)}>
            {spareText(p.spare)}
          </text>,
        );
      }
      if (showProb) {
        const L = p.rowDepth ?? lines.length;
        children.push(<ProbPill key="prob" id={id} cx={x} cy={y + r + 15 + 13 * L + (p.spare ? 24 : 12)} value={p.prob!} />);
      }
    }
    if (p.places > 1) {
      const [px, py] = gate ? [x + w / 2, y - 24] : [x + r * Math.SQRT1_2, y - r * Math.SQRT1_2];
      children.push(<ShareBadge key="share" px={px} py={py} places={p.places} />);
    }
  }

  const classes: string[] = [];
  if (p.enterDelay !== undefined) classes.push("tovra-enter");
  if (p.flashing) classes.push("tovra-node-flash");
  const style: CSSProperties & Record<string, string | number> = {};
  if (p.enterDelay !== undefined) style.animationDelay = p.enterDelay + "ms";
  if (groupOpacity !== undefined) style["--enter-opacity"] = groupOpacity;
  const handlers = p.handlers;
  return (
    <g
      data-testid={"node-" + inst.path.join("/")}
      data-node-id={id}
      data-ghost={p.ghost}
      className={classes.length ? classes.join(" ") : undefined}
      style={style}
      opacity={groupOpacity}
      onPointerEnter={() => handlers.enter(inst, tooltip)}
      onPointerLeave={() => handlers.leave(inst)}
    >
      {children}
    </g>
  );
}

export const NodeView = memo(NodeViewImpl);
