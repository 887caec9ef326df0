// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { freshProject, projectFromTemplate, templateList, type Project } from "../document";
import { edgePath, gateSymbolEl, idMarkupParts, labelLineCount, wrapLabel } from "./primitives";
import { escapeXml, toMarkup } from "./svgMarkup";
import { renderTreeSvg, type SvgRenderOptions } from "./treePicture";
import { gate, leaf, projectOf } from "./testFixtures";

const SVG_NS = "http://www.w3.org/2000/svg";

/** Parses the markup strictly as XML; fails the test on any parser error. */
function parse(svg: string): Element {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  const err = doc.getElementsByTagName("parsererror");
  expect(err.length, err[0]?.textContent ?? "").toBe(0);
  const root = doc.documentElement;
  expect(root.namespaceURI).toBe(SVG_NS);
  expect(root.localName).toBe("svg");
  return root;
}

function size(root: Element): [number, number] {
  return [Number(root.getAttribute("width")), Number(root.getAttribute("height"))];
}

/** An element's attributes, namespace declarations left out. */
function attrsOf(e: Element): Record<string, string> {
  const out: Record<string, string> = {};
  for (const a of e.getAttributeNames()) if (a !== "xmlns") out[a] = e.getAttribute(a) as string;
  return out;
}

const texts = (root: Element): string[] => [...root.getElementsByTagName("text")].map((t) => t.textContent ?? "");

describe("wrapLabel", () => {
  it.each<[string, number, number, string[]]>([
    ["一二三四五六七八九十甲乙丙丁戊己庚", 8, 2, ["一二三四五六七八", "九十甲乙丙丁戊…"]],
    ["一二三四五六七八九十甲乙丙丁戊己", 8, 2, ["一二三四五六七八", "九十甲乙丙丁戊己"]],
    ["", 8, 2, []],
    ["abc", 8, 2, ["abc"]],
    ["abcdefghij", 4, 1, ["abc…"]],
    ["𝒳𝒴𝒵𝒲", 2, 2, ["𝒳𝒴", "𝒵𝒲"]],
    ["𝒳𝒴𝒵𝒲𝒱", 2, 2, ["𝒳𝒴", "𝒵…"]],
    ["abcdefghijklmnopqrstu", 8, 3, ["abcdefgh", "ijklmnop", "qrstu"]],
    ["a\uD835b", 2, 2, ["a\uD835", "b"]],
  ])("wrapLabel(%j, %d, %d)", (label, per, max, lines) => {
    expect(wrapLabel(label, per, max)).toEqual(lines);
    expect(labelLineCount(label, per, max)).toBe(lines.length);
  });

  it("defaults to 8 characters on 2 lines", () => {
    expect(wrapLabel("一二三四五六七八九")).toEqual(["一二三四五六七八", "九"]);
  });
});

describe("edgePath", () => {
  it.each<[number[], string]>([
    [[0, 0, 50, 0, 100], "M0 0 V100"],
    [[0, 0, 50, 0.4, 100], "M0 0 V100"],
    [[0, 0, 50, 10, 100], "M0 0 V50 H5 Q10 50 10 55 V100"],
    [[100, 0, 50, 0, 100], "M100 0 V50 H7 Q0 50 0 57 V100"],
    [[0, 0, 50, 100, 53], "M0 0 V50 H97 Q100 50 100 53 V53"],
  ])("edgePath(%j)", (args, d) => {
    expect(edgePath(args[0], args[1], args[2], args[3], args[4])).toBe(d);
  });
});

describe("gate symbols and id text", () => {
  it.each<[number | undefined, number | undefined, string]>([
    [2, 3, "2/3"],
    [undefined, undefined, "1/n"],
    [undefined, 4, "1/4"],
  ])("writes a vote gate with k %s of %s as %s", (k, n, label) => {
    const markup = toMarkup(gateSymbolEl("vote", k, n, 0, 0, "#111"));
    expect(parse(`<svg xmlns="${SVG_NS}">${markup}</svg>`).textContent).toBe(label);
  });

  it("writes an id's trailing number as a smaller, lowered span", () => {
    expect(toMarkup({ tag: "text", attrs: {}, children: idMarkupParts("X12") })).toBe(
      '<text>X<tspan font-size="0.72em" dy="0.16em">12</tspan></text>',
    );
    expect(idMarkupParts("T")).toEqual(["T"]);
  });
});

describe("escapeXml", () => {
  it.each([
    ["a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"],
    ["tab\tnl\ncr\r", "tab\tnl\ncr\r"],
    ["nul\u0000bel\u0007esc\u001b", "nulbelesc"],
    ["lone\uD800surrogate\uDC00", "lonesurrogate"],
    ["non\uFFFEchar\uFFFF", "nonchar"],
    ["pair𝒳ok", "pair𝒳ok"],
  ])("escapeXml(%j)", (input, out) => {
    expect(escapeXml(input)).toBe(out);
  });
});

describe("renderTreeSvg", () => {
  it("draws an empty tree as one box with its id, label, stem and symbol in a 228 × 206 picture", () => {
    const svg = renderTreeSvg(freshProject("未命名"));
    expect(svg.startsWith(`<svg xmlns="${SVG_NS}" viewBox="-114 -92 228 206" width="228" height="206">`)).toBe(true);
    const root = parse(svg);
    expect(size(root)).toEqual([228, 206]);
    // Lines, then symbols, then nodes.
    expect([...root.children].map((c) => c.localName)).toEqual(["rect", "line", "g", "rect", "text", "text"]);
    const [bg, , , box] = [...root.children];
    expect(svg).toContain('<rect x="-114" y="-92" width="228" height="206" fill="#fff"/>');
    expect(attrsOf(bg)).toEqual({ x: "-114", y: "-92", width: "228", height: "206", fill: "#fff" });
    expect(attrsOf(box)).toEqual({ x: "-56", y: "-24", width: "112", height: "48", rx: "4", fill: "#fff", stroke: "#111", "stroke-width": "1.5" });
    const t = [...root.getElementsByTagName("text")];
    expect(t[0].getAttribute("x")).toBe("60");
    expect(t[0].getAttribute("y")).toBe("24");
    expect(t[0].textContent).toBe("T");
    expect(t[1].textContent).toBe("顶事件");
    expect(t[1].getAttribute("text-anchor")).toBe("middle");
    expect(t[1].getAttribute("y")).toBe("4.2");
    const stem = root.getElementsByTagName("line")[0];
    expect([stem.getAttribute("y1"), stem.getAttribute("y2")]).toEqual(["24", "38"]);
    expect(root.querySelector("g")?.getAttribute("transform")).toBe("translate(0 54)");
    // No edges: the only paths are the symbol's.
    expect([...root.children].filter((c) => c.localName === "path")).toHaveLength(0);
  });

  it.each<[string, Project, [number, number]]>([
    ["two standard leaves", projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")]), [328, 326]],
    ["two wide leaves", projectOf([gate("T", "or", ["X1", "X2"]), leaf("X1"), leaf("X2")], { nodeSize: "wide" }), [372, 334]],
    ["a missing top", { ...freshProject("x"), tree: { topEventId: "", nodes: {} } }, [196, 196]],
  ])("sizes the picture of %s", (_, p, wh) => {
    expect(size(parse(renderTreeSvg(p)))).toEqual(wh);
  });

  it("adds 28 for a caption and writes it 10 above the bottom edge", () => {
    const p = freshProject("x");
    const root = parse(renderTreeSvg(p, { caption: "图 1" }));
    expect(size(root)).toEqual([228, 234]);
    const cap = root.lastElementChild as Element;
    expect(cap.textContent).toBe("图 1");
    expect([cap.getAttribute("x"), cap.getAttribute("y"), cap.getAttribute("fill"), cap.getAttribute("font-size")]).toEqual(["0", "132", "#555", "13"]);
    expect(size(parse(renderTreeSvg(p, { caption: "" })))).toEqual([228, 206]);
    expect(size(parse(renderTreeSvg(p, { margin: 10 })))).toEqual([152, 130]);
  });

  it("draws a functional-dependency gate without a symbol, edges from its box and the trigger from its left side", () => {
    const p = projectOf([gate("T", "fdep", ["X1", "X2"], { trigger: "X2" }), leaf("X1"), leaf("X2")]);
    const root = parse(renderTreeSvg(p));
    expect(root.getElementsByTagName("g")).toHaveLength(0);
    // T at (118, 0) over X1 at (118, 120); trigger X2 at (0, 0).
    const paths = [...root.children].filter((c) => c.localName === "path").map((c) => c.getAttribute("d"));
    expect(paths).toEqual(["M118 24 V92"]);
    const lines = [...root.getElementsByTagName("line")].map((l) => ["x1", "y1", "x2", "y2"].map((a) => Number(l.getAttribute(a))));
    expect(lines).toEqual([[62, 0, 28, 0]]);
  });

  it("starts edges below the symbol by gate type and ends them at the child's top", () => {
    const p = projectOf([gate("T", "and", ["M1", "X1"]), gate("M1", "or", ["X2"]), leaf("X1"), leaf("X2")]);
    const root = parse(renderTreeSvg(p));
    const paths = [...root.children].filter((c) => c.localName === "path").map((c) => c.getAttribute("d"));
    // T (and) starts at 54 + 16 = 70, bus 84; M1 at y 120 (or) starts at 184, bus 204.
    expect(paths[0]).toMatch(/^M\S+ 70 V84 H.* V96$/);
    expect(paths[1]).toMatch(/^M\S+ 70 V84 H.* V92$/);
    expect(paths[2]).toBe("M0 184 V212");
  });

  it("draws the condition's line from the symbol's right side to the pill's left end", () => {
    const p = projectOf([gate("T", "or", ["X1", "C1"], { condition: "C1" }), leaf("X1"), leaf("C1", "conditional")]);
    const root = parse(renderTreeSvg(p));
    const lines = [...root.getElementsByTagName("line")].map((l) => ["x1", "y1", "x2", "y2"].map((a) => Number(l.getAttribute(a))));
    expect(lines).toContainEqual([16, 54, 46, 54]);
  });

  describe("transfer blocks", () => {
    const p = projectOf(
      [
        gate("T", "and", ["M1", "M2", "M3"], { label: "顶" }),
        gate("M1", "or", ["X1"], { label: "一" }),
        gate("M2", "or", ["X2"], { label: "二" }),
        gate("M3", "or", ["X3"], { label: "三" }),
        leaf("X1"),
        leaf("X2"),
        leaf("X3"),
      ],
      { breaks: { M3: { x: 900, y: 0, n: 3 }, M1: { x: 500, y: 0, n: 1 }, M2: { x: 700, y: 0, n: 2 } } },
    );

    it("draws one block at the origin with its head for scope blockId", () => {
      const root = parse(renderTreeSvg(p, { scope: { blockId: "M3" } }));
      const t = texts(root);
      expect(t).toContain("3");
      expect(t).toContain("三");
      expect(t).not.toContain("一");
      // Block M3: root at (0, 0) over X3; head mark centred 57 above the root's centre.
      const marks = [...root.children].filter((c) => c.localName === "path" && c.getAttribute("stroke-linejoin") === "round");
      expect(marks.map((m) => m.getAttribute("d"))).toEqual(["M0 -74 L19 -40 L-19 -40 Z"]);
      const num = [...root.getElementsByTagName("text")].find((e) => e.textContent === "3") as Element;
      expect([num.getAttribute("x"), num.getAttribute("y"), num.getAttribute("dominant-baseline")]).toEqual(["0", "-51.56", "central"]);
    });

    it("draws transfer-out marks with the break's number in the main tree", () => {
      const root = parse(renderTreeSvg(p, { scope: "main" }));
      expect(texts(root).filter((s) => /^[123]$/.test(s))).toEqual(["1", "2", "3"]);
      expect(texts(root)).not.toContain("一");
    });

    it("draws everything in the merged scope, and nothing for an unknown block", () => {
      const merged = texts(parse(renderTreeSvg(p)));
      for (const s of ["顶", "一", "二", "三"]) expect(merged).toContain(s);
      const none = parse(renderTreeSvg(p, { scope: { blockId: "M9" } }));
      expect(size(none)).toEqual([196, 196]);
      expect(none.children).toHaveLength(1);
    });
  });

  it("marks a repeated subtree in transfer display with the id and ▷ label", () => {
    // The static picture lays out in full display, so only the cut marks appear: a path over 500.
    const nodes = [gate("T", "or", ["M1"])];
    for (let i = 1; i <= 501; i++) nodes.push(gate("M" + i, "or", i < 501 ? ["M" + (i + 1)] : [], { label: "层" + i }));
    const root = parse(renderTreeSvg(projectOf(nodes)));
    const t = texts(root);
    expect(t).toContain("M500");
    expect(t).toContain("▷ 层500");
  });

  it("ignores node sizes and free positions in id mode, with 52-wide gates", () => {
    const p = projectOf([gate("T", "or", ["X1"], { width: 250 }), leaf("X1", "basic", { radius: 60 })], {
      nodeSize: "xwide",
      layoutMode: "free",
      layout: { T: { x: 5000, y: 5000 } },
    });
    const root = parse(renderTreeSvg(p, { labelMode: "id" }));
    const box = root.getElementsByTagName("rect")[1];
    expect(box.getAttribute("width")).toBe("52");
    expect(root.getElementsByTagName("circle")[0].getAttribute("r")).toBe("28");
    // Defaults 34 / 40 / 42 around two points at (0, 0) and (0, 120).
    expect(size(root)).toEqual([68 + 96, 202 + 96]);
    expect(texts(root)).toEqual(["T", "X1"]);
  });

  it("shows the stored positions in free mode", () => {
    const p = projectOf([gate("T", "or", ["X1"]), leaf("X1")], { layoutMode: "free", layout: { "T/X1": { x: 400, y: 120 } } });
    const circle = parse(renderTreeSvg(p)).getElementsByTagName("circle")[0];
    expect(circle.getAttribute("cx")).toBe("400");
  });

  it("writes names inside the shapes with the id below", () => {
    const p = projectOf([gate("T", "or", ["X1", "H1"]), leaf("X1", "basic", { label: "泵" }), leaf("H1", "house", { label: "电源" })]);
    const root = parse(renderTreeSvg(p, { nameInCircle: true }));
    const t = [...root.getElementsByTagName("text")];
    const pump = t.find((e) => e.textContent === "泵") as Element;
    // Leaves at (0, 120) and (84, 120) with names inside: one line at the centre + 3.5.
    expect([pump.getAttribute("x"), pump.getAttribute("y"), pump.getAttribute("font-size")]).toEqual(["0", "123.5", "9.5"]);
    const id = t.find((e) => e.textContent === "X1") as Element;
    expect(id.getAttribute("y")).toBe("161");
    const power = t.find((e) => e.textContent === "电源") as Element;
    expect(power.getAttribute("y")).toBe(String(120 + 0.16 * 28 + 3.5));
  });

  describe("hostile labels, ids and captions", () => {
    const hostile = [
      '<script>alert(1)</script>',
      '"><svg onload="alert(1)">',
      "]]><!--",
      "&amp;&lt;&#0;",
      "ctl\u0000\u0001\u0008\u000b\u000c\u001f\u007f",
      "lone\uD83D surrogate\uDE00",
      "\uFFFE\uFFFF",
      "<foreignObject><div xmlns='http://www.w3.org/1999/xhtml'>x</div></foreignObject>",
    ];
    const nodes = [
      gate("T", "or", ["M1", "X<1>", "C1"], { label: hostile[0], condition: "C1" }),
      gate("M1", "vote", ["X&2", "H1", "D1"], { label: hostile[1] }),
      leaf("X<1>", "basic", { label: hostile[2] }),
      leaf("X&2", "basic", { label: hostile[3] }),
      leaf("H1", "house", { label: hostile[4] }),
      leaf("D1", "undeveloped", { label: hostile[5] }),
      leaf("C1", "conditional", { label: hostile[6] + hostile[7] }),
    ];
    const p = projectOf(nodes, { breaks: { M1: { x: 600, y: 0, n: 1 } } });
    const cases: [string, SvgRenderOptions][] = [
      ["merged full", {}],
      ["merged full, names inside", { nameInCircle: true }],
      ["merged id", { labelMode: "id" }],
      ["main", { scope: "main" }],
      ["block", { scope: { blockId: "M1" } }],
      ["caption", { caption: hostile.join(" ") }],
    ];

    it.each(cases)("stay text in a well-formed picture (%s)", (_, opts) => {
      const svg = renderTreeSvg(p, opts);
      expect(svg).not.toMatch(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\uFFFE\uFFFF]/);
      const root = parse(svg);
      const tags = new Set([...root.getElementsByTagName("*")].map((e) => e.localName));
      for (const t of tags) expect(["rect", "line", "path", "g", "circle", "polygon", "text", "tspan", "ellipse"]).toContain(t);
      for (const e of root.getElementsByTagName("*")) {
        for (const a of e.getAttributeNames()) expect(a.startsWith("on")).toBe(false);
      }
    });

    it("keeps each label's text, less the characters XML forbids", () => {
      const root = parse(renderTreeSvg({ ...p, breaks: undefined }, { caption: hostile[1] }));
      const all = texts(root);
      // Gate labels wrap at 8 characters, leaf labels at 8.
      expect(all).toEqual(expect.arrayContaining(["<script>", "alert(1…", "X<1>", "]]><!--", "X&2", "&amp;&lt", ";&#0;", "ctl\u007f", "lone sur", "rogate"]));
      expect(root.lastElementChild?.textContent).toBe(hostile[1]);
    });
  });

  it.each(templateList().map((t) => t.id))("renders template %s in every label mode and scope", (id) => {
    const p = projectFromTemplate(id, "2026-01-01T00:00:00.000Z");
    for (const labelMode of ["full", "id"] as const) {
      for (const scope of ["merged", "main"] as const) {
        const root = parse(renderTreeSvg(p, { labelMode, scope, caption: "图" }));
        expect(texts(root)).toContain("X4");
      }
    }
  });
});
