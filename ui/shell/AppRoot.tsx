// The page's root: the in-window menu bar where the window has no native menu, then the main
// layout while a tab is open and the home page otherwise, and the overlays that live for the whole
// run. On first mount it opens the documents handed over before the page was ready, starts
// listening to the program (documents, menu actions, close requests) and to the frame's keys, and
// reads the skipped version before the quiet check for a newer one.
import { useEffect } from "react";
import { AiSettingsHost } from "../assistant/settings";
import type { Unlisten } from "../native";
import { useDocumentStore } from "../store";
import { HelpDialog } from "../help";
import { AboutDialog } from "./AboutDialog";
import { listenCloseRequests } from "./closeGuard";
import { HomePage } from "./HomePage";
import { MainLayout } from "./MainLayout";
import { handleFrameKey, listenMenuActions, listenOpenFiles, openPendingFiles, pageOwnsMenu } from "./programEvents";
import { ToastHost } from "./ToastHost";
import { UpdateDialog, UpdateToast, updateActions } from "../update";
import logo from "./logo1.png";
import { WindowMenuBar } from "./WindowMenuBar";

/** The attribute the frame sets on the root element once it has started (end-to-end tests wait for it). */
export const READY_ATTRIBUTE = "data-tovra-ready";

/** Keeps a listener that starts later: stopped at once when its owner went away meanwhile. */
function keep(started: Promise<Unlisten>): () => void {
  let stop: Unlisten | null = null;
  let gone = false;
  void started.then((u) => {
    if (gone) u();
    else stop = u;
  });
  return () => {
    gone = true;
    stop?.();
  };
}

export function AppRoot() {
  const hasTabs = useDocumentStore((s) => s.order.length > 0);
  const ownMenu = pageOwnsMenu();

  useEffect(() => {
    void openPendingFiles();
    const updates = updateActions();
    void updates.init().then(() => updates.check());
    const stops = [keep(listenOpenFiles()), keep(listenMenuActions()), keep(listenCloseRequests())];
    const onKey = (e: KeyboardEvent) => void handleFrameKey(e);
    if (ownMenu) window.addEventListener("keydown", onKey);
    document.documentElement.setAttribute(READY_ATTRIBUTE, "1");
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener("keydown", onKey);
    };
  }, [ownMenu]);

  return (
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      {ownMenu && <WindowMenuBar />}
      {hasTabs ? <MainLayout /> : <HomePage />}
      <UpdateDialog logo={logo} />
      <UpdateToast />
      <AboutDialog />
      <HelpDialog />
      <AiSettingsHost />
      <ToastHost />
    </div>
  );
}
