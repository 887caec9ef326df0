// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { projectFromTemplate } from "../document";
import { renderTreeSvg } from "../picture";
import { stubRaster, type RasterStub } from "../picture/rasterStubs";
import { setStoreServices, storeServices } from "./services";
import { useUiStore } from "./uiStore";

const decode = (b64: string): string => new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));

describe("the default store services", () => {
  let stub: RasterStub | undefined;
  afterEach(() => {
    stub?.restore();
    useUiStore.setState({ nameInCircle: false });
    setStoreServices(null);
  });

  it("draw a document's thumbnails with the canvas's current name-in-circle preference", async () => {
    stub = stubRaster();
    const p = projectFromTemplate("fire");
    for (const inside of [true, false]) {
      useUiStore.setState({ nameInCircle: inside });
      const t = await storeServices().makeThumbnails(p);
      expect(decode(t?.svg as string)).toBe(renderTreeSvg(p, { nameInCircle: inside }));
    }
  });
});
