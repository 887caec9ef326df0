// A small SVG element model with two outputs: markup text for standalone pictures and React
// elements for the canvas, so both draw from the same shape builders. Needs React. The markup
// writer is the one place where text and attribute values are escaped; it drops the characters
// that XML forbids and never writes script, event attributes or foreign content on its own.
import { createElement, type ReactElement, type ReactNode } from "react";

export type SvgAttrValue = string | number;
export type SvgAttrs = Record<string, SvgAttrValue | undefined>;

/** An SVG element: tag, attributes as SVG writes them (`stroke-width`), children. */
export interface SvgEl {
  tag: string;
  attrs: SvgAttrs;
  children: SvgChild[];
}

/** A child is an element or plain text. */
export type SvgChild = SvgEl | string;

export function h(tag: string, attrs: SvgAttrs = {}, ...children: SvgChild[]): SvgEl {
  return { tag, attrs, children };
}

/** Characters outside XML 1.0's Char production (controls, lone surrogates, U+FFFE, U+FFFF). */
const XML_FORBIDDEN = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;

const ENTITY: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** Drops the characters XML forbids. */
export function xmlSafeText(text: string): string {
  return String(text).replace(XML_FORBIDDEN, "");
}

/** Any character that escaping changes or drops. */
const NEEDS_WORK = /[^\t\n\r\u0020-\u0021\u0023-\u0025\u0028-\u003b\u003d\u003f-\uD7FF\uE000-\uFFFD]/;

/** Escapes a text or attribute value for XML, dropping the characters XML forbids. */
export function escapeXml(text: string): string {
  const s = String(text);
  if (!NEEDS_WORK.test(s)) return s;
  return xmlSafeText(s).replace(/[&<>"']/g, (c) => ENTITY[c]);
}

/** A number as attribute text: at most three decimals, no negative zero. */
export function num(v: number): string {
  if (!Number.isFinite(v)) return "0";
  const r = Math.round(v * 1000) / 1000;
  return String(r === 0 ? 0 : r);
}

const NAME = /^[A-Za-z_][A-Za-z0-9_.:-]*$/;
const checkedNames = new Set<string>();

/** Tag and attribute names come from this program's drawing code; anything else is refused. */
function checkName(name: string, attribute: boolean): void {
  if (checkedNames.has(name)) return;
  if (!NAME.test(name) || (attribute && /^on/i.test(name))) throw new Error("bad SVG name: " + name);
  checkedNames.add(name);
}

function attrText(v: SvgAttrValue): string {
  return typeof v === "number" ? num(v) : v;
}

/** The markup text of an element or a text. */
export function toMarkup(node: SvgChild): string {
  const parts: string[] = [];
  writeMarkup(node, parts);
  return parts.join("");
}

function writeMarkup(node: SvgChild, out: string[]): void {
  if (typeof node === "string") {
    out.push(escapeXml(node));
    return;
  }
  checkName(node.tag, false);
  let tag = "<" + node.tag;
  for (const k in node.attrs) {
    const v = node.attrs[k];
    if (v === undefined) continue;
    checkName(k, true);
    tag += " " + k + '="' + escapeXml(attrText(v)) + '"';
  }
  if (node.children.length === 0) {
    out.push(tag + "/>");
    return;
  }
  out.push(tag + ">");
  for (const c of node.children) writeMarkup(c, out);
  out.push("</" + node.tag + ">");
}

/** React's prop name of an SVG attribute (`stroke-width` → `strokeWidth`). */
function reactPropName(name: string): string {
  if (name === "class") return "className";
  if (name.startsWith("data-") || name.startsWith("aria-")) return name;
  return name.replace(/[-:]([a-z])/g, (_, c: string) => c.toUpperCase());
}

function reactChildren(children: readonly SvgChild[]): ReactNode[] {
  return children.map((c, i) => (typeof c === "string" ? c : toReact(c, undefined, i)));
}

/** A React element of the SVG element; `extra` props are added to the root (handlers, classes). */
export function toReact(el: SvgEl, extra?: object, key?: string | number): ReactElement {
  const props: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(el.attrs)) if (v !== undefined) props[reactPropName(k)] = v;
  if (extra) Object.assign(props, extra);
  if (key !== undefined) props.key = key;
  return createElement(el.tag, props, ...reactChildren(el.children));
}

/** React nodes of a list of children (text stays text). */
export function toReactNodes(children: readonly SvgChild[]): ReactNode[] {
  return reactChildren(children);
}
