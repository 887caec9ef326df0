// Software updates on the page: whether a newer version exists (asked of the desktop program), the
// version the user chose to skip (kept by the program, read back at start), the installer's
// download with its progress, and opening the downloaded installer. Lives for the whole run;
// nothing of it is kept in the page's storage. Needs the bridge and the store's `openUrl`.
import { create } from "zustand";
import { invoke, listen, type Unlisten } from "../native";
import { openUrl } from "../store";

/** The program's answer to `check_update`. */
export interface UpdateInfo {
  current: string;
  latest: string;
  has_update: boolean;
  notes: string;
  url: string | null;
}

/** The payload of "update://download-progress": bytes written so far and the announced size (0: unknown). */
export interface DownloadProgress {
  downloaded: number;
  total: number;
}

export type DownloadStatus = "idle" | "downloading" | "done" | "error";

export const PROGRESS_EVENT = "update://download-progress";
export const UP_TO_DATE = "已是最新版本 v";
export const CHECK_FAILED = "检查更新失败，请稍后重试";

export interface UpdateState {
  info: UpdateInfo | null;
  skipped: string | null;
  /** The banner was closed for the offered version in this run. */
  dismissed: boolean;
  dialogOpen: boolean;
  checking: boolean;
  toast: string | null;
  downloadStatus: DownloadStatus;
  /** 0 to 100, or -1 while the server has not given the total size. */
  downloadPct: number;
  downloadedPath: string | null;
  downloadError: string | null;
}

export interface UpdateActions {
  init(): Promise<void>;
  check(manual?: boolean): Promise<void>;
  openDialog(): void;
  closeDialog(): void;
  dismiss(): void;
  skipVersion(): Promise<void>;
  openDownload(): void;
  startDownload(): Promise<void>;
  openInstaller(): Promise<void>;
  clearToast(): void;
  bannerVisible(): boolean;
}

export type UpdateStore = UpdateState & UpdateActions;

export const initialUpdateState: UpdateState = {
  info: null,
  skipped: null,
  dismissed: false,
  dialogOpen: false,
  checking: false,
  toast: null,
  downloadStatus: "idle",
  downloadPct: 0,
  downloadedPath: null,
  downloadError: null,
};

/** A rejection's text: the program rejects with a text; anything else is shown as best it can be. */
function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Calls a command; a bridge that is missing or throws at once counts as a failed call. */
function call<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return invoke<T>(cmd, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Downloads `url` with the program's `download_update`, handing every progress event to
 * `onProgress`. The listener is in place before the command is sent, so no event of this download
 * is missed, and is stopped once the command has answered. Resolves to the saved file's path;
 * rejects with the command's error text.
 */
export async function downloadWithProgress(url: string, onProgress: (p: DownloadProgress) => void): Promise<string> {
  let stop: Unlisten | null = null;
  try {
    stop = await listen<DownloadProgress>(PROGRESS_EVENT, onProgress);
  } catch {
    // Without progress events the download still runs; the dialog shows it at 0 %.
  }
  try {
    return await call<string>("download_update", { url });
  } catch (error) {
    throw errorText(error);
  } finally {
    stop?.();
  }
}

/** The bar's percentage for one progress event: -1 while the size is unknown. */
export function progressPercent(p: DownloadProgress): number {
  if (!(p.total > 0)) return -1;
  return Math.min(100, Math.round((100 * p.downloaded) / p.total));
}

export const useUpdateStore = create<UpdateStore>()((set, get) => ({
  ...initialUpdateState,

  async init() {
    try {
      const skipped = await call<string | null>("update_get_skipped");
      set({ skipped: typeof skipped === "string" ? skipped : null });
    } catch {
      // An unreadable state leaves `skipped` as it is.
    }
  },

  async check(manual = false) {
    if (get().checking) return;
    set({ checking: true });
    let info: UpdateInfo;
    try {
      info = await call<UpdateInfo>("check_update");
    } catch {
      set({ checking: false, ...(manual ? { toast: CHECK_FAILED } : {}) });
      return;
    }
    set({ info, checking: false });
    if (!info.has_update) {
      if (manual) set({ toast: UP_TO_DATE + info.current });
    } else if (manual) {
      set({ dialogOpen: true, toast: null });
    } else if (info.latest !== get().skipped) {
      set({ dismissed: false });
    }
  },

  openDialog: () => set({ dialogOpen: true }),
  closeDialog: () => set({ dialogOpen: false }),
  dismiss: () => set({ dismissed: true }),

  async skipVersion() {
    const latest = get().info?.latest;
    if (latest === undefined) return;
    try {
      await call<null>("update_set_skipped", { version: latest });
    } catch {
      // Not remembered for later runs; it still counts as skipped in this one.
    }
    set({ skipped: latest, dialogOpen: false, dismissed: true });
  },

  openDownload() {
    const url = get().info?.url;
    if (url) openUrl(url);
  },

  async startDownload() {
    const url = get().info?.url;
    if (!url || get().downloadStatus === "downloading") return;
    set({ downloadStatus: "downloading", downloadPct: 0, downloadError: null, downloadedPath: null });
    try {
      const path = await downloadWithProgress(url, (p) => set({ downloadPct: progressPercent(p) }));
      set({ downloadStatus: "done", downloadedPath: path, downloadPct: 100 });
    } catch (error) {
      set({ downloadStatus: "error", downloadError: errorText(error) });
    }
  },

  async openInstaller() {
    const path = get().downloadedPath;
    if (path === null) return;
    try {
      await call<null>("open_installer", { path });
    } catch {
      // The installer stays downloaded; the dialog keeps offering it.
    }
  },

  clearToast: () => set({ toast: null }),

  bannerVisible() {
    const { info, dismissed, skipped } = get();
    return info !== null && info.has_update === true && !dismissed && info.latest !== skipped;
  },
}));

/** The store's actions, for callers outside React. */
export function updateActions(): UpdateActions {
  return useUpdateStore.getState();
}
