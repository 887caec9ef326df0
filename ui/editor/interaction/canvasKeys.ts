// The canvas's keys: F fits; Delete or Backspace deletes the selected nodes (never the top event);
// Enter adds a child of the kind added last under the one selected node; Tab adds a sibling after
// it. Keys typed into a text field, keys under an open dialog (except F) and keys with other
// modifiers than the key needs are left alone; a key is consumed only when it did something (Tab
// always then, so focus does not leave the canvas).
import type { NodePath } from "../../document";
import type { CanvasController } from "../canvasController";

export interface KeyInput {
  key: string;
  shift: boolean;
  ctrl: boolean;
  meta: boolean;
  alt: boolean;
  /** The key went to an input, a text area or an editable element. */
  inTextField: boolean;
  /** An element with the role "dialog" is present. */
  dialogOpen: boolean;
}

export interface KeyContext {
  topId: string;
  selectedPath: NodePath | null;
  selectedPaths: readonly NodePath[];
  fit(): void;
  controller: CanvasController;
}

/** Handles one key; answers whether it was consumed. */
export function canvasKey(k: KeyInput, c: KeyContext): boolean {
  if (k.inTextField) return false;
  if (k.key === "f" || k.key === "F") {
    if (k.ctrl || k.meta || k.alt) return false;
    c.fit();
    return true;
  }
  if (k.dialogOpen) return false;
  if (k.key === "Delete" || k.key === "Backspace") {
    const paths = c.selectedPaths.length > 0 ? c.selectedPaths : c.selectedPath ? [c.selectedPath] : [];
    const ids = [...new Set(paths.filter((p) => p.length > 0).map((p) => p[p.length - 1]))].filter((id) => id !== c.topId);
    if (ids.length === 0) return false;
    c.controller.deleteMany(ids);
    return true;
  }
  if (k.key !== "Enter" && k.key !== "Tab") return false;
  if (k.shift || k.ctrl || k.meta || k.alt) return false;
  const path = c.selectedPath;
  const single = c.selectedPaths.length <= 1 && path !== null && path.length > 0;
  if (k.key === "Enter") {
    if (!single) return false;
    const id = c.controller.addChild(path[path.length - 1], c.controller.lastKind());
    if (id === null) return false;
    c.controller.requestFocusNode(id, { gentle: true });
    return true;
  }
  if (!single) return false;
  const id = c.controller.addSibling(path);
  if (id !== null) c.controller.requestFocusNode(id, { gentle: true });
  return true;
}

/** The element takes typed text: an input, a text area or an editable element. */
export function isTextField(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el.isContentEditable;
}

/** The key record of a keyboard event. */
export function keyInput(e: KeyboardEvent): KeyInput {
  const active = document.activeElement;
  return {
    key: e.key,
    shift: e.shiftKey,
    ctrl: e.ctrlKey,
    meta: e.metaKey,
    alt: e.altKey,
    inTextField: isTextField(e.target) || isTextField(active),
    dialogOpen: document.querySelector('[role="dialog"]') !== null,
  };
}
