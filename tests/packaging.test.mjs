// The desktop entry opens documents of our MIME type, and the MIME type claims *.tov and
// *.tovra in any letter case (checked through the desktop's own MIME database tool).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";

const PACKAGING = resolve(import.meta.dirname, "../packaging");

const hasTool = (tool) => {
  try {
    execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
};

describe("packaging", () => {
  it("has a desktop entry that hands files to tovra", () => {
    const entry = readFileSync(join(PACKAGING, "tovra.desktop"), "utf8");
    assert.match(entry, /^\[Desktop Entry\]$/m);
    assert.match(entry, /^Exec=tovra %F$/m);
    assert.match(entry, /^MimeType=application\/x-tovra;$/m);
    assert.match(entry, /^Icon=tovra$/m);
  });

  it("maps both extensions in any case to the document type", { skip: !hasTool("update-mime-database") }, () => {
    const dir = mkdtempSync(join(tmpdir(), "tovra-mime-"));
    try {
      mkdirSync(join(dir, "packages"));
      copyFileSync(join(PACKAGING, "tovra-mime.xml"), join(dir, "packages", "tovra.xml"));
      execFileSync("update-mime-database", [dir], { stdio: "ignore" });
      const globs = readFileSync(join(dir, "globs2"), "utf8").split("\n").filter((l) => l.includes("x-tovra"));
      // Globs without the case-sensitive flag match in any letter case.
      assert.deepEqual(globs.map((l) => l.split(":").slice(1).join(":")).sort(), ["application/x-tovra:*.tov", "application/x-tovra:*.tovra"]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
