// The one door from the page to the desktop program: named commands, events and per-call
// channels. Everything else in the front-end calls these functions, never window.__tovra, so
// tests can swap the bridge for a double with setNativeBridge.

export type Unlisten = () => void;

export interface NativeChannel<T> {
  onmessage: (message: T) => void;
}

export interface NativeBridge {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  channel<T>(onmessage: (message: T) => void): NativeChannel<T>;
  /** True when the window has a native menu bar whose accelerators send "menu-action". */
  readonly nativeMenu?: boolean;
  /** True only when the program runs under a test driver (`tovra --automation`). */
  readonly automation?: boolean;
}

declare global {
  interface Window {
    __tovra?: NativeBridge;
  }
}

let override: NativeBridge | null = null;

/** Replaces the bridge (tests); null restores the program's own. */
export function setNativeBridge(bridge: NativeBridge | null): void {
  override = bridge;
}

function bridge(): NativeBridge {
  const b = override ?? (typeof window !== "undefined" ? window.__tovra : undefined);
  if (!b) throw new Error("native bridge unavailable");
  return b;
}

/** Calls a native command; rejects with its error value (a text, or a list of records). */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke<T>(cmd, args);
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return bridge().listen<T>(event, handler);
}

/** A per-call ordered message channel, passed to a command as an argument. */
export function channel<T>(onmessage: (message: T) => void): NativeChannel<T> {
  return bridge().channel<T>(onmessage);
}

/**
 * Whether the program shows a native menu bar (its Ctrl/Cmd+N, O, S, E arrive as "menu-action");
 * the page then shows no in-window menu bar and adds no handlers of its own for those keys.
 */
export function hasNativeMenu(): boolean {
  const b = override ?? (typeof window !== "undefined" ? window.__tovra : undefined);
  return b?.nativeMenu === true;
}

/** Whether the program runs under a test driver; the page then offers its test hooks. */
export function isAutomationRun(): boolean {
  const b = override ?? (typeof window !== "undefined" ? window.__tovra : undefined);
  return b?.automation === true;
}

/** One filter of a file dialog: extensions without the dot, matched in any letter case. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters?: DialogFilter[];
  multiple?: boolean;
  /** Choose a folder instead of files. */
  directory?: boolean;
  /** The folder to start in (or a file path whose folder is used). */
  defaultPath?: string;
  title?: string;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  /** A proposed file name, or a full path (folder and name). */
  defaultPath?: string;
  title?: string;
}

/** The native open dialog: the chosen path (a list with `multiple`), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("shell:dialog_open", { ...options });
}

/** The native save dialog (it asks before replacing a file): the chosen path, or null. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("shell:dialog_save", { ...options });
}

/** A native message box with one button; resolves when it is closed. */
export function messageDialog(
  message: string,
  options: { title?: string; kind?: "info" | "warning" | "error" } = {},
): Promise<null> {
  return invoke<null>("shell:dialog_message", { message, ...options });
}

/** The program's version ("1.9.0"). */
export function appVersion(): Promise<string> {
  return invoke<string>("shell:app_version");
}
