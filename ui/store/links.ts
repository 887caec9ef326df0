// Opening web links in the desktop's browser: only http and https addresses, through the
// program's `open_url`. When the program cannot open one, a toast shows the link with a button
// that copies it; the page never opens a second web view. Needs the bridge and the interface store.
import { invoke } from "../native";
import { useUiStore } from "./uiStore";

declare const __TOVRA_WEBSITE__: string | undefined;

/** The product website (a build-time setting). */
export const WEBSITE_URL: string = typeof __TOVRA_WEBSITE__ === "string" ? __TOVRA_WEBSITE__ : "https://www.tovra.invalid";

export const LINK_FAILED = "无法打开链接：";
export const COPY_LINK = "复制链接";
export const COPIED = "已复制";

/** Writes text to the clipboard; resolves to whether it was written. */
export async function copyText(text: string): Promise<boolean> {
  try {
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard) return false;
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function showLink(url: string): void {
  const ui = useUiStore.getState();
  ui.showToast({
    message: LINK_FAILED + url,
    actionLabel: COPY_LINK,
    onAction: () =>
      void copyText(url).then((ok) => {
        if (ok) useUiStore.getState().showToast({ message: COPIED });
      }),
  });
}

/** Opens an http or https link in the desktop's browser; never fails. */
export function openUrl(url: string): void {
  const link = String(url).trim();
  if (!/^https?:\/\//i.test(link)) {
    showLink(link);
    return;
  }
  try {
    invoke("open_url", { url: link }).catch(() => showLink(link));
  } catch {
    showLink(link);
  }
}
