// Closing with unsaved changes: the one question "「title」尚未保存" at a time, how a tab closes
// (its assistant turn stopped and its conversation emptied first), and the window's close request
// from the program (close button, Ctrl+Q, the menu's Quit), which the page answers only after
// every unsaved document has had its question. Needs zustand, the document store, the assistant's
// conversation store and the bridge.
import { create } from "zustand";
import { useConversationStore } from "../assistant/conversationStore";
import { invoke, listen, type Unlisten } from "../native";
import { closeTab, docOf, saveProject, switchTab, useDocumentStore } from "../store";
import { tabTitle } from "./frameText";
import { saveSession } from "./session";

export type UnsavedAnswer = "save" | "discard" | "cancel";

interface Question {
  tabId: string;
  answer(a: UnsavedAnswer): void;
}

/** The question on screen, if any. */
export const useCloseQuestion = create<{ question: Question | null }>()(() => ({ question: null }));

/** The title of the unsaved-changes question of a tab. */
export function unsavedTitle(tabId: string): string {
  const d = docOf(tabId);
  return "「" + tabTitle(d?.filePath, d?.project.meta.name) + "」尚未保存";
}

/** Shows the question for a tab and resolves to the answer; a newer question cancels an older one. */
export function askUnsaved(tabId: string): Promise<UnsavedAnswer> {
  useCloseQuestion.getState().question?.answer("cancel");
  return new Promise((resolve) => {
    const question: Question = {
      tabId,
      answer: (a) => {
        if (useCloseQuestion.getState().question === question) useCloseQuestion.setState({ question: null });
        resolve(a);
      },
    };
    useCloseQuestion.setState({ question });
  });
}

/** Closes a tab at once: its assistant turn stopped, its conversation emptied, then the tab. */
export function closeTabNow(tabId: string): void {
  const conversations = useConversationStore.getState();
  conversations.stop(tabId);
  conversations.clear(tabId);
  closeTab(tabId);
}

/** Saves a tab as the active tab; resolves to whether it was written. */
async function saveTab(tabId: string): Promise<boolean> {
  switchTab(tabId);
  return saveProject();
}

/** Closes a tab, asking first when it has unsaved changes; resolves to whether it closed. */
export async function closeTabAsking(tabId: string): Promise<boolean> {
  const d = docOf(tabId);
  if (!d) return false;
  if (d.dirty) {
    const answer = await askUnsaved(tabId);
    if (answer === "cancel") return false;
    if (answer === "save" && !(await saveTab(tabId))) return false;
  }
  closeTabNow(tabId);
  return true;
}

/**
 * Asks about every unsaved document in tab order (showing each); resolves to true when the window
 * may close, false when the user cancelled a question or a save did not happen.
 */
export async function confirmWindowClose(): Promise<boolean> {
  for (const id of [...useDocumentStore.getState().order]) {
    const d = docOf(id);
    if (!d?.dirty) continue;
    switchTab(id);
    const answer = await askUnsaved(id);
    if (answer === "cancel") return false;
    if (answer === "save" && !(await saveTab(id))) return false;
  }
  return true;
}

let closing = false;

/** Answers one close request of the program: heard at once, then closed when the user agrees. */
export async function answerCloseRequest(): Promise<void> {
  // The program waits a few seconds for this before it closes a window whose page is gone.
  await invoke("shell:close_heard").catch(() => {});
  if (closing) return;
  closing = true;
  try {
    if (!(await confirmWindowClose())) return;
    saveSession();
    await invoke("shell:close_window").catch(() => {});
  } finally {
    closing = false;
  }
}

/** Listens to the program's close requests; resolves to the way to stop (a no-op when it failed). */
export async function listenCloseRequests(): Promise<Unlisten> {
  try {
    return await listen("tovra://close-requested", () => void answerCloseRequest());
  } catch {
    return () => {};
  }
}
