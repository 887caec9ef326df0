// The Galileo text read back by a small reader gives the analysed model: the same gates, events,
// rates and dormancies as the engine input, for every template and every published dynamic tree.
/// <reference types="vite/client" />
import { describe, expect, it } from "vitest";
import { galileoText } from "./galileo";
import { isGateNode, isSpareStandby, projectFromTemplate, reachableIds, templateList } from "../document";
import type { Project } from "../document";
import { toEngineInput } from "../analysis";
import { gate, leaf, projectFromTreeJson, projectOf, type TreeJson } from "../picture/testFixtures";

interface ReadBack {
  top: string;
  gates: Map<string, { type: string; k?: number; inputs: string[] }>;
  events: Map<string, { prob?: number; lambda?: number; dorm?: number }>;
}

/** A strict reader of the Galileo subset the writer produces. */
function readGalileo(text: string): ReadBack {
  expect(text.endsWith("\n")).toBe(true);
  const lines = text.slice(0, -1).split("\n");
  const name = '"([^"\\\\\\u0000-\\u001f]+)"';
  const top = new RegExp(`^toplevel ${name};$`).exec(lines[0]);
  expect(top, lines[0]).not.toBeNull();
  const out: ReadBack = { top: top![1], gates: new Map(), events: new Map() };
  const gateRe = new RegExp(`^${name} (and|or|pand|seq|wsp|fdep|(\\d+)of(\\d+))((?: ${name})+);$`);
  const eventRe = new RegExp(`^${name}((?: (?:prob|lambda|dorm)=[^ ;]+)+);$`);
  for (const line of lines.slice(1)) {
    const g = gateRe.exec(line);
    if (g) {
      const inputs = [...g[5].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
      const type = g[2] === "wsp" ? "spare" : g[3] ? "vote" : g[2];
      if (g[3]) expect(Number(g[4])).toBe(inputs.length);
      expect(out.gates.has(g[1])).toBe(false);
      out.gates.set(g[1], { type, ...(g[3] ? { k: Number(g[3]) } : {}), inputs });
      continue;
    }
    const e = eventRe.exec(line);
    expect(e, line).not.toBeNull();
    const rec: Record<string, number> = {};
    for (const m of e![2].matchAll(/ (prob|lambda|dorm)=([^ ;]+)/g)) {
      expect(Number.isFinite(Number(m[2]))).toBe(true);
      rec[m[1]] = Number(m[2]);
    }
    out.events.set(e![1], rec);
  }
  return out;
}

/** What the file must say: the engine input of the reachable part, standbys with their dormancy. */
function expected(project: Project): ReadBack {
  const input = toEngineInput(project);
  const reach = reachableIds(project);
  const gates: ReadBack["gates"] = new Map();
  const gateIds = new Set(input.gates.map((g) => g.id));
  // Generated base gates are reachable through their AND gate.
  for (const g of input.gates) {
    const owner = g.id.replace(/__base\d*$/, "");
    if (!reach.has(g.id) && !(gateIds.has(owner) && reach.has(owner))) continue;
    const type = g.gate.type === "inhibit" ? "and" : g.gate.type;
    gates.set(g.id, { type, ...(g.gate.type === "vote" ? { k: g.gate.k } : {}), inputs: g.inputs });
  }
  const events: ReadBack["events"] = new Map();
  for (const e of input.events) {
    if (!reach.has(e.id)) continue;
    if ("rate" in e) events.set(e.id, { lambda: e.rate!, ...(isSpareStandby(project, e.id) ? { dorm: e.dormancy ?? 0 } : {}) });
    else events.set(e.id, { prob: e.prob! });
  }
  for (const h of input.houses) if (reach.has(h.id)) events.set(h.id, { prob: h.state ? 1 : 0 });
  return { top: input.top, gates, events };
}

const trees = import.meta.glob<TreeJson>("../../tests/reference/galileo/*.json", { eager: true, import: "default" });
const galileoTrees = Object.keys(trees)
  .sort()
  .map((key) => ({ name: key.replace(/^.*\//, ""), project: projectFromTreeJson(trees[key], key) }));
/** A template with its events' missing data filled in, as a user does before exporting. */
function filledTemplate(id: string): Project {
  const p = projectFromTemplate(id, "2026-01-01T00:00:00.000Z");
  const nodes = Object.fromEntries(
    Object.entries(p.tree.nodes).map(([k, n]) => {
      if (isGateNode(n) || n.kind === "house") return [k, n];
      if (n.probMode === "rate") return [k, { ...n, rate: n.rate ?? 1e-4 }];
      return [k, { ...n, prob: n.prob ?? 0.01 }];
    }),
  );
  return { ...p, tree: { ...p.tree, nodes } };
}
const templates = templateList().map((t) => ({ name: t.id, project: filledTemplate(t.id) }));

describe("galileoText reads back as the analysed model", () => {
  it("finds the published dynamic trees", () => {
    expect(galileoTrees.length).toBeGreaterThan(20);
    expect(templates.length).toBeGreaterThan(0);
  });

  it.each([...templates, ...galileoTrees])("$name", ({ project }) => {
    const r = galileoText(project);
    if (!r.ok) throw new Error(r.errors.join("；"));
    expect(readGalileo(r.text)).toEqual(expected(project));
  });
});

describe("galileoText writes", () => {
  it("the gate lines, then the event lines in node order", () => {
    const p = projectOf(
      [
        gate("T", "or", ["X1", "M1"]),
        gate("M1", "and", ["X2", "X3"]),
        leaf("X1", "basic", { prob: 0.01 }),
        leaf("X2", "basic", { probMode: "rate", rate: 1e-4 }),
        leaf("X3", "basic", { probMode: "rate", rate: 2e-5 }),
      ],
      {},
    );
    expect(galileoText(p)).toEqual({
      ok: true,
      text: 'toplevel "T";\n"T" or "X1" "M1";\n"M1" and "X2" "X3";\n"X1" prob=0.01;\n"X2" lambda=0.0001;\n"X3" lambda=0.00002;\n',
    });
  });

  it.each([
    ["a vote gate without k as 1ofn", gate("T", "vote", ["A", "B", "C"]), '"T" 1of3 "A" "B" "C";'],
    ["a vote gate with k", { ...gate("T", "vote", ["A", "B", "C"]), gate: { type: "vote" as const, k: 2 } }, '"T" 2of3 "A" "B" "C";'],
    ["an inhibit gate as and over all children", gate("T", "inhibit", ["A", "B"], { condition: "B" }), '"T" and "A" "B";'],
    ["a spare gate as wsp", gate("T", "spare", ["A", "B"]), '"T" wsp "A" "B";'],
    ["an fdep gate with its trigger first", gate("T", "fdep", ["A", "B", "C"], { trigger: "C" }), '"T" fdep "C" "A" "B";'],
    ["a conditioned or gate as base gate and AND", gate("T", "or", ["A", "B", "C"], { condition: "C" }), '"T__base" or "A" "B";\n"T" and "T__base" "C";'],
  ])("%s", (_name, top, gateText) => {
    const leaves = ["A", "B", "C"].map((id) => leaf(id, "basic", { probMode: "rate", rate: 0.5, dormancy: 0.5 }));
    const r = galileoText(projectOf([top, ...leaves]));
    expect(r.ok && r.text.split("\n").filter((l) => l.startsWith('"T')).join("\n")).toBe(gateText);
  });

  it.each([
    ["a rate-mode standby with dormancy", { probMode: "rate", rate: 2.5e-8, dormancy: 0.5 }, '"B" lambda=2.5e-8 dorm=0.5;'],
    ["a rate-mode standby without dormancy as dorm=0", { probMode: "rate", rate: 1e21 }, '"B" lambda=1e+21 dorm=0;'],
  ] as const)("%s", (_name, extra, line) => {
    const p = projectOf([gate("T", "spare", ["A", "B"]), leaf("A", "basic", { probMode: "rate", rate: 1 }), leaf("B", "basic", extra)]);
    const r = galileoText(p);
    expect(r.ok && r.text.split("\n")[3]).toBe(line);
  });

  it("an off house event as prob=0 and ignores unreachable incomplete nodes", () => {
    const p = projectOf([gate("T", "or", ["H1", "X1"]), leaf("H1", "house", { state: false }), leaf("X1", "basic", { prob: 1e-7 }), leaf("X9")]);
    expect(galileoText(p)).toEqual({ ok: true, text: 'toplevel "T";\n"T" or "H1" "X1";\n"H1" prob=0;\n"X1" prob=1e-7;\n' });
  });
});

describe("galileoText refuses", () => {
  const ok = { prob: 0.1 };
  it.each<[string, Project, string[]]>([
    ["an empty tree", projectOf([gate("T", "or", [])], {}), []],
    ["an fdep gate whose trigger was unlinked", projectOf([gate("T", "fdep", ["A", "B"], { trigger: "Z" }), leaf("A", "basic", ok), leaf("B", "basic", ok)]), ["T: FDEP 未设触发事件，无法导出"]],
    ["a fixed-mode spare standby", projectOf([gate("T", "spare", ["A", "B"]), leaf("A", "basic", ok), leaf("B", "basic", ok)]), ["B: SPARE 备件需用失效率 λ 模式(动态门要指数分布)"]],
    ["events without data, in walk order", projectOf([gate("T", "or", ["A", "B"]), leaf("A", "basic", { probMode: "rate" }), leaf("B")]), ["A: 事件缺概率(需 prob 或 λ)", "B: 事件缺概率(需 prob 或 λ)"]],
    ["an id with a quote", projectOf([gate("T", "or", ['A"x']), leaf('A"x', "basic", ok)]), ['"A\\"x": 编号含引号、反斜杠或控制字符，无法导出']],
    ["an id with a line break", projectOf([gate("T", "or", ["A\nB"]), leaf("A\nB", "basic", ok)]), ['"A\\nB": 编号含引号、反斜杠或控制字符，无法导出']],
    ["a fractional k", projectOf([{ ...gate("T", "vote", ["A"]), gate: { type: "vote", k: 1.5 } }, leaf("A", "basic", ok)]), ["T: 表决门 k 须为正整数，无法导出"]],
    ["a child that is no node", projectOf([gate("T", "or", ["A", 'Z"']), leaf("A", "basic", ok)]), ['T: 引用了不存在的 "Z\\""，无法导出']],
    ["a rate that is not finite", projectOf([gate("T", "or", ["A"]), leaf("A", "basic", { probMode: "rate", rate: Infinity })]), ["A: 失效率不是有限数值，无法导出"]],
    ["a probability that is not a number", projectOf([gate("T", "or", ["A"]), leaf("A", "basic", { prob: NaN })]), ["A: 概率不是有限数值，无法导出"]],
  ])("%s", (name, project, errors) => {
    if (name === "an empty tree") project = { ...project, tree: { ...project.tree, topEventId: "" } };
    expect(galileoText(project)).toEqual({ ok: false, errors: errors.length ? errors : ["空树:无顶事件,无法导出"] });
  });
});
