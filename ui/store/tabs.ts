// The document store's tabs and files: new documents, opening (one tab per path), the recent
// files, session restore, closing, switching, reordering and saving. Needs the project model,
// ./documentFile, ./recentFiles, ./services and ./docState.
import { freshProject, projectFromTemplate, UNTITLED } from "../document";
import type { Project } from "../document";
import { chooseOpenPath, chooseSavePath, errorMessage, readProjectFile, writeProjectFile } from "./documentFile";
import { addRecentFile, removeRecentFile, storeRecentFiles } from "./recentFiles";
import { storeServices } from "./services";
import { docOf, docsNow, newDocState, OPEN_FAILED, openPathsFailedText, patchDoc, SAVE_FAILED, setDocs, type DocState } from "./docState";
import { sameDocument } from "./history";
import { forgetRuns } from "./analysisRuns";

function newTabId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === "function") return c.randomUUID();
  // Outside a secure context: a version-4 UUID from random bytes.
  const b = c.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Opens the project in a new active tab and answers its id. */
export function openDocTab(project: Project, filePath: string | null = null): string {
  const id = newTabId();
  const s = docsNow();
  setDocs({ docs: { ...s.docs, [id]: newDocState(project, filePath) }, order: [...s.order, id], activeId: id });
  return id;
}

export function noteRecentFile(path: string): void {
  const recentFiles = addRecentFile(docsNow().recentFiles, { path, savedAt: Date.now() });
  setDocs({ recentFiles });
  storeRecentFiles(recentFiles);
}

function forgetRecentFile(path: string): void {
  const recentFiles = removeRecentFile(docsNow().recentFiles, path);
  setDocs({ recentFiles });
  storeRecentFiles(recentFiles);
}

function tabWithPath(path: string): string | undefined {
  const s = docsNow();
  return s.order.find((id) => docOf(id, s)?.filePath === path);
}

export function newTab(): string {
  return openDocTab(freshProject(UNTITLED));
}

/** Raises "未知模板：" + id for an unknown template. */
export function newFromTemplate(templateId: string): string {
  return openDocTab(projectFromTemplate(templateId));
}

/**
 * The open dialog, then the chosen document in a new tab (or the tab that already shows it).
 * A failure is shown as the toast "打开失败：" + its text.
 */
export async function openTab(): Promise<void> {
  try {
    const path = await chooseOpenPath();
    if (path === null) return;
    const open = tabWithPath(path);
    if (open !== undefined) {
      switchTab(open);
      return;
    }
    showReadDocument(await readProjectFile(path), path);
  } catch (e) {
    storeServices().showToast(OPEN_FAILED + errorMessage(e));
  }
}

export const openProject = openTab;

/** Opens the document at the path; a failure drops the path from the recent files with a toast. */
export function openPath(path: string): Promise<void> {
  return openPaths([path]);
}

/**
 * Opens the documents at the paths one after the other. Each failure drops its path from the
 * recent files; one toast at the end names every document that could not be opened, so no failure
 * hides another.
 */
export async function openPaths(paths: readonly string[]): Promise<void> {
  const failed: string[] = [];
  for (const path of paths) if (!(await openOnePath(path))) failed.push(path);
  if (failed.length > 0) storeServices().showToast(openPathsFailedText(failed));
}

/** Opens one document (or switches to its tab); false when it could not be read. */
async function openOnePath(path: string): Promise<boolean> {
  const open = tabWithPath(path);
  if (open !== undefined) {
    switchTab(open);
    return true;
  }
  let project: Project;
  try {
    project = await readProjectFile(path);
  } catch {
    forgetRecentFile(path);
    return false;
  }
  showReadDocument(project, path);
  return true;
}

/** Shows a document just read from the path in a new tab, noted among the recent files. */
function showReadDocument(project: Project, path: string): void {
  // Another open of the same path may have finished while this one was reading: its tab wins.
  const nowOpen = tabWithPath(path);
  if (nowOpen !== undefined) {
    switchTab(nowOpen);
    return;
  }
  openDocTab(project, path);
  noteRecentFile(path);
}

export function openRecent(path: string): Promise<void> {
  return openPath(path);
}

/** Replaces every tab by the given documents (session restore); clean tabs, recent files untouched. */
export function restoreTabs(documents: readonly { project: Project; filePath: string | null }[], activeIndex = 0): void {
  const docs: Record<string, DocState> = {};
  const order: string[] = [];
  for (const doc of documents) {
    const id = newTabId();
    docs[id] = newDocState(doc.project, doc.filePath);
    order.push(id);
  }
  const index = Math.max(0, Math.min(Number.isFinite(activeIndex) ? Math.trunc(activeIndex) : 0, order.length - 1));
  setDocs({ docs, order, activeId: order.length > 0 ? order[index] : "" });
}

export function closeTab(tabId: string): void {
  storeServices().stopConversation(tabId);
  const s = docsNow();
  if (!docOf(tabId, s)) return;
  forgetRuns(tabId);
  const index = s.order.indexOf(tabId);
  const order = s.order.filter((id) => id !== tabId);
  const docs = { ...s.docs };
  delete docs[tabId];
  let activeId = s.activeId;
  if (order.length === 0) activeId = "";
  else if (activeId === tabId) activeId = order[Math.min(Math.max(index, 0), order.length - 1)];
  setDocs({ docs, order, activeId });
}

export function switchTab(tabId: string): void {
  if (docOf(tabId)) setDocs({ activeId: tabId });
}

export function reorderTabs(from: number, to: number): void {
  const order = [...docsNow().order];
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < order.length;
  if (from === to || !inside(from) || !inside(to)) return;
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  setDocs({ order });
}

/**
 * Saves the active tab (asking for a path when it has none). Resolves to true when written. The
 * tab turns clean only when its project is still the one written; a failure is shown as the toast
 * "保存失败：" + its text and leaves the tab as it was.
 */
export async function saveProject(): Promise<boolean> {
  const tabId = docsNow().activeId;
  const d = docOf(tabId);
  if (!d) return false;
  const project = d.project;
  let written: Project;
  let path: string | null = d.filePath;
  try {
    if (path === null) path = await chooseSavePath(project);
    if (path === null) return false;
    written = await writeProjectFile(project, path);
  } catch (e) {
    storeServices().showToast(SAVE_FAILED + errorMessage(e));
    return false;
  }
  const now = docOf(tabId);
  if (now) {
    const name = written.meta.name;
    const current =
      now.project === project
        ? written
        : now.project.meta.name === name
          ? now.project
          : { ...now.project, meta: { ...now.project.meta, name } };
    patchDoc(tabId, { filePath: path, savedProject: written, project: current, dirty: !sameDocument(current, written) });
  }
  noteRecentFile(path);
  return true;
}
