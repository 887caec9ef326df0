// The sample document that the clone and the installers ship (packaging/samples) still opens in
// this program: the reader takes it, its tree holds the static and dynamic gates it is there to
// show, every event has a failure rate for its task time, and it carries its thumbnail pictures.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { parseProjectText } from "./documentFile";

const TEXT = readFileSync(new URL("../../packaging/samples/pump-station.tov", import.meta.url), "utf8");

describe("the sample document", () => {
  it("opens with its static and dynamic gates and rates for its task time", () => {
    const project = parseProjectText(TEXT);
    const nodes = Object.values(project.tree.nodes);
    const gates = new Set(nodes.flatMap((n) => (n.gate ? [n.gate.type] : [])));
    expect([...gates].sort()).toEqual(["and", "or", "pand", "spare"]);
    expect(project.taskTime).toBeGreaterThan(0);
    const events = nodes.filter((n) => n.kind === "basic");
    expect(events.length).toBeGreaterThan(0);
    for (const e of events) expect([e.id, e.probMode, e.rate! > 0]).toEqual([e.id, "rate", true]);
  });

  it("carries the program's thumbnail pictures", () => {
    const raw = JSON.parse(TEXT) as { thumbnail?: string; thumbnailSvg?: string };
    expect(Buffer.from(raw.thumbnail ?? "", "base64").subarray(1, 4).toString()).toBe("PNG");
    expect(Buffer.from(raw.thumbnailSvg ?? "", "base64").toString("utf8")).toMatch(/^<svg[\s>][\s\S]*泵站供水中断[\s\S]*<\/svg>$/);
  });
});
