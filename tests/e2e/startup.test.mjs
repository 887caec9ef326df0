// Start-up failures end the program with status 101 and a message.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { Desktop } from "./harness.mjs";

describe("start-up", { timeout: 60000 }, () => {
  it("exits with 101 and a message when there is no display", async () => {
    const d = new Desktop();  // fresh HOME, no X server
    try {
      const r = await d.run(["--automation"], { env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
      assert.equal(r.code, 101);
      assert.match(r.stderr, /^tovra: .*display/m);
      const plain = await d.run([], { env: { DISPLAY: "", WAYLAND_DISPLAY: undefined } });
      assert.equal(plain.code, 101);
    } finally {
      await d.stop();
    }
  });
});
