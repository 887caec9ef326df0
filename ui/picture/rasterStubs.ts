// Test support: stand-ins for the web view's image loading and 2D drawing surfaces, which the test
// DOM does not have, so the rasterising steps can be followed. Only tests import it.
import { vi } from "vitest";

export interface RasterStub {
  /** Surfaces made, with the size they had when encoded. */
  surfaces: { width: number; height: number; drawn: unknown[][] }[];
  /** Data URLs that images were asked to load. */
  loads: string[];
  restore(): void;
}

export interface RasterStubOptions {
  /** "load" (default), "error", or "never" (the image never answers). */
  image?: "load" | "error" | "never";
  /** Whether a 2D context can be had (default true). */
  context?: boolean;
  /** Whether the encoder yields data (default true). */
  encodes?: boolean;
}

export function stubRaster(options: RasterStubOptions = {}): RasterStub {
  const { image = "load", context = true, encodes = true } = options;
  const stub: RasterStub = { surfaces: [], loads: [], restore: () => undefined };

  class FakeImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(url: string) {
      stub.loads.push(url);
      if (image === "never") return;
      setTimeout(() => (image === "load" ? this.onload?.() : this.onerror?.()), 0);
    }
  }
  vi.stubGlobal("Image", FakeImage);

  const getContext = vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    if (!context) return null;
    const surface = { width: this.width, height: this.height, drawn: [] as unknown[][] };
    stub.surfaces.push(surface);
    return { drawImage: (...args: unknown[]) => surface.drawn.push(args) } as unknown as CanvasRenderingContext2D;
  } as never);
  const toBlob = vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (this: HTMLCanvasElement, cb: BlobCallback) {
    const s = stub.surfaces[stub.surfaces.length - 1];
    if (s) Object.assign(s, { width: this.width, height: this.height });
    setTimeout(() => cb(encodes ? new Blob([`PNG ${this.width}x${this.height}`], { type: "image/png" }) : null), 0);
  });

  stub.restore = () => {
    vi.unstubAllGlobals();
    getContext.mockRestore();
    toBlob.mockRestore();
  };
  return stub;
}
