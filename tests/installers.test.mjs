// The installers as a user's system sees them: the .deb built from this build (CPack) holds
// every program and desktop file, the sample document and the copyright file, describes the
// program, names its maintainer and licence, and declares a package for every library the
// programs load; unpacked into a scratch data folder, the desktop resolves the sample document to
// our MIME type and finds and runs the thumbnailer for it. The .rpm is checked the same way where
// rpmbuild exists.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

const BUILD = process.env.TOVRA_BUILD_DIR;
const CPACK = process.env.TOVRA_CPACK ?? "cpack";

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: "utf8", ...options });
const has = (tool) => {
  try {
    run("sh", ["-c", `command -v ${tool}`]);
    return true;
  } catch {
    return false;
  }
};

const FILES = [
  "/usr/bin/tovra",
  "/usr/bin/tovra-analyze",
  "/usr/bin/tovra-thumbnailer",
  "/usr/share/applications/tovra.desktop",
  "/usr/share/icons/hicolor/128x128/apps/tovra.png",
  "/usr/share/icons/hicolor/256x256/apps/tovra.png",
  "/usr/share/mime/packages/tovra.xml",
  "/usr/share/thumbnailers/tovra.thumbnailer",
  "/usr/share/doc/tovra/copyright",
  "/usr/share/tovra/samples/pump-station.tov",
];
const PROGRAMS = FILES.filter((f) => f.startsWith("/usr/bin/"));

// Width and height from a PNG's header.
const pngSize = (path) => {
  const b = readFileSync(path);
  assert.equal(b.subarray(1, 4).toString(), "PNG");
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
};

// The packages that own a file (on a merged /usr, /lib/x is owned as /usr/lib/x).
const ownersOf = (path) => {
  for (const candidate of [path, `/usr${path}`]) {
    try {
      return run("dpkg", ["-S", candidate], { stdio: "pipe" }).split(":")[0].split(",").map((p) => p.trim());
    } catch {
      // not this spelling
    }
  }
  return [];
};

// The packages named in a Depends field, without versions or alternatives' extras.
const dependsOf = (field) => field.split(",").flatMap((d) => d.split("|")).map((d) => d.trim().split(/[ (]/)[0]).filter(Boolean);

describe("installers", { skip: !BUILD && "TOVRA_BUILD_DIR not set" }, () => {
  let dir;
  let deb;
  let root;

  before(() => {
    dir = mkdtempSync(join(tmpdir(), "tovra-installers-"));
    run(CPACK, ["-G", "DEB", "--config", join(BUILD, "CPackConfig.cmake"), "-B", dir], { stdio: "pipe" });
    deb = join(dir, readdirSync(dir).find((f) => f.endsWith(".deb")));
    root = join(dir, "root");
    run("dpkg-deb", ["-x", deb, root]);
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  it("is named for its version and architecture", () => {
    assert.match(deb, /tovra_1\.9\.0_(amd64|arm64|[a-z0-9]+)\.deb$/);
    assert.equal(run("dpkg-deb", ["-f", deb, "Package"]).trim(), "tovra");
    assert.equal(run("dpkg-deb", ["-f", deb, "Version"]).trim(), "1.9.0");
  });

  // The settings the build was configured with, as CMake's cache holds them.
  const cached = (name) => readFileSync(join(BUILD, "CMakeCache.txt"), "utf8").match(new RegExp(`^${name}:[A-Z]+=(.*)$`, "m"))?.[1];

  it("describes the program and names its maintainer and licence", () => {
    const maintainer = cached("TOVRA_PACKAGE_MAINTAINER");
    assert.ok(maintainer, "the maintainer setting");
    assert.equal(run("dpkg-deb", ["-f", deb, "Maintainer"]).trim(), maintainer);
    const description = run("dpkg-deb", ["-f", deb, "Description"]);
    assert.match(description, /^Fault-tree analysis: cut sets, probabilities, importance, dynamic gates\n Tovra builds fault trees/);
    assert.doesNotMatch(description, /CPack/);
    // The copyright file: the project's licence first, then the notices of the components the
    // built-in interface bundles.
    const copyright = readFileSync(join(root, "usr/share/doc/tovra/copyright"), "utf8");
    assert.match(copyright, /^License: Proprietary$/m);
    assert.ok(copyright.includes(`Packaged by: ${maintainer}`));
    for (const component of ["react", "katex", "docx"]) assert.match(copyright, new RegExp(`^#+ ${component}`, "mi"), component);
    assert.match(copyright, /MIT License|Permission is hereby granted/);
  });

  it("holds exactly the programs and the desktop files", () => {
    const listed = run("dpkg-deb", ["-c", deb])
      .split("\n")
      .filter((l) => l.startsWith("-"))
      .map((l) => l.split(/\s+/).pop().replace(/^\./, ""))
      .sort();
    assert.deepEqual(listed, [...FILES].sort());
    for (const p of PROGRAMS) assert.match(run("dpkg-deb", ["-c", deb]), new RegExp(`-rwxr-xr-x .*\\.${p}\\n`));
  });

  it("declares a package for every library the programs load, and the tools they start", () => {
    const depends = dependsOf(run("dpkg-deb", ["-f", deb, "Depends"]));
    for (const pkg of ["xdg-utils", "shared-mime-info", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "librsvg2-2", "libgdk-pixbuf-2.0-0"])
      assert.ok(depends.includes(pkg), `${pkg} in Depends: ${depends}`);
    // Each directly needed library belongs to a package named in Depends.
    for (const program of PROGRAMS) {
      const needed = run("readelf", ["-d", join(root, program)])
        .split("\n")
        .map((l) => l.match(/\(NEEDED\).*\[(.+)\]/)?.[1])
        .filter(Boolean);
      assert.ok(needed.length > 0, program);
      const resolved = run("ldd", [join(root, program)]);
      for (const soname of needed) {
        const path = resolved.match(new RegExp(`^\\s*${soname.replace(/[.+]/g, "\\$&")} => (\\S+)`, "m"))?.[1];
        assert.ok(path, `${soname} of ${program} is found`);
        const owners = ownersOf(path);
        assert.ok(owners.some((o) => depends.includes(o)), `${soname} (${owners}) of ${program} is declared`);
      }
    }
  });

  it("resolves documents to the MIME type and thumbnails them from a scratch data folder", { skip: !has("gio") && "gio missing" }, () => {
    const data = join(root, "usr/share");
    run("update-mime-database", [join(data, "mime")]);
    const env = { ...process.env, XDG_DATA_DIRS: data, XDG_DATA_HOME: join(dir, "empty-home"), PATH: `${join(root, "usr/bin")}:/usr/bin:/bin` };
    const docs = join(dir, "docs");
    mkdirSync(docs);
    // The sample document as installed, under names of both extensions in other letter cases.
    const doc = readFileSync(join(data, "tovra/samples/pump-station.tov"));

    for (const name of ["Pump.TOV", "pump.tovra"]) {
      const file = join(docs, name);
      writeFileSync(file, doc);
      const type = run("gio", ["info", "-a", "standard::content-type", file], { env }).match(/standard::content-type: (\S+)/)?.[1];
      assert.equal(type, "application/x-tovra", name);

      // As a file manager does: the thumbnailer entries of the data folders, the one whose
      // MimeType lists the file's type, its TryExec on PATH, its Exec with %s %i %o filled in.
      const entries = readdirSync(join(data, "thumbnailers")).map((f) => readFileSync(join(data, "thumbnailers", f), "utf8"));
      const entry = entries.find((e) => e.match(/^MimeType=(.*)$/m)?.[1].split(";").includes(type));
      assert.ok(entry, "a thumbnailer for the type");
      const tryExec = entry.match(/^TryExec=(.*)$/m)[1];
      assert.equal(run("sh", ["-c", `command -v ${tryExec}`], { env }).trim(), join(root, "usr/bin", tryExec));
      const out = join(dir, `${name}.png`);
      const argv = entry.match(/^Exec=(.*)$/m)[1].split(" ").map((a) => ({ "%s": "64", "%i": file, "%o": out })[a] ?? a);
      run(argv[0], argv.slice(1), { env });
      // The document's own picture, its longer side brought to the size asked for.
      assert.equal(Math.max(...pngSize(out)), 64);
    }
  });

  it("builds the .rpm with the same files and requirements", { skip: !has("rpmbuild") && "rpmbuild missing (make package installs it)" }, () => {
    run(CPACK, ["-G", "RPM", "--config", join(BUILD, "CPackConfig.cmake"), "-B", dir], { stdio: "pipe" });
    const rpm = join(dir, readdirSync(dir).find((f) => f.endsWith(".rpm")));
    assert.match(rpm, /tovra-1\.9\.0-1\.[a-z0-9_]+\.rpm$/);
    const listed = run("rpm", ["-qlp", rpm]).split("\n").filter(Boolean);
    for (const f of FILES) assert.ok(listed.includes(f), f);
    // Nothing else but folders of ours.
    for (const f of listed) assert.ok(FILES.includes(f) || FILES.some((g) => g.startsWith(`${f}/`)), f);
    const info = run("rpm", ["-qp", "--qf", "%{LICENSE}\\n%{PACKAGER}\\n%{SUMMARY}\\n%{DESCRIPTION}", rpm]).split("\n");
    assert.equal(info[0], "Proprietary");
    assert.equal(info[1], cached("TOVRA_PACKAGE_MAINTAINER"));
    assert.equal(info[2], "Fault-tree analysis: cut sets, probabilities, importance, dynamic gates");
    assert.match(info.slice(3).join(" "), /^Tovra builds fault trees/);
    assert.doesNotMatch(info.join("\n"), /CPack/);
    const requires = run("rpm", ["-qRp", rpm]);
    for (const r of ["xdg-utils", "shared-mime-info", "libgtk-3.so.0", "libwebkit2gtk-4.1.so.0", "libcurl.so.4", "librsvg-2.so.2"])
      assert.ok(requires.includes(r), `${r} in Requires`);
  });
});
