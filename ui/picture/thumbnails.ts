// The two pictures that every saved document embeds: the static picture of the whole tree as SVG,
// and a PNG whose longer side is 512 pixels when it can be rasterised in time. Needs
// ./treePicture and ./raster; the caller passes the canvas's name-in-circle preference. Never
// rejects: a picture that cannot be made is left out.
import type { Project } from "../document";
import { blobToBase64, svgSize, svgToPng, utf8Base64 } from "./raster";
import { renderTreeSvg } from "./treePicture";

/** The longer side of the PNG thumbnail. */
export const THUMBNAIL_SIDE = 512;
export const THUMBNAIL_TIME_LIMIT_MS = 4000;

export interface DocumentThumbnails {
  /** Standard base64 of the UTF-8 bytes of the picture's markup. */
  svg: string;
  /** Standard base64 of the PNG file, or null when it failed or was not ready in time. */
  png: string | null;
}

/** The scale that brings the picture's longer side to 512 (1 when the size is unknown). */
export function thumbnailScale(width: number, height: number): number {
  const longer = Math.max(width, height);
  return Number.isFinite(longer) && longer > 0 ? THUMBNAIL_SIDE / longer : 1;
}

/**
 * The document's thumbnails, with event names inside the shapes when `nameInCircle`, or null when
 * the picture cannot be drawn.
 */
export async function makeThumbnails(
  project: Project,
  nameInCircle = false,
  timeLimitMs = THUMBNAIL_TIME_LIMIT_MS,
): Promise<DocumentThumbnails | null> {
  let svg: string;
  try {
    svg = renderTreeSvg(project, { scope: "merged", labelMode: "full", nameInCircle });
  } catch {
    return null;
  }
  const { width, height } = svgSize(svg);
  const scale = thumbnailScale(width, height);

  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), timeLimitMs);
  });
  const raster = svgToPng(svg, scale)
    .then(blobToBase64)
    .catch(() => null);
  const png = await Promise.race([raster, late]);
  clearTimeout(timer);
  return { svg: utf8Base64(svg), png };
}
