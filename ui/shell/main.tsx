import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke, listen } from "../native";
import { exposeTestHooks } from "./testHooks";
import { ActiveCanvas } from "../editor/CanvasEditor";
import { newTab } from "../store";

// Under a test driver only: the functions the end-to-end tests call.
exposeTestHooks();

// Until the application frame arrives, the window shows the canvas of the active document, with a
// new project open at start.
newTab();
document.body.style.margin = "0";

// First page: the product name and a live check of the native bridge.
function App() {
  const [files, setFiles] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [menu, setMenu] = useState<string | null>(null);

  const takePending = () =>
    invoke<string[]>("take_pending_open_files")
      .then((paths) => setFiles((old) => [...(old ?? []), ...paths]))
      .catch((e: unknown) => setError(String(e)));

  useEffect(() => {
    let unlistenOpen: (() => void) | undefined;
    let unlistenMenu: (() => void) | undefined;
    try {
      void takePending();
      void listen("tovra://open-files", () => void takePending()).then((u) => (unlistenOpen = u));
      void listen<string>("menu-action", (id) => setMenu(id)).then((u) => (unlistenMenu = u));
    } catch (e) {
      setError(String(e));
    }
    return () => {
      unlistenOpen?.();
      unlistenMenu?.();
    };
  }, []);

  return (
    <main style={{ fontFamily: "system-ui, sans-serif", height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: 1, minHeight: 0 }}>
        <ActiveCanvas />
      </div>
      <footer style={{ display: "flex", alignItems: "center", gap: 12, padding: "2px 12px", fontSize: 12, borderTop: "1px solid #E7EBF1" }}>
      <h1 data-testid="product-name" style={{ fontSize: 13, margin: 0 }}>Tovra</h1>
      <button type="button" data-testid="bridge-check" onClick={() => void takePending()}>
        检查待打开的文件
      </button>
      <ul data-testid="pending-files" style={{ margin: 0 }}>
        {(files ?? []).map((f, i) => (
          <li key={`${i}-${f}`}>{f}</li>
        ))}
      </ul>
      {menu !== null && <p data-testid="menu-action">{menu}</p>}
      {error !== null && <p data-testid="bridge-error">{error}</p>}
      </footer>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
