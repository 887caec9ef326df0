// The platform the page runs on, read once from the navigator, and the texts that differ by it: the
// names of key shortcuts and of the store that keeps the assistant's API keys.

export type HostPlatform = "mac" | "windows" | "linux";

/** The platform a navigator's platform text (or user agent) names; anything not Mac or Windows is Linux. */
export function platformOf(text: string): HostPlatform {
  if (text.includes("Mac")) return "mac";
  if (text.includes("Win")) return "windows";
  return "linux";
}

export const hostPlatform: HostPlatform = (() => {
  const nav = typeof navigator !== "undefined" ? navigator : undefined;
  return platformOf(nav?.platform || nav?.userAgent || "");
})();

/** True on macOS. */
export const isMacPlatform: boolean = hostPlatform === "mac";

/** A shortcut of the command key and a letter: "⌘O" and "⇧⌘Z" on macOS, "Ctrl+O" and "Ctrl+Shift+Z" elsewhere. */
export function shortcutText(letter: string, shift = false, platform: HostPlatform = hostPlatform): string {
  if (platform === "mac") return (shift ? "⇧" : "") + "⌘" + letter;
  return "Ctrl+" + (shift ? "Shift+" : "") + letter;
}

/** The note under the API key field: where the key is kept on this platform. */
export function keyStoreNote(platform: HostPlatform = hostPlatform): string {
  const store = platform === "linux" ? "系统凭据存储（Linux：Secret Service 钥匙环）" : "系统钥匙串（macOS 钥匙串 / Windows 凭据管理器）";
  return "仅存本机" + store + "，绝不写入 .tovra 项目文件或代码库。";
}
