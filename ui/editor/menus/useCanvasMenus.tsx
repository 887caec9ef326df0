// The canvas's menus bound to a view: a secondary click on a node selects it and opens the node
// menu (on a transfer symbol, or on empty canvas, the canvas menu), the add-child button of the
// hovered or selected gate opens the node menu at its corner, and one menu is open at a time. A
// row that adds a node asks the view to centre on it and select it. The button sits just below the
// box's lower right corner, clear of the id tag beside that corner, and keeps the gate hovered
// while the pointer is on it.
import { useCallback, useState, type ReactNode } from "react";
import { isGateNode, lookupNode, pathKey, type NodePath, type Project } from "../../document";
import { gateWidthOf, nodeSizeOf, palette, type LayoutInstance } from "../../picture";
import { screenToWorld, worldToScreen, type Camera } from "../camera";
import type { CanvasController } from "../canvasController";
import { CanvasMenu, type CanvasMenuAnchor } from "./CanvasMenu";
import { inhibitFull, NodeMenu, type MenuAnchor } from "./NodeMenu";

export interface MenusView {
  root: { current: HTMLDivElement | null };
  camera: { current: Camera };
  controller: () => CanvasController;
  nodeAt(target: EventTarget | null): LayoutInstance | null;
}

const ADD_R = 9;
/** The button's centre below the box's bottom edge: the id tag (baseline on that edge) stays clear. */
const ADD_DY = 24 + 13;

/** The gate instance that shows the add-child button, or null. */
export function addChildInstance(project: Project, inst: LayoutInstance | null): LayoutInstance | null {
  if (!inst || inst.transfer || inst.xfer === "out") return null;
  const node = lookupNode(project.tree.nodes, inst.nodeId);
  if (!node || !isGateNode(node) || node.gate?.type === "fdep") return null;
  return inhibitFull(project, node) ? null : inst;
}

export function useCanvasMenus(v: MenusView) {
  const [nodeMenu, setNodeMenu] = useState<MenuAnchor | null>(null);
  const [canvasMenu, setCanvasMenu] = useState<CanvasMenuAnchor | null>(null);
  const closeNodeMenu = useCallback(() => setNodeMenu(null), []);
  const closeCanvasMenu = useCallback(() => setCanvasMenu(null), []);

  const local = (e: { clientX: number; clientY: number }) => {
    const r = v.root.current?.getBoundingClientRect() ?? { left: 0, top: 0 };
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  const onContextMenu = (e: React.MouseEvent) => {
    e.preventDefault();
    const p = local(e);
    const inst = v.nodeAt(e.target);
    if (inst && !inst.transfer && inst.xfer !== "out") {
      setCanvasMenu(null);
      v.controller().selectPath(inst.path);
      setNodeMenu({ nodeId: inst.nodeId, x: p.x, y: p.y });
      return;
    }
    setNodeMenu(null);
    const w = screenToWorld(v.camera.current, p.x, p.y);
    setCanvasMenu({ x: p.x, y: p.y, worldX: w.x, worldY: w.y });
  };

  /** The add-child button of the hovered (else the selected) gate, in world units, inside the camera group. */
  const addChildButton = (project: Project, all: readonly LayoutInstance[], hovered: LayoutInstance | null, selected: NodePath | null, keepHover?: () => void): ReactNode => {
    const key = selected ? pathKey(selected) : null;
    const lastId = selected ? selected[selected.length - 1] : null;
    const inst = hovered
      ? hovered
      : key === null
        ? null
        : (all.find((i) => i.nodeId === lastId && i.xfer !== "out" && pathKey(i.path) === key) ?? null);
    const at = addChildInstance(project, inst);
    if (!at) return null;
    const w = gateWidthOf(lookupNode(project.tree.nodes, at.nodeId), nodeSizeOf(project));
    const cx = at.x + w / 2;
    const cy = at.y + ADD_DY;
    return (
      <g
        data-testid="add-child"
        style={{ cursor: "pointer" }}
        onPointerEnter={keepHover}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          const s = worldToScreen(v.camera.current, cx, cy);
          setCanvasMenu(null);
          setNodeMenu({ nodeId: at.nodeId, x: s.x, y: s.y });
        }}
      >
        <circle cx={cx} cy={cy} r={ADD_R} fill={palette.accent} />
        <path d={`M${cx - 4} ${cy}h8M${cx} ${cy - 4}v8`} stroke="#fff" strokeWidth={1.8} strokeLinecap="round" />
      </g>
    );
  };

  const menus = (project: Project): ReactNode => (
    <>
      {nodeMenu && <NodeMenu project={project} anchor={nodeMenu} controller={v.controller()} onClose={closeNodeMenu} />}
      {canvasMenu && <CanvasMenu anchor={canvasMenu} onCreate={(x, y) => v.controller().createEmptyFloatingFDEP(x, y)} onClose={closeCanvasMenu} />}
    </>
  );

  return { onContextMenu, addChildButton, menus, menuOpen: nodeMenu !== null || canvasMenu !== null };
}
