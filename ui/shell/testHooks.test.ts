import { afterEach, describe, expect, it } from "vitest";
import { setNativeBridge, type NativeBridge } from "../native";
import { exposeTestHooks } from "./testHooks";

function bridge(automation?: boolean): NativeBridge {
  return {
    automation,
    invoke: () => Promise.resolve(null as never),
    listen: () => Promise.resolve(() => {}),
    channel: (onmessage) => ({ onmessage }),
  };
}

afterEach(() => setNativeBridge(null));

describe("test hooks", () => {
  it.each([
    ["a normal run", false],
    ["a bridge without the flag", undefined],
  ])("are never offered in %s", (_, automation) => {
    setNativeBridge(bridge(automation));
    const page = {};
    expect(exposeTestHooks(page)).toBe(false);
    expect(Object.hasOwn(page, "__tovraTest")).toBe(false);
  });

  it("are never offered without a bridge", () => {
    const page = {};
    expect(exposeTestHooks(page)).toBe(false);
    expect(page).toEqual({});
  });

  it("are offered frozen and fixed in an automation run", () => {
    setNativeBridge(bridge(true));
    const page = {} as { __tovraTest?: Record<string, unknown> };
    expect(exposeTestHooks(page)).toBe(true);
    const hooks = page.__tovraTest!;
    expect(Object.isFrozen(hooks)).toBe(true);
    expect(typeof hooks.svgToPng).toBe("function");
    expect(typeof hooks.saveActiveAs).toBe("function");
    // A second call, or a page script, cannot replace them.
    expect(exposeTestHooks(page)).toBe(false);
    expect(() => Object.defineProperty(page, "__tovraTest", { value: {} })).toThrow();
    expect(page.__tovraTest).toBe(hooks);
  });
});
