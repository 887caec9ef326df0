// The front-end's rooms and the arrows between them: every import of a module under ui/ (tests
// included) is read and checked against the table below. Rooms are listed bottom up; a room imports
// only rooms below it, and only those its row names.
import { describe, expect, it } from "vitest";

const ROOMS: Record<string, readonly string[]> = {
  document: [],
  native: [],
  analysis: ["document", "native"],
  picture: ["document"],
  store: ["document", "native", "analysis", "picture"],
  widgets: ["document", "native", "analysis", "picture", "store"],
  editor: ["document", "native", "analysis", "picture", "store", "widgets"],
  results: ["document", "native", "analysis", "picture", "store", "widgets", "editor"],
  export: ["document", "native", "analysis", "picture", "store", "widgets", "results"],
  help: ["document", "native", "store", "widgets"],
  update: ["document", "native", "store", "widgets"],
  // The assistant's report conclusion reads the report model's sentences and offers the export
  // dialog its writer.
  assistant: ["document", "native", "analysis", "picture", "store", "widgets", "editor", "results", "export"],
  // The properties panel beside the canvas: it asks the assistant for expansions of a node.
  panels: ["document", "analysis", "picture", "store", "widgets", "assistant"],
  shell: ["document", "native", "analysis", "picture", "store", "widgets", "editor", "results", "export", "help", "update", "assistant", "panels"],
  // The benchmark pages: the real canvas with test trees, the assistant panel with a long
  // conversation; never shipped.
  bench: ["document", "picture", "store", "editor", "assistant"],
};

const sources = import.meta.glob<string>(["./**/*.{ts,tsx}", "!**/node_modules/**", "!./dist/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

const IMPORT = /(?:\bimport|\bexport)\s+(?:type\s+)?(?:[^'";]*?\bfrom\s*)?["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)/g;

/** Import specifiers of a module's text, comments left out. */
function importsOf(text: string): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`])\/\/.*$/gm, "$1");
  return [...code.matchAll(IMPORT)].map((m) => m[1] ?? m[2]);
}

/** The room of a path relative to ui/ ("./store/x.ts" → "store"); null for files at the top. */
function roomOf(path: string): string | null {
  const parts = path.replace(/^\.\//, "").split("/");
  return parts.length > 1 ? parts[0] : null;
}

/** The room a relative specifier of a module in `from` points into; null when it leaves ui/. */
function targetRoom(from: string, specifier: string): string | null {
  const parts = from.replace(/^\.\//, "").split("/").slice(0, -1);
  for (const step of specifier.split("/")) {
    if (step === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else if (step !== ".") parts.push(step);
  }
  return parts.length > 1 ? parts[0] : null;
}

describe("the rooms of the front-end", () => {
  const files = Object.keys(sources);

  it("reads the front-end's modules", () => {
    expect(files.length).toBeGreaterThan(80);
    expect(importsOf('import { a } from "../x";\nexport * from "./y";\nimport type { B } from "./z";\n// import "./no"\nconst c = import("./w");')).toEqual([
      "../x",
      "./y",
      "./z",
      "./w",
    ]);
  });

  it("has a row for every folder", () => {
    const unknown = [...new Set(files.map(roomOf).filter((r): r is string => r !== null && !Object.hasOwn(ROOMS, r)))];
    expect(unknown).toEqual([]);
  });

  it("imports only along the allowed arrows", () => {
    const wrong: string[] = [];
    for (const file of files) {
      const room = roomOf(file);
      if (room === null) continue;
      for (const spec of importsOf(sources[file])) {
        if (!spec.startsWith(".")) continue;
        const target = targetRoom(file, spec);
        if (target === null || target === room) continue;
        if (!ROOMS[room].includes(target)) wrong.push(`${file} → ${spec}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("lets nothing import the shell, and the store never the editor", () => {
    for (const [room, allowed] of Object.entries(ROOMS)) {
      expect(allowed).not.toContain("shell");
      expect(allowed).not.toContain(room);
    }
    expect(ROOMS.store).not.toContain("editor");
  });
});
