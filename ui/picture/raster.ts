// Picture conversion in the web view: the size of an SVG picture, its rasterising into a PNG image
// (at most 16000 pixels a side), and base64 of binary data and of text. Needs the web view's image
// loading, 2D drawing surfaces and file reader. Never inserts the picture into the page: it is
// loaded as an image, where scripts do not run.
/** The longest side of a rasterised picture, in pixels. */
export const MAX_RASTER_SIDE = 16000;

export const SVG_LOAD_FAILED = "SVG 载入失败";
export const NO_CANVAS_CONTEXT = "无法获取 canvas 上下文";
export const PNG_ENCODE_FAILED = "PNG 编码失败（图过大）";
export const BLOB_READ_FAILED = "读取 Blob 失败";

/** The start tag of the document's root element, or null. */
function rootStartTag(markup: string): string | null {
  let i = 0;
  for (;;) {
    i = markup.indexOf("<", i);
    if (i < 0) return null;
    if (markup.startsWith("<?", i)) i = endOf(markup, "?>", i);
    else if (markup.startsWith("<!--", i)) i = endOf(markup, "-->", i);
    else if (markup.startsWith("<!", i)) i = endOf(markup, ">", i);
    else break;
    if (i < 0) return null;
  }
  // The tag ends at the first ">" outside a quoted attribute value.
  let quote = "";
  for (let j = i + 1; j < markup.length; j++) {
    const c = markup[j];
    if (quote) {
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") quote = c;
    else if (c === ">") return markup.slice(i, j + 1);
  }
  return null;
}

function endOf(text: string, close: string, from: number): number {
  const j = text.indexOf(close, from);
  return j < 0 ? -1 : j + close.length;
}

function sizeAttribute(tag: string, name: string): number {
  const re = /\s([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  for (let m = re.exec(tag); m !== null; m = re.exec(tag)) {
    if (m[1] !== name) continue;
    const value = (m[2] ?? m[3] ?? "").trim();
    if (!/^[0-9.]+$/.test(value)) return 0;
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/**
 * The picture's size: the root element's own `width` and `height` (digits and points only; 0 for
 * one that is missing or written otherwise). Attributes of inner elements, such as
 * `stroke-width`, never count.
 */
export function svgSize(markup: string): { width: number; height: number } {
  const tag = rootStartTag(markup);
  if (tag === null) return { width: 0, height: 0 };
  return { width: sizeAttribute(tag, "width"), height: sizeAttribute(tag, "height") };
}

/** The scale and surface size for rasterising a picture of this size: the longer side at most 16000. */
export function rasterSize(width: number, height: number, scale = 1): { scale: number; width: number; height: number } {
  let s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  const longer = Math.max(width, height);
  if (width > 0 && height > 0 && longer * s > MAX_RASTER_SIDE) s = MAX_RASTER_SIDE / longer;
  return { scale: s, width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(SVG_LOAD_FAILED));
    img.src = url;
  });
}

/** The picture rasterised into a PNG image at the scale (reduced so no side passes 16000). */
export async function svgToPng(svg: string, scale = 1): Promise<Blob> {
  const { width, height } = svgSize(svg);
  const size = rasterSize(width, height, scale);
  const img = await loadImage("data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg));
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(NO_CANVAS_CONTEXT);
  ctx.drawImage(img, 0, 0, size.width, size.height);
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(PNG_ENCODE_FAILED))), "image/png");
  });
}

/** Standard base64 of the data, without a data-URL prefix. */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      resolve(comma < 0 ? "" : url.slice(comma + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error(BLOB_READ_FAILED));
    reader.readAsDataURL(blob);
  });
}

/** Standard base64 of the text's UTF-8 bytes. */
export function utf8Base64(text: string): string {
  return bytesBase64(new TextEncoder().encode(text));
}

/** Standard padded base64 of bytes, converted to a binary string in chunks of 32768 bytes. */
export function bytesBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}
