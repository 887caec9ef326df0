// The canvas's interaction bound to a view: the pointer states through ./useInteraction with a host
// made of the view's camera, scene and controller, the canvas keys on the window, and the double
// click (on a node: centre on it and select it; on empty canvas: fit).
import { useCallback, useEffect, useRef, useState } from "react";
import type { LayoutInstance } from "../../picture";
import { panBy, zoomBoxCamera, type Camera } from "../camera";
import type { CanvasController, CanvasState } from "../canvasController";
import type { Scene } from "../canvasScene";
import { canvasKey, keyInput } from "./canvasKeys";
import { draggingHandle } from "./draggingHandle";
import { blockOfTarget, blockScene } from "./blockTargets";
import { draggingBlock } from "./draggingBlock";
import { press } from "./idle";
import { linking, type WireDrop } from "./linking";
import type { Interaction, InteractionHost, PointerSample } from "./types";
import { WireActionMenu } from "../menus/WireActionMenu";
import { useInteraction } from "./useInteraction";

export interface InteractionView {
  root: { current: HTMLDivElement | null };
  latest: { current: { state: CanvasState; controller: CanvasController } };
  scene: { current: Scene };
  camera: { current: Camera };
  size: { current: { W: number; H: number } };
  /** Moves the camera; `live` for a gesture's step (see ../useCanvasCamera). */
  setCamera(update: (cam: Camera) => Camera, live?: boolean): void;
  userMoved(): void;
  fit(): void;
}

/** The drawn instance of the node element an event came from, or null for empty canvas. */
export function instanceOfTarget(all: readonly LayoutInstance[], target: EventTarget | null): LayoutInstance | null {
  const el = target instanceof Element ? target.closest("[data-node-id]") : null;
  const testId = el?.getAttribute("data-testid");
  if (!testId || !testId.startsWith("node-")) return null;
  const key = testId.slice("node-".length);
  return all.find((i) => i.path.join("/") === key && i.xfer !== "out") ?? all.find((i) => i.path.join("/") === key) ?? null;
}

export function useCanvasInteraction(v: InteractionView) {
  const view = useRef(v);
  view.current = v;

  const host = useCallback((refresh: () => void): InteractionHost => {
    const { latest, scene, camera, size, setCamera, userMoved } = view.current;
    const c = latest.current.controller;
    return {
      camera: () => camera.current,
      size: () => size.current,
      instances: () => scene.current.all,
      panBy(dx, dy) {
        setCamera((cam) => panBy(cam, dx, dy), true);
        userMoved();
      },
      panEnd: () => setCamera((cam) => cam),
      zoomBox(rect) {
        const { W, H } = size.current;
        setCamera((cam) => zoomBoxCamera(cam, W, H, rect));
        userMoved();
      },
      selectPath: (p) => c.selectPath(p),
      toggleSelect: (p) => c.toggleSelect(p),
      selectMany: (ps) => c.selectMany(ps),
      project: () => latest.current.state.project,
      setFreePositions: (positions) => c.setFreePositions(positions),
      schedule(ms, fn) {
        const t = setTimeout(fn, ms);
        return () => clearTimeout(t);
      },
      refresh,
      startProposal: (nodeId) => c.startProposal(latest.current.state.docId, nodeId),
      previewNodeSize: (id, d, v) => c.previewNodeSize(id, d, v),
      moveBlock: (kind, id, x, y) => (kind === "floating" ? c.moveFloatingFDEP(id, x, y) : c.moveBreak(id, x, y)),
      setNodeSize: (id, d, v) => (d === "width" ? c.setNodeWidth(id, v) : c.setNodeRadius(id, v)),
      isGhost: (nodeId) => latest.current.state.proposal?.ghosts.has(nodeId) ?? false,
    };
  }, []);
  const nodeAt = useCallback((t: EventTarget | null) => instanceOfTarget(view.current.scene.current.all, t), []);
  const [wireMenu, setWireMenu] = useState<WireDrop | null>(null);
  const begin = useCallback(
    (target: EventTarget | null, p: PointerSample, refresh: () => void): Interaction => {
      const h = host(refresh);
      const port = target instanceof Element ? target.closest("[data-port]")?.getAttribute("data-port") : null;
      const gate = port ? view.current.scene.current.all.find((i) => i.xfer !== "out" && i.path.join("/") === port) : undefined;
      if (gate) return linking(h, p, gate, setWireMenu);
      const handle = target instanceof Element ? target.closest("[data-size-handle]")?.getAttribute("data-size-handle") : null;
      if (handle) return draggingHandle(h, p, handle);
      const block = blockOfTarget(view.current.scene.current, h.project(), target);
      if (block) return draggingBlock(h, p, block, blockScene(view.current.scene.current));
      return press(h, p, nodeAt(target));
    },
    [host, nodeAt],
  );
  const { interaction, onPointerDown } = useInteraction(v.root, begin);
  const closeWireMenu = useCallback(() => setWireMenu(null), []);
  const wireActions = wireMenu && (
    <WireActionMenu
      x={wireMenu.x}
      y={wireMenu.y}
      onMove={() => view.current.latest.current.controller.moveAt(wireMenu.targetPath, wireMenu.sourceId)}
      onLink={() => view.current.latest.current.controller.link(wireMenu.sourceId, wireMenu.targetId)}
      onClose={closeWireMenu}
    />
  );

  const onDoubleClick = useCallback((e: React.MouseEvent) => {
    const handle = e.target instanceof Element ? e.target.closest("[data-size-handle]") : null;
    if (handle) {
      const id = handle.getAttribute("data-size-handle")!;
      const c = view.current.latest.current.controller;
      if (handle.getAttribute("data-dimension") === "width") c.setNodeWidth(id, null);
      else c.setNodeRadius(id, null);
      return;
    }
    const inst = nodeAt(e.target);
    if (inst) view.current.latest.current.controller.requestFocusNode(inst.nodeId, { select: true });
    else view.current.fit();
  }, [nodeAt]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const { state, controller } = view.current.latest.current;
      const used = canvasKey(keyInput(e), {
        topId: state.project.tree.topEventId,
        selectedPath: state.selectedPath,
        selectedPaths: state.selectedPaths,
        fit: view.current.fit,
        controller,
      });
      if (used) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return { interaction, onPointerDown, onDoubleClick, nodeAt, wireActions };
}
