// The tree's picture in one import: node sizes, the layout, the drawing primitives and their SVG
// markup, the palette, the static tree picture, rasterising and the document thumbnails.
export * from "./nodeSize";
export * from "./layout";
export * from "./gateParts";
export * from "./palette";
export * from "./primitives";
export * from "./nodeGeometry";
export { escapeXml, xmlSafeText, toMarkup, toReact, h, type SvgEl, type SvgChild, type SvgAttrs } from "./svgMarkup";
export * from "./treePicture";
export * from "./raster";
export * from "./thumbnails";
