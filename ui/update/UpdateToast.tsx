// The update client's short message at the top of the window ("已是最新版本 v…", a failed
// check), taken away 2600 ms after it appeared; a different message starts the time again.
import { useEffect } from "react";
import { palette } from "../widgets";
import { useUpdateStore } from "./updateStore";

export const UPDATE_TOAST_MS = 2600;

export function UpdateToast() {
  const toast = useUpdateStore((s) => s.toast);

  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => {
      if (useUpdateStore.getState().toast === toast) useUpdateStore.getState().clearToast();
    }, UPDATE_TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  if (toast === null) return null;
  return (
    <div
      role="status"
      data-testid="update-toast"
      style={{
        position: "fixed",
        top: 10,
        left: "50%",
        transform: "translateX(-50%)",
        zIndex: 1200,
        background: palette.ink,
        color: "#fff",
        fontSize: 12.5,
        padding: "7px 14px",
        borderRadius: 8,
        boxShadow: "0 6px 20px rgba(0,0,0,0.18)",
        whiteSpace: "nowrap",
      }}
    >
      {toast}
    </div>
  );
}
