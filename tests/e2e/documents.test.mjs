// Documents named on the command line, and by a second launch, reach the page through
// take_pending_open_files.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop } from "./harness.mjs";

describe("documents opened from outside", { timeout: 60000 }, () => {
  let desktop;
  let s;
  let dir;
  const listed = () => s.execute("return [...window.__tovraTest.inbox().pendingFiles];");

  before(async () => {
    desktop = await new Desktop().start();
    dir = join(desktop.home, "trees");
    mkdirSync(dir);
    for (const name of ["a.tov", "b.TOVRA", "c.txt", "e.Tov", "f.tovra", "My Tree.tov"]) writeFileSync(join(dir, name), "{}");
    mkdirSync(join(dir, "d.tov"));
    s = await desktop.session([join(dir, "a.tov"), join(dir, "b.TOVRA"), join(dir, "c.txt"), join(dir, "d.tov"), "--not-a-file"]);
    await s.waitForPage();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("queues the document files given on the command line, in order", async () => {
    const files = await s.waitFor(async () => {
      const l = await listed();
      return l.length >= 2 ? l : null;
    }, 15000, "the command-line documents");
    assert.deepEqual(files, [join(dir, "a.tov"), join(dir, "b.TOVRA")]);
  });

  it("hands the documents of a second launch to the running program", async () => {
    const second = await desktop.run([join(dir, "e.Tov"), join(dir, "c.txt")]);
    assert.equal(second.code, 0, second.stderr);
    // A relative path is resolved where it was given.
    const third = await desktop.run(["f.tovra", "My Tree.tov"], { cwd: dir });
    assert.equal(third.code, 0, third.stderr);
    const files = await s.waitFor(async () => {
      const l = await listed();
      return l.length >= 5 ? l : null;
    }, 15000, "the second launch's documents");
    assert.deepEqual(files.slice(2), [join(dir, "e.Tov"), join(dir, "f.tovra"), join(dir, "My Tree.tov")]);
    await desktop.screenshot("documents");
    assert.deepEqual(await s.invoke("take_pending_open_files", {}), { value: [] });
  });

  const hasGdbus = (() => {
    try {
      execFileSync("gdbus", ["help"], { stdio: "ignore" });
      return true;
    } catch {
      return false;
    }
  })();

  it("queues documents the desktop opens by URL, percent-decoded", { skip: !hasGdbus }, async () => {
    const before = (await listed()).length;
    const url = (name) => `file://${encodeURI(join(dir, name))}`;  // "My%20Tree.tov"
    const r = await desktop.exec("gdbus", [
      "call", "--session", "--dest", "org.tovra.Tovra", "--object-path", "/org/tovra/Tovra",
      "--method", "org.freedesktop.Application.Open",
      `['${url("My Tree.tov")}', '${url("c.txt")}', 'file://elsewhere/x.tov']`, "{}",
    ]);
    assert.equal(r.code, 0, r.stderr);
    const files = await s.waitFor(async () => {
      const l = await listed();
      return l.length > before ? l : null;
    }, 15000, "the opened document");
    assert.deepEqual(files.slice(before), [join(dir, "My Tree.tov")]);
  });
});
