// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { freshProject, projectFromTemplate, type Project } from "../document";
import { stubRaster, type RasterStub } from "./rasterStubs";
import { makeThumbnails, thumbnailScale } from "./thumbnails";
import { renderTreeSvg } from "./treePicture";

const decode = (b64: string): string => new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));

describe("thumbnailScale", () => {
  it.each([
    [1024, 256, 0.5],
    [200, 100, 2.56],
    [0, 0, 1],
    [NaN, 5, 1],
  ])("%d × %d → %d", (w, h, s) => {
    expect(thumbnailScale(w, h)).toBe(s);
  });
});

describe("makeThumbnails", () => {
  let stub: RasterStub | undefined;
  afterEach(() => {
    stub?.restore();
  });

  it("embeds the merged picture as base64 and a PNG whose longer side is 512", async () => {
    stub = stubRaster();
    const p = freshProject("x");
    const t = await makeThumbnails(p);
    expect(t).not.toBeNull();
    expect(decode(t?.svg as string)).toBe(renderTreeSvg(p));
    // The picture is 228 × 206.
    expect([stub.surfaces[0].width, stub.surfaces[0].height]).toEqual([512, 463]);
    expect(decode(t?.png as string)).toBe("PNG 512x463");
  });

  it("draws with the name-in-circle preference it is given", async () => {
    stub = stubRaster();
    const p = projectFromTemplate("fire");
    const t = await makeThumbnails(p, true);
    expect(decode(t?.svg as string)).toBe(renderTreeSvg(p, { nameInCircle: true }));
  });

  it("leaves the PNG out when rasterising fails or takes longer than the limit", async () => {
    stub = stubRaster({ image: "error" });
    expect((await makeThumbnails(freshProject("x")))?.png).toBeNull();
    stub.restore();
    stub = stubRaster({ image: "never" });
    const started = Date.now();
    const t = await makeThumbnails(freshProject("x"), false, 30);
    expect(t?.png).toBeNull();
    expect(t?.svg).toBeTruthy();
    expect(Date.now() - started).toBeLessThan(2000);
  });

  it("gives none when the picture cannot be drawn", async () => {
    stub = stubRaster();
    const broken = { ...freshProject("x"), tree: null } as unknown as Project;
    expect(await makeThumbnails(broken)).toBeNull();
  });
});
