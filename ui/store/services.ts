// The neighbours that the document file and the document store call but do not own: the native
// file dialogs, the thumbnail maker, the interface store (toasts, last added kind, compute pulse,
// canvas preferences) and the assistant's conversation store. Each has a plain default here so the
// store works on its own; the application frame replaces them with `setStoreServices` when it
// starts, and tests replace them with doubles. Holds no document state.
import type { NodeKind, Project } from "../document";
import { renderTreeSvg } from "../editor/treePicture";

/** The two pictures embedded in a saved document: base64 of the SVG's UTF-8 bytes and of a PNG. */
export interface DocumentThumbnails {
  svg: string;
  png: string | null;
}

/** One filter of a file dialog. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters: FileFilter[];
  multiple: boolean;
}

export interface SaveDialogOptions {
  filters: FileFilter[];
  defaultPath: string;
}

/** A candidate cause accepted from the canvas; the assistant defines its full shape. */
export interface GhostCandidate {
  label: string;
}

export type AdoptCandidates = (
  project: Project,
  targetId: string,
  candidates: readonly GhostCandidate[],
  gate?: "and" | "or",
  rename?: string,
) => Project;

export interface StoreServices {
  /** The open dialog: a path, a list of paths (the first counts) or null when cancelled. */
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** The save dialog: the chosen path or null when cancelled. */
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  /** The pictures of a project for its file; null when none can be made. Must not reject. */
  makeThumbnails(project: Project): Promise<DocumentThumbnails | null>;
  showToast(message: string): void;
  setLastKind(kind: NodeKind): void;
  pulseCompute(): void;
  /** The canvas preference: event names drawn inside the shapes. */
  nameInCircle(): boolean;
  /** The canvas preference: node probabilities drawn under the nodes. */
  showNodeProbs(): boolean;
  /** Stops the running assistant turn of a tab. */
  stopConversation(tabId: string): void;
  /** Tells the tab's assistant conversation about ids the user changed. */
  noteIdChanges(tabId: string, pairs: [string, string][]): void;
  /** The project edit that adopts proposed candidates under a node. */
  adoptCandidates: AdoptCandidates;
}

/** Standard base64 of the UTF-8 bytes of a text. */
export function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export const DIALOG_UNAVAILABLE = "文件对话框不可用";

const defaults: StoreServices = {
  openDialog: () => Promise.reject(new Error(DIALOG_UNAVAILABLE)),
  saveDialog: () => Promise.reject(new Error(DIALOG_UNAVAILABLE)),
  // The static picture alone; the frame plugs in the maker that adds the PNG.
  makeThumbnails: async (project) => {
    try {
      const svg = renderTreeSvg(project, { scope: "merged", nameInCircle: services.nameInCircle() });
      return { svg: utf8Base64(svg), png: null };
    } catch {
      return null;
    }
  },
  showToast: () => {},
  setLastKind: () => {},
  pulseCompute: () => {},
  nameInCircle: () => false,
  showNodeProbs: () => false,
  stopConversation: () => {},
  noteIdChanges: () => {},
  adoptCandidates: (project) => project,
};

let services: StoreServices = { ...defaults };

/** The services in force. */
export function storeServices(): StoreServices {
  return services;
}

/** Replaces some services; `null` restores every default (tests). */
export function setStoreServices(partial: Partial<StoreServices> | null): void {
  services = partial === null ? { ...defaults } : { ...services, ...partial };
}
