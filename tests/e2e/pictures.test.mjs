// Rasterising and document thumbnails in the program's own web view: PNG images of the picture's
// size at scale 1 and 2, the 16000-pixel cap, the document's two thumbnail pictures, and scripts
// inside a picture that never run. The front-end functions are reached through the page's test
// hooks (automation runs only). Pictures are kept under tests/artifacts/.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Desktop, keepArtifact, pngSize } from "./harness.mjs";

// Page-side helper, prepended to each script: how much of a PNG blob is drawn (pixels that are
// neither transparent nor near white), the decoded size, and the colour at a point.
const INK = `
  async function ink(blob, at) {
    const bitmap = await createImageBitmap(blob);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let inked = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 128 && data[i] + data[i + 1] + data[i + 2] < 600) inked++;
    }
    const p = at ? Array.from(ctx.getImageData(at[0], at[1], 1, 1).data) : null;
    return { width: bitmap.width, height: bitmap.height, inked, pixel: p };
  }
`;

const strip = (width, height, fill = "#123456") =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><rect width="${width}" height="${height}" fill="${fill}"/></svg>`;

describe("pictures in the program's web view", { timeout: 120000 }, () => {
  let desktop;
  let s;

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.waitForTestHooks();
  });
  after(async () => {
    await desktop?.stop();
  });

  it("rasterises every template's picture at its size, at scale 1 and 2", async () => {
    const out = await s.call(`${INK}
      const t = window.__tovraTest;
      const out = [];
      for (const { id } of t.templateList()) {
        const svg = t.renderTreeSvg(t.projectFromTemplate(id));
        const size = t.svgSize(svg);
        for (const scale of [1, 2]) {
          const blob = await t.svgToPng(svg, scale);
          out.push({ id, scale, size, type: blob.type, drawn: await ink(blob), png: await t.blobToBase64(blob) });
        }
      }
      return out;`);
    assert.equal(out.length, 8, "four templates at two scales");
    for (const r of out) {
      const what = `${r.id} at scale ${r.scale}`;
      assert.ok(r.size.width > 100 && r.size.height > 100, `${what}: picture size ${JSON.stringify(r.size)}`);
      assert.equal(r.type, "image/png", what);
      const bytes = Buffer.from(r.png, "base64");
      const expected = { width: Math.round(r.size.width * r.scale), height: Math.round(r.size.height * r.scale) };
      assert.deepEqual(pngSize(bytes), expected, what);
      assert.equal(r.drawn.width, expected.width, what);
      assert.equal(r.drawn.height, expected.height, what);
      // The tree is really drawn: strokes and text, not an empty surface.
      assert.ok(r.drawn.inked > 500 * r.scale * r.scale, `${what}: only ${r.drawn.inked} drawn pixels`);
      keepArtifact(`picture-${r.id}@${r.scale}x.png`, bytes);
    }
    // Twice the scale, four times the drawing.
    const fire = out.filter((r) => r.id === "fire");
    const ratio = fire[1].drawn.inked / fire[0].drawn.inked;
    assert.ok(ratio > 2.5 && ratio < 5.5, `drawn pixels at scale 2 / scale 1 = ${ratio}`);
  });

  it("caps the longer side at 16000 pixels", async () => {
    const cases = [
      // [width, height, scale, expected PNG width, expected PNG height]
      [40000, 10, 1, 16000, 4],
      [10, 40000, 1, 4, 16000],
      [16000, 20, 1, 16000, 20],
      [9000, 30, 2, 16000, 53],
      [8000, 30, 2, 16000, 60],
    ];
    const out = await s.call(`${INK}
      const t = window.__tovraTest;
      const out = [];
      for (const [svg, scale] of args[0]) {
        const blob = await t.svgToPng(svg, scale);
        out.push({ drawn: await ink(blob), png: await t.blobToBase64(blob) });
      }
      return out;`, [cases.map(([w, h, scale]) => [strip(w, h), scale])]);
    cases.forEach(([w, h, scale, ew, eh], i) => {
      const what = `${w}×${h} at scale ${scale}`;
      assert.deepEqual(pngSize(Buffer.from(out[i].png, "base64")), { width: ew, height: eh }, what);
      // The whole picture is scaled onto the surface, not cut off.
      assert.ok(out[i].drawn.inked >= 0.9 * ew * eh, `${what}: ${out[i].drawn.inked} of ${ew * eh} pixels drawn`);
    });
  });

  it("gives the document's two thumbnail pictures: its SVG and a PNG 512 pixels on the longer side", async () => {
    const out = await s.call(`${INK}
      const t = window.__tovraTest;
      const out = [];
      for (const { id } of t.templateList()) {
        const p = t.projectFromTemplate(id);
        const th = await t.makeThumbnails(p);
        const expected = t.renderTreeSvg(p, { scope: "merged", labelMode: "full", nameInCircle: false });
        out.push({ id, th, expected, size: t.svgSize(expected) });
      }
      return out;`);
    assert.equal(out.length, 4);
    for (const r of out) {
      assert.ok(r.th, `${r.id}: no thumbnails`);
      // The SVG picture is base64 of the markup's UTF-8 bytes (the labels are Chinese).
      assert.equal(Buffer.from(r.th.svg, "base64").toString("utf8"), r.expected, r.id);
      assert.ok(typeof r.th.png === "string", `${r.id}: no PNG thumbnail`);
      const bytes = Buffer.from(r.th.png, "base64");
      const { width, height } = r.size;
      const k = 512 / Math.max(width, height);
      assert.deepEqual(pngSize(bytes), { width: Math.round(width * k), height: Math.round(height * k) }, r.id);
      keepArtifact(`thumbnail-${r.id}.png`, bytes);
    }
    assert.match(Buffer.from(out[0].th.svg, "base64").toString("utf8"), /火灾爆炸事故/);
  });

  it("never runs a script inside a picture", async () => {
    // A picture whose scripts, if they ran, would paint it red and mark the page.
    const hostile = `<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30"
        onload="document.getElementById('r').setAttribute('fill', '#ff0000'); top.__tovraScriptRan = 'onload'">
      <rect id="r" width="60" height="30" fill="#0000ff"/>
      <script>document.getElementById('r').setAttribute('fill', '#ff0000'); top.__tovraScriptRan = 'script';</script>
      <image href="missing.png" width="1" height="1" onerror="top.__tovraScriptRan = 'onerror'"/>
    </svg>`;
    const raster = await s.call(`${INK}
      const t = window.__tovraTest;
      const blob = await t.svgToPng(args[0], 1);
      await new Promise((r) => setTimeout(r, 200));
      return { drawn: await ink(blob, [30, 15]), ran: window.__tovraScriptRan ?? null };`, [hostile]);
    assert.equal(raster.ran, null);
    assert.deepEqual(raster.drawn.pixel, [0, 0, 255, 255], "the rectangle keeps its own colour");

    // Labels from a file that try to become markup stay text in the thumbnails.
    const labels = {
      T: "<script>top.__tovraScriptRan = 'label'</script>",
      M1: '"/><svg onload="top.__tovraScriptRan=1">',
      X1: "]]><!-- & <foreignObject>",
    };
    const thumb = await s.call(`
      const t = window.__tovraTest;
      const p = t.projectFromTemplate("fire");
      const nodes = Object.assign(Object.create(null), p.tree.nodes);
      for (const [id, label] of Object.entries(args[0])) nodes[id] = { ...nodes[id], label };
      const th = await t.makeThumbnails({ ...p, tree: { ...p.tree, nodes } });
      const bytes = Uint8Array.from(atob(th.svg), (c) => c.charCodeAt(0));
      const svg = new TextDecoder().decode(bytes);
      const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
      const all = [...doc.getElementsByTagName("*")];
      await new Promise((r) => setTimeout(r, 200));
      return {
        parseError: doc.getElementsByTagName("parsererror").length,
        root: doc.documentElement.localName,
        scripts: all.filter((e) => e.localName === "script" || e.localName === "foreignObject").length,
        handlers: all.flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => /^on/i.test(n)),
        text: doc.documentElement.textContent.replace(/\\s+/g, ""),
        png: th.png,
        ran: window.__tovraScriptRan ?? null,
      };`, [labels]);
    assert.equal(thumb.parseError, 0);
    assert.equal(thumb.root, "svg");
    assert.equal(thumb.scripts, 0);
    assert.deepEqual(thumb.handlers, []);
    // Long labels are wrapped and cut with an ellipsis: their start is drawn as text.
    for (const label of Object.values(labels)) assert.ok(thumb.text.includes(label.slice(0, 7)), `label ${label} kept as text`);
    assert.ok(thumb.png, "the PNG thumbnail is made");
    pngSize(Buffer.from(thumb.png, "base64"));
    assert.equal(thumb.ran, null);
  });
});
