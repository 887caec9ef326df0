// The node menu: for a floating FDEP tree's root its trigger and dependent rows; for any other gate
// the rows that add children (with the gate submenu), reference a node, ask the assistant, and break
// an intermediate event out; for an event the row that makes it the dependent of a new FDEP gate.
// Placed at its anchor inside the canvas, the gate submenu beside it on the side with room; closes
// on Escape, on a press outside it, and when the pointer leaves the rectangle spanning the menu, its
// submenu and its anchor grown by 28 pixels.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { isGateNode, lookupNode, type GateSpec, type Project, type TreeNode } from "../../document";
import { palette } from "../../picture";
import { usePlacement } from "../../widgets";
import type { CanvasController } from "../canvasController";
import { GateSymbol, NodeShape } from "../shapes";
import { DISABLED_GREY, MenuFrame, menuContainer, MenuRow, MenuSeparator, MenuTitle } from "./menuParts";

export const NODE_MENU_W = 208;
const LEAVE_MARGIN = 28;
const SUBMENU_CLOSE_MS = 260;
const SPARE_REASON = "SPARE 的主/备件须为基本事件，不能建为门或屋形事件";

export const GATE_CHOICES: { text: string; gate: GateSpec; dynamic?: boolean }[] = [
  { text: "与门", gate: { type: "and" } },
  { text: "或门", gate: { type: "or" } },
  { text: "表决门", gate: { type: "vote", k: 2 } },
  { text: "禁门", gate: { type: "inhibit" } },
  { text: "优先与门 PAND", gate: { type: "pand" }, dynamic: true },
  { text: "顺序门 SEQ", gate: { type: "seq" }, dynamic: true },
  { text: "备件门 SPARE", gate: { type: "spare" }, dynamic: true },
];

export interface MenuAnchor {
  nodeId: string;
  x: number;
  y: number;
}

/** An INHIBIT gate that already has its one input besides the condition. */
export function inhibitFull(project: Project, node: TreeNode | undefined): boolean {
  if (!node || node.gate?.type !== "inhibit") return false;
  const inputs = (node.children ?? []).filter((c) => lookupNode(project.tree.nodes, c)?.kind !== "conditional");
  return inputs.length >= 1;
}

function Sym({ kind }: { kind: string }) {
  return (
    <svg width={22} height={16} viewBox="-11 -8 22 16" style={{ display: "block" }}>
      <NodeShape kind={kind} cx={0} cy={0} radius={6} width={18} color={palette.brand} />
    </svg>
  );
}

function GateSym({ type, k }: { type: string; k?: number }) {
  return (
    <svg width={22} height={16} viewBox="-11 -8 22 16" style={{ display: "block" }}>
      <g transform="scale(0.5)">
        <GateSymbol type={type} k={k} cx={0} cy={0} />
      </g>
    </svg>
  );
}

/** The gate submenu beside the row that opens it: on the right of the menu, or on its left when the canvas has no room there. */
function GateSubmenu({ row, onEnter, children }: { row: RefObject<HTMLDivElement | null>; onEnter(): void; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const place = usePlacement(true, ref, {
    anchor: () => {
      const menu = row.current?.closest('[role="menu"]')?.getBoundingClientRect();
      const r = row.current?.getBoundingClientRect();
      // Its first entry lines up with the row; it overlaps the menu's edge a little.
      return menu && r ? { left: menu.left, right: menu.right, top: r.top - 6, bottom: r.bottom } : null;
    },
    within: () => menuContainer(row.current?.closest<HTMLElement>('[role="menu"]') ?? null),
    side: "right",
    gap: -6,
  });
  return (
    <div
      ref={ref}
      data-testid="gate-submenu"
      role="menu"
      onPointerEnter={onEnter}
      style={{ position: "absolute", ...place, minWidth: 180, background: "#fff", borderRadius: 10, boxShadow: "0 8px 28px rgba(20,32,46,.18)", border: `1px solid ${palette.line}`, padding: "4px 0" }}
    >
      {children}
    </div>
  );
}

export interface NodeMenuProps {
  project: Project;
  anchor: MenuAnchor;
  controller: CanvasController;
  onClose(): void;
}

export function NodeMenu({ project, anchor, controller: c, onClose }: NodeMenuProps) {
  const node = lookupNode(project.tree.nodes, anchor.nodeId);
  const ref = useRef<HTMLDivElement | null>(null);
  const gateRow = useRef<HTMLDivElement | null>(null);
  const [submenu, setSubmenu] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const intermediate = node?.kind === "intermediate";

  useEffect(() => {
    const outside = (target: EventTarget | null) => !(target instanceof Node && ref.current?.contains(target));
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    const press = (e: PointerEvent) => {
      if (outside(e.target)) onClose();
    };
    const move = (e: PointerEvent) => {
      const el = ref.current?.querySelector('[data-testid="node-menu"]');
      const parent = menuContainer(el as HTMLElement | null);
      if (!el || !parent) return;
      const p = parent.getBoundingClientRect();
      const ax = p.left + anchor.x;
      const ay = p.top + anchor.y;
      let l = ax;
      let r = ax;
      let t = ay;
      let b = ay;
      for (const part of ref.current?.querySelectorAll('[data-testid="node-menu"], [data-testid="gate-submenu"]') ?? []) {
        const m = part.getBoundingClientRect();
        l = Math.min(l, m.left);
        r = Math.max(r, m.right);
        t = Math.min(t, m.top);
        b = Math.max(b, m.bottom);
      }
      if (e.clientX < l - LEAVE_MARGIN || e.clientX > r + LEAVE_MARGIN || e.clientY < t - LEAVE_MARGIN || e.clientY > b + LEAVE_MARGIN) onClose();
    };
    window.addEventListener("keydown", key, true);
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("pointermove", move);
    return () => {
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("pointermove", move);
    };
  }, [anchor, onClose]);
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  if (!node) return null;
  const id = node.id;
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const added = (newId: string | null) => {
    if (newId !== null) c.requestFocusNode(newId, {});
  };
  const keepSubmenu = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    setSubmenu(true);
  };
  const leaveSubmenu = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => setSubmenu(false), SUBMENU_CLOSE_MS);
  };

  let rows;
  if (Object.hasOwn(project.floatingRoots ?? {}, id) && node.gate?.type === "fdep") {
    rows = (
      <>
        <MenuTitle>触发事件</MenuTitle>
        <MenuRow testId="menu-row-trig-ref" onClick={run(() => c.openLinkPicker(id, "trigger"))}>引用事件…</MenuRow>
        <MenuRow testId="menu-row-trig-basic" symbol={<Sym kind="basic" />} onClick={run(() => c.addTriggerEvent(id))}>基本事件</MenuRow>
        <MenuRow testId="menu-row-trig-gate" symbol={<Sym kind="intermediate" />} onClick={run(() => c.addTriggerGate(id))}>中间事件</MenuRow>
        <MenuSeparator />
        <MenuTitle>从属事件</MenuTitle>
        <MenuRow testId="menu-row-dep-ref" onClick={run(() => c.openLinkPicker(id, "dependent"))}>引用事件…</MenuRow>
        <MenuSeparator />
        <MenuRow testId="menu-row-del-fdep" accent symbol="🗑" onClick={run(() => c.deleteNode(id))}>删除此 FDEP</MenuRow>
      </>
    );
  } else if (isGateNode(node)) {
    const spare = node.gate?.type === "spare" ? SPARE_REASON : false;
    const broken = Object.hasOwn(project.breaks ?? {}, id);
    const breakRow = intermediate && (
      <>
        <MenuSeparator />
        <MenuRow testId="menu-row-break" onClick={run(() => c.toggleBreak(id))}>{broken ? "取消断开" : "在此断开（转移）"}</MenuRow>
      </>
    );
    rows = inhibitFull(project, node) ? (
      <>
        <div style={{ padding: "8px 12px", fontSize: 12, color: palette.ink3 }}>禁门只能有 1 个输入（已满）</div>
        {breakRow}
      </>
    ) : (
      <>
        <MenuTitle>添加子节点</MenuTitle>
        <div ref={gateRow} style={{ position: "relative" }} onPointerLeave={leaveSubmenu}>
          <MenuRow
            testId="menu-add-gate"
            symbol={<Sym kind="intermediate" />}
            disabled={spare}
            onHover={() => !spare && keepSubmenu()}
            onClick={run(() => added(c.addChild(id, "intermediate")))}
          >
            <span style={{ flex: 1 }}>中间事件</span>▸
          </MenuRow>
          {submenu && !spare && (
            <GateSubmenu row={gateRow} onEnter={keepSubmenu}>
              {GATE_CHOICES.map((g, i) => (
                <div key={g.gate.type}>
                  {i === 4 && <MenuTitle>动态门</MenuTitle>}
                  <MenuRow testId={"gate-choice-" + g.gate.type} symbol={<GateSym type={g.gate.type} k={g.gate.k} />} onClick={run(() => added(c.addGateChild(id, g.gate)))}>
                    {g.text}
                  </MenuRow>
                </div>
              ))}
            </GateSubmenu>
          )}
        </div>
        <MenuRow testId="menu-row-basic" symbol={<Sym kind="basic" />} onClick={run(() => added(c.addChild(id, "basic")))}>基本事件</MenuRow>
        <MenuRow testId="menu-row-undeveloped" symbol={<Sym kind="undeveloped" />} onClick={run(() => added(c.addChild(id, "undeveloped")))}>未展开事件</MenuRow>
        <MenuRow testId="menu-row-house" symbol={<Sym kind="house" />} disabled={spare} onClick={run(() => added(c.addChild(id, "house")))}>屋形事件</MenuRow>
        <MenuSeparator />
        <MenuRow testId="menu-row-ref" onClick={run(() => c.openLinkPicker(id, "dependent"))}>引用已有节点…</MenuRow>
        <MenuSeparator />
        <MenuRow testId="menu-row-ai-1" accent symbol="✦" disabled={spare} onClick={run(() => c.requestAiExpansion(id, node.label, "direct"))}>AI 展开一层</MenuRow>
        <MenuRow testId="menu-row-ai-full" accent symbol="✦" disabled={spare} onClick={run(() => c.requestAiExpansion(id, node.label, "full"))}>AI 补全整棵子树</MenuRow>
        <div data-testid="menu-row-footer" style={{ fontSize: 10.5, color: DISABLED_GREY, padding: "6px 12px 4px" }}>
          ⇥ 加同级　⏎ 加子级
        </div>
        {breakRow}
      </>
    );
  } else {
    rows = (
      <MenuRow testId="menu-row-new-fdep" symbol={<Sym kind="basic" />} onClick={run(() => c.createFloatingFDEP(id))}>
        以此为从属新建功能相关门
      </MenuRow>
    );
  }
  return (
    <div ref={ref}>
      <MenuFrame testId="node-menu" x={anchor.x} y={anchor.y} width={NODE_MENU_W}>
        {rows}
      </MenuFrame>
    </div>
  );
}

