// The previous run's tabs: the restore entry `tovra.session` (the file paths of the open tabs in
// tab order and the active one's position), written 400 ms after the last change of the document
// store and read once at start. Needs the document store and the page's local storage; a storage
// that is missing or failing is ignored.
import type { Project } from "../document";
import { pageStorage, readProjectFile, restoreTabs, useDocumentStore } from "../store";

export const SESSION_KEY = "tovra.session";
export const SESSION_WRITE_DELAY_MS = 400;

export interface SessionEntry {
  paths: string[];
  activeIndex: number;
}

/** The restore entry of the document store as it is now. */
export function sessionEntry(): SessionEntry {
  const { order, docs, activeId } = useDocumentStore.getState();
  const paths: string[] = [];
  for (const id of order) {
    const path = Object.hasOwn(docs, id) ? docs[id].filePath : null;
    if (path !== null) paths.push(path);
  }
  const activePath = Object.hasOwn(docs, activeId) ? docs[activeId].filePath : null;
  const index = activePath === null ? -1 : paths.indexOf(activePath);
  return { paths, activeIndex: Math.max(index, 0) };
}

export function saveSession(): void {
  try {
    pageStorage()?.setItem(SESSION_KEY, JSON.stringify(sessionEntry()));
  } catch {
    // A full or refused storage only loses the restore.
  }
}

function readEntry(): { paths: string[]; activeIndex: number } | null {
  let value: unknown;
  try {
    const text = pageStorage()?.getItem(SESSION_KEY) ?? null;
    if (text === null) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object") return null;
  const entry = value as Record<string, unknown>;
  if (!Array.isArray(entry.paths)) return null;
  const paths = entry.paths.filter((p): p is string => typeof p === "string");
  const activeIndex = typeof entry.activeIndex === "number" && Number.isFinite(entry.activeIndex) ? entry.activeIndex : 0;
  return paths.length > 0 ? { paths, activeIndex } : null;
}

/**
 * Reopens the tabs of the restore entry, clean and without touching the recent files. Files that
 * cannot be read are skipped quietly; a tab opened meanwhile drops the whole restore.
 */
export async function restoreSession(): Promise<void> {
  const before = new Set(useDocumentStore.getState().order);
  const entry = readEntry();
  if (!entry) return;
  const read: { project: Project; filePath: string }[] = [];
  for (const path of entry.paths) {
    try {
      read.push({ project: await readProjectFile(path), filePath: path });
    } catch {
      // An unreadable file is left out.
    }
  }
  if (read.length === 0) return;
  if (useDocumentStore.getState().order.some((id) => !before.has(id))) return;
  restoreTabs(read, entry.activeIndex);
}

/** Rewrites the entry 400 ms after the last change of the document store; answers the way to stop. */
export function watchSession(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const unsubscribe = useDocumentStore.subscribe(() => {
    clearTimeout(timer);
    timer = setTimeout(saveSession, SESSION_WRITE_DELAY_MS);
  });
  return () => {
    clearTimeout(timer);
    unsubscribe();
  };
}
