// Whether the assistant's debug log is on; switched by the about dialog's hidden switch, never stored.
import { create } from "zustand";

export const useAiDebugLog = create<{ enabled: boolean }>()(() => ({ enabled: false }));

/** Switches the debug log and answers its new state. */
export function toggleAiDebugLog(): boolean {
  const enabled = !useAiDebugLog.getState().enabled;
  useAiDebugLog.setState({ enabled });
  return enabled;
}
