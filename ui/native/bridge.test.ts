import { afterEach, describe, expect, it } from "vitest";
import {
  appVersion,
  channel,
  hasNativeMenu,
  invoke,
  listen,
  openDialog,
  saveDialog,
  setNativeBridge,
  type NativeBridge,
} from "./bridge";

function double(nativeMenu?: boolean): NativeBridge & { calls: [string, unknown][] } {
  const calls: [string, unknown][] = [];
  return {
    calls,
    nativeMenu,
    invoke: <T,>(cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      return cmd === "fail" ? Promise.reject([{ kind: "top_not_gate" }]) : Promise.resolve(null as T);
    },
    listen: () => Promise.resolve(() => {}),
    channel: <T,>(onmessage: (m: T) => void) => ({ onmessage }),
  };
}

afterEach(() => setNativeBridge(null));

describe("native bridge module", () => {
  it("passes commands with an argument object and keeps error values whole", async () => {
    const b = double();
    setNativeBridge(b);
    await invoke("take_pending_open_files");
    await expect(invoke("fail", { tree: {} })).rejects.toEqual([{ kind: "top_not_gate" }]);
    expect(b.calls).toEqual([["take_pending_open_files", {}], ["fail", { tree: {} }]]);
    expect(typeof (await listen("menu-action", () => {}))).toBe("function");
    expect(channel(() => {}).onmessage).toBeTypeOf("function");
  });

  it("tells whether the window has a native menu", () => {
    expect(hasNativeMenu()).toBe(false);
    setNativeBridge(double(true));
    expect(hasNativeMenu()).toBe(true);
    setNativeBridge(double(false));
    expect(hasNativeMenu()).toBe(false);
  });

  it("reaches the dialogs and the version through the shell operations", async () => {
    const b = double();
    setNativeBridge(b);
    await openDialog({ filters: [{ name: "Tovra", extensions: ["tov", "tovra"] }], multiple: false });
    await saveDialog({ defaultPath: "新事故树.tov" });
    await appVersion();
    expect(b.calls.map(([cmd]) => cmd)).toEqual(["shell:dialog_open", "shell:dialog_save", "shell:app_version"]);
    expect(b.calls[1][1]).toEqual({ defaultPath: "新事故树.tov" });
  });

  it("fails loudly without a bridge", () => {
    expect(() => invoke("read_file", { path: "a.tov" })).toThrow("native bridge unavailable");
  });
});
