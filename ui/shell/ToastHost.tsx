// The interface store's toast: above the middle of the canvas area's bottom edge (or near the
// window's bottom), with its action and a close button, dismissed 4200 ms after it appeared.
import { useEffect, useLayoutEffect, useState } from "react";
import { palette } from "../picture";
import { useUiStore } from "../store";

export const TOAST_MS = 4200;

interface Place {
  left: number;
  bottom: number;
}

function placeNow(): Place {
  const area = document.querySelector("[data-canvas-area]");
  const r = area?.getBoundingClientRect();
  if (r && r.width > 0 && r.height > 0) return { left: r.left + r.width / 2, bottom: window.innerHeight - r.bottom + 20 };
  return { left: window.innerWidth / 2, bottom: 26 };
}

export function ToastHost() {
  const toast = useUiStore((s) => s.toast);
  const [place, setPlace] = useState<Place>({ left: 0, bottom: 26 });

  useLayoutEffect(() => {
    if (!toast) return;
    setPlace(placeNow());
    const onResize = () => setPlace(placeNow());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [toast?.key]);

  useEffect(() => {
    if (!toast) return;
    const key = toast.key;
    const timer = setTimeout(() => {
      if (useUiStore.getState().toast?.key === key) useUiStore.getState().dismissToast();
    }, TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast?.key]);

  if (!toast) return null;
  const dismiss = () => useUiStore.getState().dismissToast();
  return (
    <div
      role="status"
      data-testid="toast"
      style={{
        position: "fixed",
        left: place.left,
        bottom: place.bottom,
        transform: "translateX(-50%)",
        zIndex: 2000,
        display: "flex",
        alignItems: "center",
        gap: 10,
        background: palette.ink,
        color: "#fff",
        fontSize: 12.5,
        borderRadius: 10,
        padding: "10px 12px 10px 16px",
        maxWidth: 460,
        overflowWrap: "anywhere",
        boxShadow: "0 12px 34px rgba(22,32,46,.4)",
      }}
    >
      <span data-testid="toast-message">{toast.message}</span>
      {toast.actionLabel && (
        <button
          type="button"
          onClick={() => {
            const action = toast.onAction;
            dismiss();
            action?.();
          }}
          style={{ border: "none", background: "transparent", color: "#F4A8D4", fontWeight: 600, cursor: "pointer", fontSize: 12.5, padding: 0, flex: "none" }}
        >
          {toast.actionLabel}
        </button>
      )}
      <button
        type="button"
        aria-label="关闭提示"
        onClick={dismiss}
        style={{ border: "none", background: "transparent", color: "rgba(255,255,255,.7)", cursor: "pointer", fontSize: 11, padding: 0, flex: "none" }}
      >
        ✕
      </button>
    </div>
  );
}
