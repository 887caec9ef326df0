// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { freshProject } from "../document";
import {
  blobToBase64,
  NO_CANVAS_CONTEXT,
  PNG_ENCODE_FAILED,
  rasterSize,
  SVG_LOAD_FAILED,
  svgSize,
  svgToPng,
  utf8Base64,
} from "./raster";
import { stubRaster, type RasterStub } from "./rasterStubs";
import { renderTreeSvg } from "./treePicture";

describe("svgSize", () => {
  it.each<[string, string, [number, number]]>([
    ["plain", '<svg xmlns="http://www.w3.org/2000/svg" width="228" height="206"><rect/></svg>', [228, 206]],
    ["decimals", '<svg width="12.5" height="7.25"/>', [12.5, 7.25]],
    ["stroke-width before width", '<svg stroke-width="3" width="10" height="20"/>', [10, 20]],
    ["stroke-width only", '<svg stroke-width="3" viewBox="0 0 5 5"><rect width="40" height="50"/></svg>', [0, 0]],
    ["no height", '<svg width="300"><rect height="9"/></svg>', [300, 0]],
    ["single quotes", "<svg width='30' height='40'/>", [30, 40]],
    ["units", '<svg width="100%" height="20px"/>', [0, 0]],
    ["declaration and comment first", '<?xml version="1.0"?><!-- width="1" --><!DOCTYPE svg><svg height="2" width="3"/>', [3, 2]],
    ["a > inside a value", '<svg data-x="a>b" width="8" height="9"/>', [8, 9]],
    ["no element", "width=\"5\"", [0, 0]],
  ])("reads the root's own size (%s)", (_, markup, [w, h]) => {
    expect(svgSize(markup)).toEqual({ width: w, height: h });
  });

  it("reads the static picture's size", () => {
    expect(svgSize(renderTreeSvg(freshProject("x")))).toEqual({ width: 228, height: 206 });
  });
});

describe("rasterSize", () => {
  it.each<[number, number, number, [number, number]]>([
    [20000, 5000, 1, [16000, 4000]],
    [5000, 20000, 1, [4000, 16000]],
    [100, 50, 2, [200, 100]],
    [8000, 100, 2, [16000, 200]],
    [9000, 100, 2, [16000, 178]],
    [300, 0, 2, [600, 1]],
    [0, 0, 1, [1, 1]],
    [228, 206, 512 / 228, [512, 463]],
    [1024, 256, 0.5, [512, 128]],
    [200, 100, 2.56, [512, 256]],
  ])("%d × %d at scale %d gives a %j surface", (w, h, s, size) => {
    const r = rasterSize(w, h, s);
    expect([r.width, r.height]).toEqual(size);
  });
});

describe("svgToPng", () => {
  let stub: RasterStub | undefined;
  afterEach(() => stub?.restore());

  it("loads the picture as an image from a percent-encoded data URL and draws it stretched", async () => {
    stub = stubRaster();
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="5000"><text>顶 & "x"</text></svg>';
    const blob = await svgToPng(svg);
    expect(blob.type).toBe("image/png");
    expect(stub.loads).toEqual(["data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg)]);
    expect(stub.surfaces).toHaveLength(1);
    expect([stub.surfaces[0].width, stub.surfaces[0].height]).toEqual([16000, 4000]);
    expect(stub.surfaces[0].drawn[0].slice(1)).toEqual([0, 0, 16000, 4000]);
  });

  it("keeps the scale and makes a surface 1 pixel high when the height is missing", async () => {
    stub = stubRaster();
    await svgToPng('<svg width="300"/>', 2);
    expect([stub.surfaces[0].width, stub.surfaces[0].height]).toEqual([600, 1]);
  });

  it.each<[string, Parameters<typeof stubRaster>[0], string]>([
    ["the image does not load", { image: "error" }, SVG_LOAD_FAILED],
    ["there is no 2D context", { context: false }, NO_CANVAS_CONTEXT],
    ["the encoder yields nothing", { encodes: false }, PNG_ENCODE_FAILED],
  ])("rejects when %s", async (_, opts, message) => {
    stub = stubRaster(opts);
    await expect(svgToPng('<svg width="10" height="10"/>')).rejects.toThrow(message);
  });
});

describe("base64", () => {
  it.each<[string, string]>([
    ["hello", "aGVsbG8="],
    ["", ""],
    ["顶事件", "6aG25LqL5Lu2"],
  ])("blobToBase64 and utf8Base64 of %j", async (text, b64) => {
    expect(await blobToBase64(new Blob([text]))).toBe(b64);
    expect(utf8Base64(text)).toBe(b64);
  });

  it("encodes long texts in one piece", () => {
    const text = "故障树".repeat(40000);
    const bytes = Uint8Array.from(atob(utf8Base64(text)), (c) => c.charCodeAt(0));
    expect(new TextDecoder().decode(bytes)).toBe(text);
  });

  it("encodes binary data byte for byte", async () => {
    const data = new Uint8Array(300).map((_, i) => (i * 7) & 255);
    const b64 = await blobToBase64(new Blob([data]));
    expect(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))).toEqual(data);
  });
});
