// Hover and the label tooltip of a canvas: the hovered place (released a moment after the pointer
// leaves), the tooltip after a short rest, and no tooltip while any press lasts.
import { useEffect, useMemo, useRef, useState } from "react";
import type { LayoutInstance } from "../picture";
import type { NodeHandlers } from "./canvasNode";
import type { SceneTree } from "./canvasScene";

const HOVER_RELEASE_MS = 100;
const TOOLTIP_DELAY_MS = 500;

export interface Hover {
  inst: LayoutInstance;
  tree: SceneTree;
}

type Timer = { current: ReturnType<typeof setTimeout> | null };

const clearTimer = (t: Timer) => {
  if (t.current !== null) {
    clearTimeout(t.current);
    t.current = null;
  }
};

export function useCanvasHover(trees: readonly SceneTree[]) {
  const [hover, setHover] = useState<Hover | null>(null);
  const [tooltip, setTooltip] = useState<Hover | null>(null);
  const hoverRelease: Timer = useRef(null);
  const tooltipTimer: Timer = useRef(null);
  const pressed = useRef(false);

  // The handlers live as long as the set of trees does, not one layout: a drag lays the scene out
  // again on every move, and new handlers would draw every node again. They read the tree as it
  // is when the pointer enters.
  const latestTrees = useRef(trees);
  latestTrees.current = trees;
  const treeKeys = trees.map((t) => t.key).join("\n");
  const handlersByTree = useMemo(() => {
    const map = new Map<string, NodeHandlers>();
    for (const key of treeKeys.split("\n")) {
      map.set(key, {
        enter(inst, withTooltip) {
          const tree = latestTrees.current.find((t) => t.key === key);
          if (!tree) return;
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
  }, [treeKeys]);

  useEffect(
    () => () => {
      clearTimer(hoverRelease);
      clearTimer(tooltipTimer);
    },
    [],
  );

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

  return { hover, tooltip, handlersByTree, onPressCapture };
}
