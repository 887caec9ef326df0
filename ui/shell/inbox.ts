// What the desktop program hands the page through its queue and events before the frame acts on
// it: the document paths given to the program for opening (taken from the program's queue at start
// and whenever "tovra://open-files" says more arrived), the last "menu-action" and the bridge's
// failure, if any. Needs the bridge. The end-to-end tests read it through the test hooks.
import { invoke, listen } from "../native";

export interface Inbox {
  /** Paths taken from the program's queue, in order of arrival. */
  pendingFiles: readonly string[];
  menuAction: string | null;
  error: string | null;
}

let inbox: Inbox = { pendingFiles: [], menuAction: null, error: null };

export function currentInbox(): Inbox {
  return inbox;
}

/** Takes the paths waiting in the program's queue. */
export function takePendingFiles(): Promise<void> {
  return invoke<string[]>("take_pending_open_files")
    .then((paths) => {
      inbox = { ...inbox, pendingFiles: [...inbox.pendingFiles, ...paths] };
    })
    .catch((e: unknown) => {
      inbox = { ...inbox, error: String(e) };
    });
}

/** Takes the waiting paths and listens for more and for menu actions; answers the way to stop. */
export function listenToProgram(): () => void {
  let unlistenOpen: (() => void) | undefined;
  let unlistenMenu: (() => void) | undefined;
  try {
    void takePendingFiles();
    void listen("tovra://open-files", () => void takePendingFiles()).then((u) => (unlistenOpen = u));
    void listen<string>("menu-action", (id) => {
      inbox = { ...inbox, menuAction: id };
    }).then((u) => (unlistenMenu = u));
  } catch (e) {
    inbox = { ...inbox, error: String(e) };
  }
  return () => {
    unlistenOpen?.();
    unlistenMenu?.();
  };
}
