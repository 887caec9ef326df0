// The card near the top of the canvas area after each successful compute in the model view: the
// top event's probability (or that some basic events lack one), a link to the full analysis and a
// close button. It hides itself after 8 s and at once when the view switches to the analysis.
import { useEffect, useRef, useState } from "react";
import { palette } from "../picture";
import { activeDoc, setViewMode, useActiveDoc, useDocumentStore, useUiStore } from "../store";
import { ExactValue } from "../widgets";
import { icons } from "./toolbarIcons";

export const CARD_MS = 8000;

export function ComputeResultCard() {
  const pulse = useUiStore((s) => s.computePulse);
  const result = useActiveDoc((d) => d?.analysis.result ?? null);
  const viewMode = useActiveDoc((d) => d?.viewMode);
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const hide = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setPos(null);
  };
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  useEffect(() => {
    if (pulse === 0 || activeDoc(useDocumentStore.getState())?.viewMode !== "model") return;
    const area = document.querySelector("[data-canvas-area]");
    const box = area?.getBoundingClientRect();
    if (!box || box.width <= 0) return;
    setPos({ x: box.left + box.width / 2, y: box.top + 14 });
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setPos(null);
    }, CARD_MS);
  }, [pulse]);

  useEffect(() => {
    if (viewMode === "analysis") hide();
  }, [viewMode]);

  if (!pos || !result) return null;
  const soft = "rgba(255,255,255,.72)";
  return (
    <div
      className="tovra-card-in"
      data-testid="compute-result-card"
      style={{
        position: "fixed",
        left: pos.x,
        top: pos.y,
        transform: "translateX(-50%)",
        zIndex: 40,
        background: palette.ink,
        color: "#fff",
        borderRadius: 10,
        padding: "8px 10px 8px 13px",
        display: "flex",
        alignItems: "center",
        gap: 11,
        boxShadow: "0 16px 40px -12px rgba(22,32,46,.5)",
      }}
    >
      <span style={{ color: "#F4A8D4", display: "inline-flex" }}>{icons.check}</span>
      <span style={{ fontSize: 12.5, whiteSpace: "nowrap" }}>
        {result.quantitative ? (
          <>
            <span style={{ color: soft }}>计算完成 · 顶事件概率 </span>
            <b style={{ fontSize: 13.5, fontFamily: "ui-monospace, Menlo, monospace", color: "#fff" }}>
              <ExactValue value={result.quantitative.top_probability} />
            </b>
          </>
        ) : (
          <span style={{ color: soft }}>计算完成 · 有基本事件未设概率</span>
        )}
      </span>
      <button
        type="button"
        onClick={() => {
          hide();
          setViewMode("analysis");
        }}
        style={{
          border: "none",
          background: "transparent",
          padding: 0,
          color: "#F4A8D4",
          fontSize: 12.5,
          fontWeight: 600,
          textDecoration: "underline",
          textUnderlineOffset: 3,
          cursor: "pointer",
          display: "inline-flex",
          alignItems: "center",
          gap: 4,
        }}
      >
        查看完整分析{icons.arrow}
      </button>
      <button
        type="button"
        aria-label="关闭"
        onClick={hide}
        style={{ width: 22, height: 22, border: "none", background: "transparent", padding: 0, color: "rgba(255,255,255,.5)", cursor: "pointer", display: "inline-flex", alignItems: "center", justifyContent: "center" }}
      >
        {icons.cross}
      </button>
    </div>
  );
}
