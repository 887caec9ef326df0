// Documents named on the command line, and by a second launch, open as tabs (the page takes them
// through take_pending_open_files).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Desktop, documentText } from "./harness.mjs";

describe("documents opened from outside", { timeout: 60000 }, () => {
  let desktop;
  let s;
  let dir;
  // The file paths of the open tabs, in tab order.
  const listed = () => s.execute("const d = window.__tovraTest.documents(); return d.order.map((id) => d.docs[id].filePath);");

  before(async () => {
    desktop = await new Desktop().start();
    dir = join(desktop.home, "trees");
    mkdirSync(dir);
    for (const name of ["a.tov", "b.TOVRA", "c.txt", "e.Tov", "f.tovra", "My Tree.tov", "G Tree.tov"]) writeFileSync(join(dir, name), documentText(name));
    mkdirSync(join(dir, "d.tov"));
    s = await desktop.session([join(dir, "a.tov"), join(dir, "b.TOVRA"), join(dir, "c.txt"), join(dir, "d.tov"), "--not-a-file"]);
    await s.waitForPage();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("opens the document files given on the command line as tabs, in order", async () => {
    const files = await s.waitFor(async () => {
      const l = await listed();
      return l.length >= 2 ? l : null;
    }, 15000, "the command-line documents");
    assert.deepEqual(files, [join(dir, "a.tov"), join(dir, "b.TOVRA")]);
    const titles = await s.execute("return [...document.querySelectorAll('[data-testid=tab-title]')].map((e) => e.textContent);");
    assert.deepEqual(titles, ["a", "b"]);
  });

  it("opens the documents of a second launch in the running program", async () => {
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

  it("opens documents the desktop opens by URL, percent-decoded", { skip: !hasGdbus }, async () => {
    const before = (await listed()).length;
    const url = (name) => `file://${encodeURI(join(dir, name))}`;  // "G%20Tree.tov"
    const r = await desktop.exec("gdbus", [
      "call", "--session", "--dest", "org.tovra.Tovra", "--object-path", "/org/tovra/Tovra",
      "--method", "org.freedesktop.Application.Open",
      `['${url("G Tree.tov")}', '${url("c.txt")}', 'file://elsewhere/x.tov']`, "{}",
    ]);
    assert.equal(r.code, 0, r.stderr);
    const files = await s.waitFor(async () => {
      const l = await listed();
      return l.length > before ? l : null;
    }, 15000, "the opened document");
    assert.deepEqual(files.slice(before), [join(dir, "G Tree.tov")]);
  });
});
