// The tree's layout and drawing, the static picture, the interface store, picture conversion and
// document thumbnails, in one import.
export * from "./nodeSize";
export * from "./layout";
export * from "./snapping";
export * from "./palette";
export * from "./primitives";
export * from "./shapes";
export { escapeXml, xmlSafeText, toMarkup, toReact, h, type SvgEl, type SvgChild, type SvgAttrs } from "./svgMarkup";
export * from "./treePicture";
export * from "./uiStore";
export * from "./raster";
export * from "./thumbnails";
