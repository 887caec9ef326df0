// The canvas of one document view: the scene drawn live in one SVG under a camera, with hover, the
// label tooltip, flashes, entrance animations, focus requests, candidate framing, panning, wheel
// zoom and the zoom control. Needs the scene, the layers of ./canvasTree and the camera. Takes the
// document and interface values as props and reports through callbacks, so it holds no document
// data; `CanvasEditor` binds it to the stores. The drawn layers are memoised on the scene, and the
// camera is one transform on the group that holds them.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { AnalyzeResult } from "../analysis";
import { getNode, lookupNode, pathKey } from "../document";
import type { NodePath, Project } from "../document";
import { candidateState, type CandidateState, type ProposalSession } from "../assistant/proposalStore";
import { ghostId, withGhostChildren } from "../assistant/ghosts";
import {
  buttonZoom,
  candidateBox,
  centerOnInstance,
  cullWindow,
  fitCamera,
  frameBox,
  keepInView,
  panBy,
  sameBox,
  type Box,
  wheelZoom,
  worldToScreen,
} from "./camera";
import type { NodeHandlers } from "./canvasNode";
import { canvasLayout, cometOrbit, deriveScene, entranceDelays, firstFocusInstance, newNodeIds, probabilityMap, type SceneTree } from "./canvasScene";
import { CANVAS_CSS, CANVAS_ID_FONT, lodClasses } from "./canvasStyles";
import { BlockHandle, CanvasDefs, FlashGlows, TreeEdges, TreeNodes, TreeSymbols, type NodeLook } from "./canvasTree";
import type { DisplayMode, LayoutInstance } from "../picture/layout";
import { leafRadiusOf, nodeSizeOf, tierRadius } from "../picture/nodeSize";
import { palette } from "../picture/palette";
import { useCanvasCamera } from "./useCanvasCamera";

export interface FocusRequest {
  nodeId: string;
  seq: number;
  select: boolean;
  gentle: boolean;
}

export interface NodeFlash {
  /** Old id → new id. */
  map: Record<string, string>;
  key: number;
}

export interface CanvasViewProps {
  docId: string;
  project: Project;
  selectedPath: NodePath | null;
  selectedPaths: readonly NodePath[];
  displayMode: DisplayMode;
  result: AnalyzeResult | null;
  showNodeProbs: boolean;
  nameInCircle: boolean;
  nodeFlash: NodeFlash | null;
  focusRequest: FocusRequest | null;
  aiCameraFree: boolean;
  /** The assistant is running for this document. */
  streaming: boolean;
  /** The program's proposal session (only one of this document counts). */
  proposal: ProposalSession | null;
  selectPath(path: NodePath | null): void;
  clearNodeFlash(): void;
  setAiCameraFree(flag: boolean): void;
  requestFocusNode(nodeId: string, options: { select?: boolean; gentle?: boolean }): void;
}

const DEFAULT_W = 1000;
const DEFAULT_H = 700;
const HOVER_RELEASE_MS = 100;
const TOOLTIP_DELAY_MS = 500;
const FLASH_CLEAR_MS = 1700;
const EMPTY_MAP: ReadonlyMap<string, number> = new Map<string, number>();

interface Hover {
  inst: LayoutInstance;
  tree: SceneTree;
}

/** Half the height of a node's screen box, for the tooltip. */
function halfHeight(project: Project, nodeId: string): number {
  const node = getNode(project, nodeId);
  if (!node) return 24;
  if (node.kind === "top" || node.kind === "intermediate") return 24;
  if (node.kind === "conditional") return 16;
  return leafRadiusOf(node, nodeSizeOf(project));
}

function useContainerSize(ref: { current: HTMLDivElement | null }): { W: number; H: number } {
  const [size, setSize] = useState({ W: 0, H: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const W = Math.round(r.width);
      const H = Math.round(r.height);
      setSize((s) => (s.W === W && s.H === H ? s : { W, H }));
    };
    measure();
    if (typeof ResizeObserver === "function") {
      const ro = new ResizeObserver(measure);
      ro.observe(el);
      return () => ro.disconnect();
    }
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [ref]);
  return size;
}

export function CanvasView(props: CanvasViewProps) {
  const { docId, project, displayMode, result, showNodeProbs, nameInCircle, nodeFlash, focusRequest, aiCameraFree, streaming } = props;
  const rootRef = useRef<HTMLDivElement | null>(null);
  const { W, H } = useContainerSize(rootRef);
  const { camera, cameraRef, setCamera, animateTo } = useCanvasCamera();

  // Callbacks from the latest props, for handlers and effects that must not re-subscribe.
  const latest = useRef(props);
  latest.current = props;

  // --- The scene -----------------------------------------------------------------------------
  const session = props.proposal && props.proposal.docId === docId ? props.proposal : null;
  const ready = session && session.status === "ready" ? session : null;
  const displayProject = useMemo(
    () => (ready ? withGhostChildren(project, ready.targetId, ready.candidates, ready.gate) : project),
    [project, ready],
  );
  const probs = useMemo(() => probabilityMap(result), [result]);
  const probsShown = showNodeProbs && probs.size > 0;
  const layout = useMemo(
    () => canvasLayout({ project: displayProject, displayMode, nameInCircle, probsShown }),
    [displayProject, displayMode, nameInCircle, probsShown],
  );
  const scene = useMemo(() => deriveScene(displayProject, layout), [displayProject, layout]);
  const sceneRef = useRef(scene);
  sceneRef.current = scene;
  const nodes = displayProject.tree.nodes;
  const size = nodeSizeOf(displayProject);

  // New ids since the previous drawing drive the entrance animation.
  const prevIds = useRef<ReadonlySet<string> | null>(null);
  const fresh = useMemo(() => newNodeIds(prevIds.current, scene.drawnIds), [scene]);
  useEffect(() => {
    prevIds.current = scene.drawnIds;
  }, [scene]);
  const delays = useMemo(() => (fresh.size === 0 ? EMPTY_MAP : entranceDelays(scene.all, fresh)), [scene, fresh]);

  // --- Hover and tooltip ---------------------------------------------------------------------
  const [hover, setHover] = useState<Hover | null>(null);
  const [tooltip, setTooltip] = useState<Hover | null>(null);
  const hoverRelease = useRef<ReturnType<typeof setTimeout> | null>(null);
  const tooltipTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pressed = useRef(false);

  const clearTimer = (t: { current: ReturnType<typeof setTimeout> | null }) => {
    if (t.current !== null) {
      clearTimeout(t.current);
      t.current = null;
    }
  };

  const handlersByTree = useMemo(() => {
    const map = new Map<string, NodeHandlers>();
    for (const tree of scene.trees) {
      map.set(tree.key, {
        enter(inst, withTooltip) {
          clearTimer(hoverRelease);
          clearTimer(tooltipTimer);
          setHover({ inst, tree });
          setTooltip(null);
          if (withTooltip && !pressed.current) {
            tooltipTimer.current = setTimeout(() => {
              tooltipTimer.current = null;
              if (!pressed.current) setTooltip({ inst, tree });
            }, TOOLTIP_DELAY_MS);
          }
        },
        leave() {
          clearTimer(tooltipTimer);
          setTooltip(null);
          clearTimer(hoverRelease);
          hoverRelease.current = setTimeout(() => {
            hoverRelease.current = null;
            setHover(null);
          }, HOVER_RELEASE_MS);
        },
      });
    }
    return map;
  }, [scene]);

  useEffect(
    () => () => {
      clearTimer(hoverRelease);
      clearTimer(tooltipTimer);
    },
    [],
  );

  // --- How nodes look --------------------------------------------------------------------------
  const selectedKeys = useMemo(() => new Set(props.selectedPaths.map((p) => pathKey(p))), [props.selectedPaths]);
  const selectedId = props.selectedPath && props.selectedPath.length > 0 ? props.selectedPath[props.selectedPath.length - 1] : null;
  const flashOld = useMemo(() => {
    const m = new Map<string, string>();
    if (nodeFlash) for (const [oldId, newId] of Object.entries(nodeFlash.map)) m.set(newId, oldId);
    return m;
  }, [nodeFlash]);
  const flashed = useMemo(() => new Set(flashOld.keys()), [flashOld]);
  const ghostStates = useMemo(() => {
    const m = new Map<string, CandidateState>();
    if (ready) for (const c of ready.candidates) m.set(ghostId(c.id), candidateState(ready, c.id));
    return m;
  }, [ready]);
  const breaksN = useMemo(() => {
    const m = new Map<string, number>();
    for (const [id, b] of Object.entries(displayProject.breaks ?? {})) m.set(id, b.n);
    return m;
  }, [displayProject.breaks]);
  const floatingRoots = useMemo(() => new Set(Object.keys(displayProject.floatingRoots ?? {})), [displayProject.floatingRoots]);
  const hoveredInst = hover?.inst ?? null;

  const lookFor = useCallback(
    (tree: SceneTree): NodeLook => ({
      selectedKeys,
      selectedId,
      probs,
      showProbs: showNodeProbs,
      nameInCircle,
      flashOld,
      flashKey: nodeFlash?.key ?? 0,
      ghostStates,
      breaksN,
      floatingRoots,
      placeCount: scene.placeCount,
      spareRoles: scene.spareRoles,
      hovered: hover && hover.tree === tree ? hoveredInst : null,
    }),
    [selectedKeys, selectedId, probs, showNodeProbs, nameInCircle, flashOld, nodeFlash, ghostStates, breaksN, floatingRoots, scene, hover, hoveredInst],
  );

  // While the assistant thinks about candidates for a drawn node, the comet's orbit marks it. The
  // moving comet itself belongs to the assistant's proposal view; here its still, dashed orbit.
  const thinkingTarget = session && session.status === "thinking" ? session.targetId : null;
  const orbit = useMemo(() => (thinkingTarget === null ? null : cometOrbit(displayProject, scene.all, thinkingTarget)), [thinkingTarget, displayProject, scene]);

  // --- The drawing window: nodes far outside the view are not drawn ---------------------------
  const windowRef = useRef<Box | null>(null);
  const nextWindow = cullWindow(camera, W, H);
  if (!sameBox(windowRef.current, nextWindow)) windowRef.current = nextWindow;
  const drawWindow = windowRef.current;

  // --- The drawn layers (independent of the camera but for the drawing window) --------------
  const layers = useMemo(() => {
    const [main, ...blocks] = scene.trees;
    const mainLook = lookFor(main);
    const ghostNumbers: ReactNode[] = [];
    if (ready) {
      ready.candidates.forEach((c, i) => {
        const gid = ghostId(c.id);
        const state = ghostStates.get(gid);
        for (const inst of scene.all) {
          if (inst.nodeId !== gid) continue;
          const r = leafRadiusOf(lookupNode(nodes, gid), size);
          ghostNumbers.push(
            <text
              key={gid + ":" + pathKey(inst.path)}
              x={inst.x - r - 6}
              y={inst.y - r + 2}
              textAnchor="end"
              fontSize={10}
              fontWeight={600}
              fontFamily={CANVAS_ID_FONT}
              fill={palette.ink3}
              opacity={state === "dropped" ? 0.4 : 0.85}
            >
              {i + 1}
            </text>,
          );
        }
      });
    }
    return (
      <>
        <rect className="tovra-dotgrid" x={-20000} y={-20000} width={40000} height={40000} fill="url(#dotgrid)" />
        <TreeEdges tree={main} nodes={nodes} size={size} delays={delays} />
        <FlashGlows all={scene.all} nodes={nodes} size={size} flashed={flashed} flashKey={nodeFlash?.key ?? 0} />
        <TreeSymbols tree={main} nodes={nodes} size={size} delays={delays} window={drawWindow} />
        <TreeNodes tree={main} nodes={nodes} size={size} delays={delays} look={mainLook} handlers={handlersByTree.get(main.key)!} window={drawWindow} />
        {blocks.map((tree) => (
          <g key={tree.key} transform={`translate(${tree.x} ${tree.y})`}>
            <BlockHandle tree={tree} />
            <TreeEdges tree={tree} nodes={nodes} size={size} delays={delays} />
            <TreeSymbols tree={tree} nodes={nodes} size={size} delays={delays} window={drawWindow} />
            <TreeNodes tree={tree} nodes={nodes} size={size} delays={delays} look={lookFor(tree)} handlers={handlersByTree.get(tree.key)!} window={drawWindow} />
          </g>
        ))}
        {orbit !== null && (
          <g data-testid="ghost-comet" pointerEvents="none">
            <path data-testid="comet-track" d={orbit} fill="none" stroke="none" />
            <path className="tovra-comet-static" d={orbit} fill="none" stroke={palette.accent} strokeWidth={1.6} strokeDasharray="4 5" opacity={0.7} />
          </g>
        )}
        {ready && <g data-testid="ghost-layer">{ghostNumbers}</g>}
      </>
    );
  }, [scene, nodes, size, delays, flashed, nodeFlash, lookFor, handlersByTree, ready, ghostStates, drawWindow, orbit]);

  // --- Camera: fit on the first real size -------------------------------------------------------
  const fitted = useRef(false);
  const fit = useCallback(() => {
    const { W: w, H: h } = sizeRef.current;
    const cam = fitCamera(sceneRef.current.bounds, w, h);
    if (cam) setCamera(cam);
  }, [setCamera]);
  const sizeRef = useRef({ W, H });
  sizeRef.current = { W, H };
  // A layout effect: the size is measured before the first paint, so the fitted view is the first
  // one painted (a passive effect would paint one frame of the unfitted tree at the top left).
  useLayoutEffect(() => {
    if (fitted.current || W <= 0 || H <= 0) return;
    fitted.current = true;
    fit();
  }, [W, H, fit]);

  // --- Camera moves by the user --------------------------------------------------------------
  const userMoved = useCallback(() => {
    const p = latest.current;
    if (p.streaming && !p.aiCameraFree) p.setAiCameraFree(true);
  }, []);

  useEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const target = e.target as Element | null;
      if (target && typeof target.closest === "function" && target.closest('[role="dialog"]')) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      setCamera((cam) => wheelZoom(cam, e.deltaY, e.clientX - r.left, e.clientY - r.top));
      userMoved();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [setCamera, userMoved]);

  const [panning, setPanning] = useState(false);
  const panAnchor = useRef<{ x: number; y: number } | null>(null);
  const onPointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey) return;
    panAnchor.current = { x: e.clientX, y: e.clientY };
    const move = (ev: PointerEvent) => {
      const a = panAnchor.current;
      if (!a) return;
      const dx = ev.clientX - a.x;
      const dy = ev.clientY - a.y;
      if (dx === 0 && dy === 0) return;
      panAnchor.current = { x: ev.clientX, y: ev.clientY };
      setPanning(true);
      setCamera((cam) => panBy(cam, dx, dy));
      userMoved();
    };
    const up = () => {
      panAnchor.current = null;
      setPanning(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };

  // Any press hides the tooltip and keeps it away until the press ends.
  const onPressCapture = () => {
    pressed.current = true;
    clearTimer(tooltipTimer);
    setTooltip(null);
    const release = () => {
      pressed.current = false;
      window.removeEventListener("pointerup", release, true);
      window.removeEventListener("pointercancel", release, true);
    };
    window.addEventListener("pointerup", release, true);
    window.addEventListener("pointercancel", release, true);
  };

  // --- Focus requests, counted from the sequence number present at creation -------------------
  const focusBase = useRef(focusRequest?.seq ?? 0);
  const lastFocus = useRef(focusBase.current);
  useEffect(() => {
    if (!focusRequest || focusRequest.seq <= lastFocus.current) return;
    lastFocus.current = focusRequest.seq;
    const { W: w, H: h } = sizeRef.current;
    if (w <= 0 || h <= 0) return;
    const inst = firstFocusInstance(sceneRef.current.all, focusRequest.nodeId);
    if (!inst) return;
    const cam = cameraRef.current;
    animateTo(focusRequest.gentle ? keepInView(w, h, inst, cam) : centerOnInstance(w, h, inst, cam));
    if (focusRequest.select) latest.current.selectPath(inst.path);
  }, [focusRequest, animateTo, cameraRef]);

  // --- Framing newly proposed candidates ------------------------------------------------------
  const framedKey = useRef<string | null>(null);
  useEffect(() => {
    if (!ready) {
      if (!session) framedKey.current = null;
      return;
    }
    const key = [docId, ready.targetId, ...ready.candidates.map((c) => c.id)].join("\u0000");
    if (framedKey.current === key) return;
    framedKey.current = key;
    if (latest.current.aiCameraFree) return;
    const { W: w, H: h } = sizeRef.current;
    if (w <= 0 || h <= 0) return;
    const ids = new Set(ready.candidates.map((c) => ghostId(c.id)));
    const candidates = scene.all.filter((i) => ids.has(i.nodeId));
    const targets = scene.all.filter((i) => i.nodeId === ready.targetId);
    const box = candidateBox([...candidates, ...targets], { radius: tierRadius(size), boxH: 48, barGap: 104 });
    if (box && candidates.length > 0) animateTo(frameBox(w, h, box, cameraRef.current));
  }, [ready, session, docId, scene, size, animateTo, cameraRef]);

  // --- Flash clearing -------------------------------------------------------------------------
  useEffect(() => {
    if (!nodeFlash) return;
    const t = setTimeout(() => latest.current.clearNodeFlash(), FLASH_CLEAR_MS);
    return () => clearTimeout(t);
  }, [nodeFlash]);

  // --- Overlays -------------------------------------------------------------------------------
  let tooltipEl: ReactNode = null;
  if (tooltip) {
    const node = getNode(displayProject, tooltip.inst.nodeId);
    if (node) {
      const x = tooltip.tree.x + tooltip.inst.x;
      const y = tooltip.tree.y + tooltip.inst.y - halfHeight(displayProject, node.id);
      const p = worldToScreen(camera, x, y);
      tooltipEl = (
        <div
          role="tooltip"
          data-testid="event-label-tip"
          style={{
            position: "absolute",
            left: p.x,
            top: p.y - 6,
            transform: "translate(-50%, -100%)",
            background: palette.ink,
            color: "#fff",
            fontSize: 11,
            lineHeight: 1.4,
            padding: "6px 10px",
            borderRadius: 6,
            maxWidth: 300,
            width: "max-content",
            overflowWrap: "anywhere",
            wordBreak: "break-all",
            pointerEvents: "none",
            zIndex: 5,
          }}
        >
          {node.label}
        </div>
      );
    }
  }

  const svgW = W > 0 ? W : DEFAULT_W;
  const svgH = H > 0 ? H : DEFAULT_H;
  const rootStyle: CSSProperties = { position: "relative", width: "100%", height: "100%", overflow: "hidden", background: palette.canvas };
  const zoomButton: CSSProperties = {
    border: "none",
    background: "transparent",
    color: palette.ink,
    fontSize: 14,
    width: 28,
    height: 26,
    cursor: "pointer",
    padding: 0,
  };

  return (
    <div ref={rootRef} className="tovra-canvas" data-testid="canvas-root" style={rootStyle} onPointerDownCapture={onPressCapture}>
      <style>{CANVAS_CSS}</style>
      <svg
        className={lodClasses(camera.k) || undefined}
        width={svgW}
        height={svgH}
        style={{ display: "block", background: palette.canvas, userSelect: "none", cursor: panning ? "grabbing" : "grab" }}
        onPointerDown={onPointerDown}
      >
        <CanvasDefs />
        <g className="tovra-camera" data-testid="canvas-camera" transform={`translate(${camera.tx} ${camera.ty}) scale(${camera.k})`}>
          {layers}
        </g>
      </svg>
      {tooltipEl}
      {streaming && aiCameraFree && (
        <button
          type="button"
          title="继续自动聚焦 AI 正在生成的节点"
          data-testid="follow-ai"
          onPointerDown={(e) => e.stopPropagation()}
          onClick={() => {
            const p = latest.current;
            p.setAiCameraFree(false);
            if (p.focusRequest) p.requestFocusNode(p.focusRequest.nodeId, { select: false });
          }}
          style={{
            position: "absolute",
            top: 12,
            left: "50%",
            transform: "translateX(-50%)",
            background: palette.brand,
            color: "#fff",
            border: "none",
            borderRadius: 999,
            padding: "6px 14px",
            fontSize: 12,
            cursor: "pointer",
          }}
        >
          <span style={{ color: palette.accent }}>▶</span>
          {" 恢复跟随 AI"}
        </button>
      )}
      <div
        data-testid="zoom-control"
        onPointerDown={(e) => e.stopPropagation()}
        style={{
          position: "absolute",
          right: 14,
          bottom: 14,
          display: "flex",
          alignItems: "center",
          background: "#fff",
          border: `1px solid ${palette.hairline}`,
          borderRadius: 8,
          boxShadow: "0 1px 3px rgba(22,32,46,0.08)",
          padding: "0 2px",
        }}
      >
        <button type="button" title="缩小" data-testid="zoom-out" style={zoomButton} onClick={() => setCamera((c) => buttonZoom(c, W || DEFAULT_W, H || DEFAULT_H, "out"))}>
          −
        </button>
        <span data-testid="zoom-level" style={{ fontSize: 11, color: palette.ink2, minWidth: 40, textAlign: "center", fontFamily: CANVAS_ID_FONT }}>
          {Math.round(camera.k * 100) + "%"}
        </span>
        <button type="button" title="放大" data-testid="zoom-in" style={zoomButton} onClick={() => setCamera((c) => buttonZoom(c, W || DEFAULT_W, H || DEFAULT_H, "in"))}>
          ＋
        </button>
        <button type="button" title="适应窗口（F / 双击空白）；Shift+拖 框选放大" data-testid="zoom-fit" style={zoomButton} onClick={() => fit()}>
          ⤢
        </button>
      </div>
    </div>
  );
}
