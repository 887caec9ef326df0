// What the desktop program tells the page and how the frame acts on it: documents handed over
// for opening ("tovra://open-files" and the queue behind it), the native menu's "menu-action"
// ids, and the key shortcuts that belong to no single view. Needs the bridge and the stores.
import { hasNativeMenu, invoke, isMacPlatform, listen, type Unlisten } from "../native";
import { activeDoc, newTab, openPaths, openProject, openUrl, saveProject, useUiStore, WEBSITE_URL } from "../store";
import { updateActions } from "../update";

/**
 * Opens the export dialog for the active document. Like "save", it does nothing with no tab open:
 * the dialog lives with a document's toolbar, and a flag left set on the home page would open it
 * unasked the next time a tab opens.
 */
export function openExportDialog(): void {
  if (activeDoc() !== undefined) useUiStore.getState().setExportOpen(true);
}

/** Whether the page shows its own menu bar and handles Ctrl+N, O, S and E itself. */
export function pageOwnsMenu(): boolean {
  return !isMacPlatform && !hasNativeMenu();
}

/** Opens, one after the other, the documents waiting in the program's queue; one toast names all that failed. */
export async function openPendingFiles(): Promise<void> {
  let paths: unknown;
  try {
    paths = await invoke<string[]>("take_pending_open_files");
  } catch {
    return;
  }
  if (!Array.isArray(paths)) return;
  await openPaths(paths.filter((p): p is string => typeof p === "string"));
}

/** Listens for documents handed over; resolves to the way to stop (a no-op when it failed). */
export async function listenOpenFiles(): Promise<Unlisten> {
  try {
    return await listen("tovra://open-files", () => void openPendingFiles());
  } catch {
    return () => {};
  }
}

let lastMenuAction: string | null = null;

/** The payload of the last "menu-action" the page received (read by the end-to-end tests). */
export function lastMenuActionSeen(): string | null {
  return lastMenuAction;
}

/** Runs a native menu item; an unknown id changes nothing. */
export function runMenuAction(id: unknown): void {
  if (typeof id !== "string") return;
  lastMenuAction = id;
  const ui = useUiStore.getState();
  switch (id) {
    case "new":
      newTab();
      break;
    case "open":
      void openProject();
      break;
    case "save":
      void saveProject();
      break;
    case "export":
      openExportDialog();
      break;
    case "about":
      ui.setAboutOpen(true);
      break;
    case "check-update":
      void updateActions().check(true);
      break;
    case "website":
      openUrl(WEBSITE_URL);
      break;
    case "help:usage":
      ui.openHelp("usage");
      break;
    case "help:privacy":
      ui.openHelp("privacy");
      break;
    case "help:terms":
      ui.openHelp("terms");
      break;
  }
}

/** Listens to the native menu; resolves to the way to stop (a no-op when it failed). */
export async function listenMenuActions(): Promise<Unlisten> {
  try {
    return await listen<string>("menu-action", runMenuAction);
  } catch {
    return () => {};
  }
}

/**
 * The frame's own Ctrl+N, O, S and E (only where the page has its own menu bar): Ctrl down, Cmd,
 * Alt and Shift up, the letter in any case. Answers whether the key was taken.
 */
export function handleFrameKey(e: KeyboardEvent): boolean {
  if (!e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return false;
  const key = e.key.toLowerCase();
  const action = ({ n: "new", o: "open", s: "save", e: "export" } as Record<string, string>)[key];
  if (action === undefined) return false;
  e.preventDefault();
  runMenuAction(action);
  return true;
}
