// The word that a dialog has opened, for the floating things that must not stay over it: a tooltip
// hides when a dialog opens, whether a click, a key or the native menu opened it.
import { useEffect } from "react";

const listeners = new Set<() => void>();

/** Calls `listener` whenever a dialog opens; answers the way to stop. */
export function onDialogOpened(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** Tells every listener that a dialog opened. */
export function announceDialog(): void {
  for (const listener of [...listeners]) listener();
}

/** Announces the dialog of the calling component whenever it opens (when it mounts, by default). */
export function useAnnounceDialog(open = true): void {
  useEffect(() => {
    if (open) announceDialog();
  }, [open]);
}
