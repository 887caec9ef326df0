// The web view's local storage as the stores use it: the two calls they need, and the page's own
// storage or none when it cannot be reached. Needs nothing else.

/** The part of the web view's local storage that the stores use. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The page's local storage, or none when it cannot be reached. */
export function pageStorage(): KeyValueStorage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}
