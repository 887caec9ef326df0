// The canvas of one document view: the scene drawn live in one SVG under a camera, with hover, the
// label tooltip, flashes, entrance animations, focus requests, candidate framing, wheel zoom and the
// zoom control; pointer gestures and keys go to the states of ./interaction. Needs the scene, the
// layers of ./canvasTree and the camera; the assistant's proposal (comet, ghost layer, bar) comes in through the state. Draws the `state` it is given and reports through its `controller`, so it holds no document data;
// `CanvasEditor` binds it to the stores. The drawn layers are memoised on the scene and drawn a
// tile at a time near the view; the camera is one transform on the group that holds them, and the
// steps of a pan or a wheel zoom are one CSS transform of the whole drawing until the gesture ends
// or rests (./useCanvasCamera); the root's `data-drawing` says when the drawing is exact again.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore, type CSSProperties } from "react";
import { pathKey, type NodeMap } from "../document";
import { nodeSizeOf, palette, tierRadius } from "../picture";
import { shapedLayout, type ShapedLayout } from "./canvasShape";
import { buttonZoom, candidateBox, centerOnInstance, cullWindow, fitCamera, frameBox, keepInView, windowServes, type Box, type Camera } from "./camera";
import type { CanvasController, CanvasState } from "./canvasController";
import { cometOrbit, deriveScene, entranceDelays, firstFocusInstance, newNodeIds, probabilityMap, proposalBarAnchor, shownPlaces, type Scene, type SceneTree } from "./canvasScene";
import { lodClasses } from "./canvasStyles";
import { drawsFar, sameZoomDrawing, SKETCH_ZOOM } from "./canvasFar";
import { CanvasDefs, FlashGlows, type NodeLook } from "./canvasTree";
import { DrawnTrees, treeLayers } from "./canvasLayers";
import { FollowButton } from "./FollowButton";
import { LabelTooltip } from "./LabelTooltip";
import { useCanvasCamera, type CanvasCamera, type ShowLive } from "./useCanvasCamera";
import { useCanvasGestures } from "./useCanvasGestures";
import { ChargeRing, DragGuideLines, HoverPort, InteractionOverlay, WireLayer } from "./interaction/InteractionOverlay";
import { SizeHandles, SizeSnapMarks } from "./interaction/SizeHandles";
import { useCanvasInteraction } from "./interaction/useCanvasInteraction";
import { useCanvasMenus } from "./menus/useCanvasMenus";
import { useCanvasHover } from "./useCanvasHover";
import { ZoomControl } from "./ZoomControl";

export type { FocusRequest, NodeFlash } from "./canvasController";

export interface CanvasViewProps {
  state: CanvasState;
  controller: CanvasController;
}

const DEFAULT_W = 1000;
const DEFAULT_H = 700;
const FLASH_CLEAR_MS = 1700;
const EMPTY_MAP: ReadonlyMap<string, number> = new Map<string, number>();
const NO_GHOSTS: ReadonlyMap<string, never> = new Map<string, never>();

/** The container's size; `known` once it was measured (before the first paint). */
function useContainerSize(ref: { current: HTMLDivElement | null }): { W: number; H: number; known: boolean } {
  const [size, setSize] = useState({ W: 0, H: 0, known: false });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const W = Math.round(r.width);
      const H = Math.round(r.height);
      setSize((s) => (s.known && s.W === W && s.H === H ? s : { W, H, known: true }));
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

/**
 * The CSS transform that shows the live camera over a drawing made with `drawn` (none when they
 * are the same): the drawing scaled about the svg's top left corner and moved.
 */
function liveTransform(live: Camera, drawn: Camera): string {
  if (live.tx === drawn.tx && live.ty === drawn.ty && live.k === drawn.k) return "";
  const s = live.k / drawn.k;
  return `translate(${live.tx - s * drawn.tx}px, ${live.ty - s * drawn.ty}px) scale(${s})`;
}

/**
 * Shows the live camera over the drawing made with `drawn`, and says on the canvas root whether
 * the drawing as painted is the one made with the live camera (`data-drawing`: "exact") or a
 * transform of another ("live"), for those that must wait for the exact drawing.
 */
function showCamera(root: HTMLDivElement | null, svg: SVGSVGElement, live: Camera, drawn: Camera) {
  const transform = liveTransform(live, drawn);
  svg.style.transform = transform;
  if (root) root.dataset.drawing = transform === "" ? "exact" : "live";
}

/** The zoom control showing the live zoom: a gesture's steps redraw only the control. */
function LiveZoomControl({ camera, ...rest }: { camera: CanvasCamera; onZoom(direction: "in" | "out"): void; onFit(): void }) {
  const zoom = useSyncExternalStore(camera.watch, () => camera.cameraRef.current.k);
  return <ZoomControl zoom={zoom} {...rest} />;
}

export function CanvasView({ state, controller }: CanvasViewProps) {
  const { docId, project, displayMode, result, showNodeProbs, nameInCircle, nodeFlash, focusRequest, aiCameraFree, streaming, proposal } = state;
  const rootRef = useRef<HTMLDivElement | null>(null);
  const { W, H, known: sized } = useContainerSize(rootRef);
  const svgRef = useRef<SVGSVGElement | null>(null);
  const showLive = useRef<ShowLive | null>(null);
  const liveCamera = useCanvasCamera(showLive);
  const { camera, cameraRef, setCamera, animateTo } = liveCamera;

  // The latest state and controller, for handlers and effects that must not re-subscribe.
  const latest = useRef({ state, controller });
  latest.current = { state, controller };

  // --- Camera: fit, and the gestures and keys of ./interaction ---------------------------------
  const fitted = useRef(false);
  const sizeRef = useRef({ W, H });
  sizeRef.current = { W, H };
  const fit = useCallback(() => {
    const { W: w, H: h } = sizeRef.current;
    const cam = fitCamera(sceneRef.current.bounds, w, h);
    if (cam) setCamera(cam);
  }, [setCamera]);
  const userMoved = useCallback(() => {
    const { state: s, controller: c } = latest.current;
    if (s.streaming && !s.aiCameraFree) c.setAiCameraFree(true);
  }, []);
  useCanvasGestures(rootRef, setCamera, userMoved);
  const sceneRef = useRef<Scene>(null!);
  const { interaction, onPointerDown, onDoubleClick, nodeAt, wireActions } = useCanvasInteraction({ root: rootRef, latest, scene: sceneRef, camera: cameraRef, size: sizeRef, setCamera, userMoved, fit });
  const menus = useCanvasMenus({ root: rootRef, camera: cameraRef, controller: () => latest.current.controller, nodeAt });

  // --- The scene -----------------------------------------------------------------------------
  // A drag's preview changes with every move of the gesture: the state drawn is its key. A drag
  // that shifts places is drawn from the scene at its press, the moved places under one transform.
  const shift = interaction.shift ?? null;
  const dragKeys = shift?.keys ?? null;
  const preview = interaction.display && !shift ? interaction : null;
  const displayProject = useMemo(() => {
    const shown = proposal ? proposal.display(project) : project;
    return preview?.display ? preview.display(shown) : shown;
  }, [project, proposal, preview]);
  const ghosts = proposal?.ghosts ?? NO_GHOSTS;
  const probs = useMemo(() => probabilityMap(result), [result]);
  const probsShown = showNodeProbs && probs.size > 0;
  // An edit that changes no shape (a name, a value) keeps the layout and the node map it was made
  // from (`shapeNodes`): the layers that draw shapes alone are not drawn again.
  const lastLayout = useRef<ShapedLayout | null>(null);
  const shaped = useMemo(
    () => (lastLayout.current = shapedLayout(lastLayout.current, { project: displayProject, displayMode, nameInCircle, probsShown })),
    [displayProject, displayMode, nameInCircle, probsShown],
  );
  const layout = shaped.layout;
  const shapeNodes = shaped.nodes;
  const lastScene = useRef<{ scene: Scene; nodes: NodeMap } | null>(null);
  const scene = useMemo(() => {
    const last = lastScene.current;
    const next = deriveScene(displayProject, layout, last?.scene ?? null, last?.nodes ?? null);
    lastScene.current = { scene: next, nodes: displayProject.tree.nodes };
    return next;
  }, [displayProject, layout]);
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

  const { hover, tooltip, handlersByTree, onPressCapture } = useCanvasHover(scene.trees);

  // --- How nodes look --------------------------------------------------------------------------
  const selectedKeys = useMemo(() => new Set(state.selectedPaths.map((p) => pathKey(p))), [state.selectedPaths]);
  const selectedIds = useMemo(() => new Set(state.selectedPaths.map((p) => p[p.length - 1])), [state.selectedPaths]);
  const selectedId = state.selectedPath && state.selectedPath.length > 0 ? state.selectedPath[state.selectedPath.length - 1] : null;
  const flashOld = useMemo(() => {
    const m = new Map<string, string>();
    if (nodeFlash) for (const [oldId, newId] of Object.entries(nodeFlash.map)) m.set(newId, oldId);
    return m;
  }, [nodeFlash]);
  const flashed = useMemo(() => new Set(flashOld.keys()), [flashOld]);
  const breaksN = useMemo(() => {
    const m = new Map<string, number>();
    for (const [id, b] of Object.entries(displayProject.breaks ?? {})) m.set(id, b.n);
    return m;
  }, [displayProject.breaks]);
  const floatingRoots = useMemo(() => new Set(Object.keys(displayProject.floatingRoots ?? {})), [displayProject.floatingRoots]);
  const hoveredInst = hover?.inst ?? null;
  // The hovered place as drawn now (absolute): the hover record keeps the place of its entry.
  const hoverNow = useMemo(() => (hover ? (scene.all.find((i) => i.xfer === hover.inst.xfer && pathKey(i.path) === pathKey(hover.inst.path)) ?? null) : null), [hover, scene]);

  // One look per tree while its values hold: the node tiles are memoised on it.
  const lookFor = useMemo(() => {
    const looks = new WeakMap<SceneTree, NodeLook>();
    return (tree: SceneTree): NodeLook => {
      let look = looks.get(tree);
      if (look === undefined) {
        look = {
          selectedKeys,
          selectedIds,
          selectedId,
          probs,
          showProbs: showNodeProbs,
          nameInCircle,
          flashOld,
          flashKey: nodeFlash?.key ?? 0,
          ghostStates: ghosts,
          breaksN,
          floatingRoots,
          placeCount: scene.placeCount,
          spareRoles: scene.spareRoles,
          hovered: hover && hover.tree === tree ? hoveredInst : null,
        };
        looks.set(tree, look);
      }
      return look;
    };
  }, [selectedKeys, selectedIds, selectedId, probs, showNodeProbs, nameInCircle, flashOld, nodeFlash, ghosts, breaksN, floatingRoots, scene, hover, hoveredInst]);

  // While the assistant thinks about candidates for a drawn node, the proposal's comet runs along
  // the node's outline; once candidates are drawn, its bar stands under them.
  const thinkingTarget = proposal?.thinking ? proposal.targetId : null;
  const orbit = useMemo(() => (thinkingTarget === null ? null : cometOrbit(displayProject, scene.all, thinkingTarget)), [thinkingTarget, displayProject, scene]);

  const barAnchor = useMemo(() => (ghosts.size === 0 ? null : proposalBarAnchor(scene.all, new Set(ghosts.keys()), tierRadius(size))), [ghosts, scene, size]);

  // --- The drawing window: places far outside the view are not drawn -------------------------
  // It is kept while it serves the live camera, so a gesture adds only the tiles it brings near.
  const windowRef = useRef<Box | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  if (!windowServes(windowRef.current, cameraRef.current, W, H)) windowRef.current = cullWindow(cameraRef.current, W, H);
  const drawWindow = windowRef.current;
  // A gesture's step (a pan's or a wheel zoom's) is shown as one transform of the drawing made with
  // the drawn camera, while the drawing looks the same at the live zoom; the window grows by the
  // tiles it needs.
  showLive.current = (live, drawn) => {
    const svg = svgRef.current;
    const { W: w, H: h } = sizeRef.current;
    if (!svg || !(w > 0) || !(h > 0) || !sameZoomDrawing(live.k, drawn.k, sceneRef.current.all.length)) return false;
    if (!windowServes(windowRef.current, live, w, h)) {
      windowRef.current = cullWindow(live, w, h);
      redraw();
    }
    showCamera(rootRef.current, svg, live, drawn);
    return true;
  };
  useLayoutEffect(() => {
    if (svgRef.current) showCamera(rootRef.current, svgRef.current, cameraRef.current, camera);
  }, [camera, cameraRef]);
  // Far out on a large tree, outlines stand for the nodes (further out, boxes sketched a run at a
  // time); a drag draws its places in full.
  const far = drawsFar(camera.k, scene.all.length) && !dragKeys;
  const sketch = far && camera.k < SKETCH_ZOOM;

  // --- The drawn layers (independent of the camera but for the drawing window) --------------
  // While a drag shifts places, each layer of a tree is split into the places that stay and the
  // moved ones (drawn whole, at their old places); only the moved groups' transform and the edges
  // between the two parts are drawn again on a move.
  const layers = useMemo(
    () => ({
      // The render before the container is measured is never painted (the size is measured and
      // the view fitted before the first paint): it draws no tree, which on a large tree would
      // cost as much as the drawing painted.
      trees: sized ? treeLayers({ scene, nodes, shapeNodes, far, sketch, size, delays, lookFor, handlersByTree, window: drawWindow, dragKeys }) : [],
      glows: <FlashGlows all={scene.all} nodes={nodes} size={size} flashed={flashed} flashKey={nodeFlash?.key ?? 0} />,
      proposal: (
        <>
          {orbit !== null && proposal?.comet(orbit)}
          {proposal?.layer(scene.all, nodes, size, hoveredInst?.nodeId ?? null)}
        </>
      ),
    }),
    [sized, scene, nodes, shapeNodes, far, sketch, size, delays, flashed, nodeFlash, lookFor, handlersByTree, proposal, drawWindow, orbit, hoveredInst, dragKeys],
  );
  // The places as drawn now: a drag's shifted places and the extent they give.
  const shown = useMemo(() => shownPlaces(scene, shift), [scene, shift]);

  // A layout effect: the size is measured before the first paint, so the fitted view is the first
  // one painted (a passive effect would paint one frame of the unfitted tree at the top left).
  useLayoutEffect(() => {
    if (fitted.current || W <= 0 || H <= 0) return;
    fitted.current = true;
    fit();
  }, [W, H, fit]);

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
    if (focusRequest.select) latest.current.controller.selectPath(inst.path);
  }, [focusRequest, animateTo, cameraRef]);

  // --- Framing newly proposed candidates ------------------------------------------------------
  const framedKey = useRef<string | null>(null);
  useEffect(() => {
    if (!proposal || ghosts.size === 0) {
      if (!proposal) framedKey.current = null;
      return;
    }
    const key = [docId, proposal.targetId, ...ghosts.keys()].join("\u0000");
    if (framedKey.current === key) return;
    framedKey.current = key;
    if (latest.current.state.aiCameraFree) return;
    const { W: w, H: h } = sizeRef.current;
    if (w <= 0 || h <= 0) return;
    const candidates = scene.all.filter((i) => ghosts.has(i.nodeId));
    const targets = scene.all.filter((i) => i.nodeId === proposal.targetId);
    const box = candidateBox([...candidates, ...targets], { radius: tierRadius(size), boxH: 48, barGap: 104 });
    if (box && candidates.length > 0) animateTo(frameBox(w, h, box, cameraRef.current));
  }, [proposal, ghosts, docId, scene, size, animateTo, cameraRef]);

  // --- Flash clearing -------------------------------------------------------------------------
  useEffect(() => {
    if (!nodeFlash) return;
    const t = setTimeout(() => latest.current.controller.clearNodeFlash(), FLASH_CLEAR_MS);
    return () => clearTimeout(t);
  }, [nodeFlash]);

  const follow = () => {
    const { state: s, controller: c } = latest.current;
    c.setAiCameraFree(false);
    if (s.focusRequest) c.requestFocusNode(s.focusRequest.nodeId, { select: false });
  };

  // The connect port and the add-child button keep the hovered gate while the pointer is on them.
  const keepHover = () => hover && handlersByTree.get(hover.tree.key)?.enter(hover.inst, false);
  const rootStyle: CSSProperties = { position: "relative", width: "100%", height: "100%", overflow: "hidden", background: palette.canvas };
  // The drawing may reach past the svg's box while a gesture's transform moves it; the canvas clips it.
  const svgStyle: CSSProperties = { display: "block", background: palette.canvas, userSelect: "none", cursor: interaction.cursor ?? "grab", overflow: "visible", transformOrigin: "0 0" };
  return (
    <div ref={rootRef} className="tovra-canvas" data-testid="canvas-root" style={rootStyle} onPointerDownCapture={onPressCapture}>
      <svg
        ref={svgRef}
        className={[lodClasses(camera.k), interaction.cursor ? "tovra-cursor-held" : ""].filter(Boolean).join(" ") || undefined}
        data-layout={project.layoutMode ?? "standard"}
        width={W > 0 ? W : DEFAULT_W}
        height={H > 0 ? H : DEFAULT_H}
        style={svgStyle}
        onPointerDown={onPointerDown}
        onDoubleClick={onDoubleClick}
        onContextMenu={menus.onContextMenu}
      >
        <CanvasDefs />
        <g className="tovra-camera" data-testid="canvas-camera" transform={`translate(${camera.tx} ${camera.ty}) scale(${camera.k})`}>
          <rect className="tovra-dotgrid" x={-20000} y={-20000} width={40000} height={40000} fill="url(#dotgrid)" />
          <DrawnTrees layers={layers.trees} shift={shift} nodes={nodes} size={size} glows={layers.glows} />
          {layers.proposal}
          <DragGuideLines guides={interaction.guides} bounds={shown.bounds} />
          <ChargeRing at={interaction.ring} />
          <WireLayer wire={interaction.wire} project={displayProject} all={shown.all} />
          {!interaction.wire && <SizeHandles project={displayProject} all={shown.all} selected={state.selectedPaths} />}
          <SizeSnapMarks drag={interaction.size} project={displayProject} all={shown.all} />
          {interaction.name === "idle" && <HoverPort project={displayProject} at={hoverNow} keep={keepHover} />}
          {interaction.name === "idle" && menus.addChildButton(displayProject, scene.all, hoverNow, state.selectedPath, keepHover)}
        </g>
        <InteractionOverlay interaction={interaction} />
      </svg>
      {menus.menus(project)}
      {wireActions}
      {tooltip && <LabelTooltip project={displayProject} inst={tooltip.inst} treeX={tooltip.tree.x} treeY={tooltip.tree.y} camera={camera} />}
      {proposal && barAnchor && proposal.bar({ x: camera.tx + barAnchor.x * camera.k, y: camera.ty + barAnchor.y * camera.k })}
      {streaming && aiCameraFree && <FollowButton onFollow={follow} />}
      <LiveZoomControl
        camera={liveCamera}
        onZoom={(direction) => setCamera((c) => buttonZoom(c, W || DEFAULT_W, H || DEFAULT_H, direction))}
        onFit={() => fit()}
      />
    </div>
  );
}
