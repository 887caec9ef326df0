// The interface store: dialogs, the assistant panel's collapse state and width, focus requests,
// the toast, the flash after a renumbering, the canvas display preferences and the compute pulse.
// Needs zustand and the web view's local storage (optional). Holds no document data; nothing here
// enters a document's undo history. Storage that is missing or failing gives the defaults on
// reading and is ignored on writing.
import { create } from "zustand";
import type { NodeKind } from "../document";
import { pageStorage, type KeyValueStorage } from "./pageStorage";

export type { KeyValueStorage };

/** Local-storage keys of the three values that survive a restart. */
export const AI_PANEL_KEY = "tovra.ai.panel";
export const NODE_PROB_KEY = "tovra.canvas.nodeprob";
export const NAME_IN_CIRCLE_KEY = "tovra.canvas.nameincircle";

export const AI_WIDTH_DEFAULT = 360;
export const AI_WIDTH_MIN = 300;
export const AI_WIDTH_MAX = 620;

export interface FocusRequest {
  nodeId: string;
  /** One more than the previous request's, so a repeated request still counts. */
  seq: number;
  select: boolean;
  gentle: boolean;
}

export interface Toast {
  /** One more than the previous toast's, so the same message shown twice is a new toast. */
  key: number;
  message: string;
  actionLabel?: string;
  onAction?: () => void;
}

export interface NodeFlash {
  /** Old id → new id; the canvas flashes the new ids. */
  map: Record<string, string>;
  key: number;
}

export type LinkPickerMode = "dependent" | "trigger";

export interface LinkPicker {
  id: string;
  mode: LinkPickerMode;
}

export interface UiState {
  exportOpen: boolean;
  aiCollapsed: boolean;
  aiWidth: number;
  aiSettingsOpen: boolean;
  focusRequest: FocusRequest | null;
  /** The kind of the node added last, which the canvas's Enter key adds again. */
  lastKind: NodeKind;
  linkPicker: LinkPicker | null;
  /** The user moved the camera while the assistant works: assistant edits no longer frame nodes. */
  aiCameraFree: boolean;
  aboutOpen: boolean;
  helpOpen: boolean;
  helpSection: string;
  helpAnchor: string | null;
  toast: Toast | null;
  nodeFlash: NodeFlash | null;
  showNodeProbs: boolean;
  nameInCircle: boolean;
  computePulse: number;
}

export interface UiActions {
  setExportOpen(open: boolean): void;
  setAiCollapsed(collapsed: boolean): void;
  setAiWidth(width: number): void;
  setAiSettingsOpen(open: boolean): void;
  requestFocusNode(nodeId: string, options?: { select?: boolean; gentle?: boolean }): void;
  setLastKind(kind: NodeKind): void;
  openLinkPicker(gateId: string, mode: LinkPickerMode): void;
  closeLinkPicker(): void;
  setAiCameraFree(free: boolean): void;
  setAboutOpen(open: boolean): void;
  openHelp(section?: string, anchor?: string): void;
  setHelpOpen(open: boolean): void;
  showToast(toast: { message: string; actionLabel?: string; onAction?: () => void }): void;
  dismissToast(): void;
  flashNodes(map: Record<string, string>): void;
  clearNodeFlash(): void;
  setShowNodeProbs(show: boolean): void;
  setNameInCircle(inside: boolean): void;
  pulseCompute(): void;
}

export type UiStore = UiState & UiActions;


function readItem(storage: KeyValueStorage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeItem(storage: KeyValueStorage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // A full or refused storage only loses the preference.
  }
}

/** A panel width rounded and clamped to 300..620; 360 when not a finite number. */
export function clampAiWidth(width: unknown): number {
  if (typeof width !== "number" || !Number.isFinite(width)) return AI_WIDTH_DEFAULT;
  return Math.min(AI_WIDTH_MAX, Math.max(AI_WIDTH_MIN, Math.round(width)));
}

/** The stored assistant panel state; {false, 360} for a missing or unreadable entry. */
export function readAiPanel(storage: KeyValueStorage | undefined): { collapsed: boolean; width: number } {
  const text = readItem(storage, AI_PANEL_KEY);
  let value: unknown = null;
  if (text !== null) {
    try {
      value = JSON.parse(text);
    } catch {
      value = null;
    }
  }
  const obj = value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return {
    collapsed: typeof obj.collapsed === "boolean" ? obj.collapsed : false,
    width: typeof obj.width === "number" ? clampAiWidth(obj.width) : AI_WIDTH_DEFAULT,
  };
}

/** Creates a store that reads its stored values once from the given storage. */
export function createUiStore(storage: KeyValueStorage | undefined = pageStorage()) {
  const panel = readAiPanel(storage);
  let toastKey = 0;
  let flashKey = 0;
  let focusSeq = 0;

  return create<UiStore>()((set, get) => {
    const storePanel = (): void => {
      const { aiCollapsed, aiWidth } = get();
      writeItem(storage, AI_PANEL_KEY, JSON.stringify({ collapsed: aiCollapsed, width: aiWidth }));
    };
    return {
      exportOpen: false,
      aiCollapsed: panel.collapsed,
      aiWidth: panel.width,
      aiSettingsOpen: false,
      focusRequest: null,
      lastKind: "intermediate",
      linkPicker: null,
      aiCameraFree: false,
      aboutOpen: false,
      helpOpen: false,
      helpSection: "usage",
      helpAnchor: null,
      toast: null,
      nodeFlash: null,
      showNodeProbs: readItem(storage, NODE_PROB_KEY) === "1",
      nameInCircle: readItem(storage, NAME_IN_CIRCLE_KEY) === "1",
      computePulse: 0,

      setExportOpen: (open) => set({ exportOpen: open }),
      setAiCollapsed: (collapsed) => {
        set({ aiCollapsed: collapsed });
        storePanel();
      },
      setAiWidth: (width) => {
        set({ aiWidth: clampAiWidth(width) });
        storePanel();
      },
      setAiSettingsOpen: (open) => set({ aiSettingsOpen: open }),
      requestFocusNode: (nodeId, options = {}) => {
        focusSeq = Math.max(focusSeq, get().focusRequest?.seq ?? 0) + 1;
        set({ focusRequest: { nodeId, seq: focusSeq, select: options.select ?? true, gentle: options.gentle ?? false } });
      },
      setLastKind: (kind) => set({ lastKind: kind }),
      openLinkPicker: (gateId, mode) => set({ linkPicker: { id: gateId, mode } }),
      closeLinkPicker: () => set({ linkPicker: null }),
      setAiCameraFree: (free) => set({ aiCameraFree: free }),
      setAboutOpen: (open) => set({ aboutOpen: open }),
      openHelp: (section = "usage", anchor) => set({ helpOpen: true, helpSection: section, helpAnchor: anchor ?? null }),
      setHelpOpen: (open) => set({ helpOpen: open }),
      showToast: ({ message, actionLabel, onAction }) => {
        toastKey = Math.max(toastKey, get().toast?.key ?? 0) + 1;
        set({ toast: { key: toastKey, message, actionLabel, onAction } });
      },
      dismissToast: () => set({ toast: null }),
      flashNodes: (map) => {
        flashKey = Math.max(flashKey, get().nodeFlash?.key ?? 0) + 1;
        set({ nodeFlash: { map, key: flashKey } });
      },
      clearNodeFlash: () => set({ nodeFlash: null }),
      setShowNodeProbs: (show) => {
        set({ showNodeProbs: show });
        writeItem(storage, NODE_PROB_KEY, show ? "1" : "0");
      },
      setNameInCircle: (inside) => {
        set({ nameInCircle: inside });
        writeItem(storage, NAME_IN_CIRCLE_KEY, inside ? "1" : "0");
      },
      pulseCompute: () => set({ computePulse: get().computePulse + 1 }),
    };
  });
}

/** The page's interface store. */
export const useUiStore = createUiStore();
