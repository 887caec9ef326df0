// Start-up: the program shows its window or ends with a message (status 101), every time;
// help and version answer without a display.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Desktop, TOVRA } from "./harness.mjs";

const NO_DISPLAY = { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, DBUS_SESSION_BUS_ADDRESS: undefined };

// "WIDTHxHEIGHT" of the viewable window titled Tovra on the desktop's screen, or null.
function shownWindow(desktop) {
  return new Promise((res) => {
    execFile(process.env.TOVRA_XWINDOW, ["Tovra"], { env: desktop.env }, (error, stdout) =>
      res(error ? null : stdout.trim()),
    );
  });
}

describe("start-up", { timeout: 300000 }, () => {
  it("exits with 101 and a message when there is no display", async () => {
    const d = new Desktop();  // fresh HOME, no X server
    try {
      const r = await d.run(["--automation"], { env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
      assert.equal(r.code, 101);
      assert.match(r.stderr, /^tovra: the window cannot open: no display is set \(neither DISPLAY nor WAYLAND_DISPLAY\)/m);
      const plain = await d.run([], { env: { DISPLAY: "", WAYLAND_DISPLAY: undefined } });
      assert.equal(plain.code, 101);
      assert.match(plain.stderr, /no display is set/);
      // A display that is set but has no server behind it is named as such.
      const gone = await d.run([], { env: { DISPLAY: ":4999", WAYLAND_DISPLAY: undefined } });
      assert.equal(gone.code, 101);
      assert.match(gone.stderr, /^tovra: the window cannot open: the display DISPLAY=:4999 cannot be reached/m);
    } finally {
      await d.stop();
    }
  });

  it("prints its usage and its version without a display or a session bus", async () => {
    const d = new Desktop();
    try {
      for (const args of [["--help"], ["-h"], ["doc.tov", "--help"]]) {
        const r = await d.run(args, { env: NO_DISPLAY });
        assert.equal(r.code, 0, args.join(" "));
        assert.match(r.stdout, /^Usage: tovra \[--automation\] \[FILE\.\.\.\]\n/);
        assert.match(r.stdout, /--version/);
        assert.equal(r.stderr, "");
      }
      const v = await d.run(["--version"], { env: NO_DISPLAY });
      assert.deepEqual([v.code, v.stdout, v.stderr], [0, "tovra 1.9.0\n", ""]);
    } finally {
      await d.stop();
    }
  });

  it("without a session bus shows its window or ends with a message, every time",
     { skip: !process.env.TOVRA_XWINDOW && "the window helper is not built" }, async () => {
    const d = await new Desktop().start();
    const env = { ...d.env };
    delete env.DBUS_SESSION_BUS_ADDRESS;  // GLib falls back to its own ways of finding a bus
    try {
      for (let attempt = 0; attempt < 4; attempt++) {
        const child = d.track(spawn(TOVRA, [], { env, stdio: ["ignore", "pipe", "pipe"] }));
        let stderr = "";
        child.stderr.on("data", (b) => (stderr += b));
        child.stdout.resume();
        const exited = new Promise((res) => child.once("exit", (code, signal) => res({ code, signal })));
        let outcome = null;
        const end = Date.now() + 45000;
        while (!outcome && Date.now() < end) {
          const window = await shownWindow(d);
          if (window) outcome = { window };
          else if (child.exitCode !== null || child.signalCode !== null) outcome = { exit: await exited };
          else await sleep(100);
        }
        assert.ok(outcome, `attempt ${attempt}: neither a window nor an end within 45 s`);
        if (outcome.window) {
          assert.equal(outcome.window, "1100x720", `attempt ${attempt}`);
          child.kill("SIGTERM");
          await exited;
        } else {
          assert.equal(outcome.exit.code, 101, `attempt ${attempt}: ended ${JSON.stringify(outcome.exit)} without its window`);
          assert.match(stderr, /^tovra: ./m, `attempt ${attempt}`);
        }
      }
    } finally {
      await d.stop();
    }
  });
});
