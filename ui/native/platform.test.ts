import { describe, expect, it } from "vitest";
import { keyStoreNote, platformOf, shortcutText, type HostPlatform } from "./platform";

describe("the platform and its texts", () => {
  it.each<[string, HostPlatform]>([
    ["MacIntel", "mac"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", "mac"],
    ["Win32", "windows"],
    ["Linux x86_64", "linux"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "linux"],
    ["", "linux"],
  ])("reads %j as %s", (text, platform) => expect(platformOf(text)).toBe(platform));

  it.each<[HostPlatform, string, boolean, string]>([
    ["mac", "O", false, "⌘O"],
    ["mac", "Z", true, "⇧⌘Z"],
    ["linux", "O", false, "Ctrl+O"],
    ["linux", "S", false, "Ctrl+S"],
    ["linux", "Z", true, "Ctrl+Shift+Z"],
    ["windows", "Z", false, "Ctrl+Z"],
  ])("names the %s shortcut of %s (shift %s) %s", (platform, letter, shift, text) => expect(shortcutText(letter, shift, platform)).toBe(text));

  it("says where the API keys are kept on each platform", () => {
    expect(keyStoreNote("linux")).toBe("仅存本机系统凭据存储（Linux：Secret Service 钥匙环），绝不写入 .tovra 项目文件或代码库。");
    expect(keyStoreNote("mac")).toBe("仅存本机系统钥匙串（macOS 钥匙串 / Windows 凭据管理器），绝不写入 .tovra 项目文件或代码库。");
    expect(keyStoreNote("windows")).toContain("Windows 凭据管理器");
  });
});
