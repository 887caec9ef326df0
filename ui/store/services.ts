// The neighbours that the document file and the document store call but do not own: the native
// file dialogs, the thumbnail maker, the interface store (toasts, last added kind, compute pulse,
// canvas preferences) and the assistant's conversation store. The defaults call the native file
// dialogs, the interface store and the thumbnail maker, and leave the assistant's hooks doing
// nothing; `setStoreServices` plugs in others, and tests replace any of them with doubles. Holds
// no document state.
import type { NodeKind, Project } from "../document";
import { openDialog, saveDialog } from "../native";
import { makeThumbnails, type DocumentThumbnails } from "../picture";
import { useUiStore } from "./uiStore";

export type { DocumentThumbnails };

/** One filter of a file dialog. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters?: FileFilter[];
  multiple: boolean;
  /** Choose a folder instead of files. */
  directory?: boolean;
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

const defaults: StoreServices = {
  openDialog: (options) => openDialog(options),
  saveDialog: (options) => saveDialog(options),
  makeThumbnails: (project) => makeThumbnails(project, useUiStore.getState().nameInCircle),
  showToast: (message) => useUiStore.getState().showToast({ message }),
  setLastKind: (kind) => useUiStore.getState().setLastKind(kind),
  pulseCompute: () => useUiStore.getState().pulseCompute(),
  nameInCircle: () => useUiStore.getState().nameInCircle,
  showNodeProbs: () => useUiStore.getState().showNodeProbs,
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
