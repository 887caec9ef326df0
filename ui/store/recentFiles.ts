// The recent-files list: newest first, at most nine entries, one per path, kept in the web view's
// local storage under "tovra.recent". Needs ./pageStorage. Storage that cannot be read gives an
// empty list; storage that cannot be written is ignored.
import { pageStorage, type KeyValueStorage } from "./pageStorage";

export type { KeyValueStorage };

export interface RecentFile {
  /** The full path. */
  path: string;
  /** Milliseconds since 1970 when the file was last opened or saved in this program. */
  savedAt: number;
}

export const RECENT_KEY = "tovra.recent";
export const RECENT_LIMIT = 9;


function isRecentFile(v: unknown): v is RecentFile {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return false;
  const r = v as Record<string, unknown>;
  return typeof r.path === "string" && typeof r.savedAt === "number";
}

/** The stored list; entries that are not {path: text, savedAt: number} are skipped. */
export function loadRecentFiles(storage: KeyValueStorage | undefined = pageStorage()): RecentFile[] {
  try {
    const text = storage?.getItem(RECENT_KEY);
    if (typeof text !== "string") return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value.filter(isRecentFile).map((r) => ({ path: r.path, savedAt: r.savedAt }));
  } catch {
    return [];
  }
}

export function storeRecentFiles(list: readonly RecentFile[], storage: KeyValueStorage | undefined = pageStorage()): void {
  try {
    storage?.setItem(RECENT_KEY, JSON.stringify(list));
  } catch {
    // A full or unavailable storage only loses the list.
  }
}

/** A new list: the entry first, then the old entries of other paths, cut to the limit. */
export function addRecentFile(list: readonly RecentFile[], entry: RecentFile, limit = RECENT_LIMIT): RecentFile[] {
  return [entry, ...list.filter((r) => r.path !== entry.path)].slice(0, limit);
}

/** A new list without any entry of the path. */
export function removeRecentFile(list: readonly RecentFile[], path: string): RecentFile[] {
  return list.filter((r) => r.path !== path);
}
