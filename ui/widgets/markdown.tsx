// Markdown as the program renders it, in the help and in the assistant's answers: GitHub's
// extensions (tables, strike-through, task lists, literal links, footnotes), TeX math typeset by
// KaTeX (its fonts come with the page's own assets) and emphasis that works next to Chinese
// characters. A link click never navigates the page: an in-page link scrolls to its target, and
// any other address opens in the desktop's browser only when it is http(s).
// Imported by its own path, not through the widgets' index, so that a page that shows no Markdown
// does not load it.
import "katex/dist/katex.min.css";
import type { AnchorHTMLAttributes, MouseEvent, ReactElement } from "react";
import Markdown, { type Options } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { openUrl } from "../store";

/** Whether an address may be opened in the desktop's browser. */
export function isWebUrl(url: string | undefined): url is string {
  return typeof url === "string" && /^https?:\/\/\S/i.test(url.trim());
}

/** Opens an http(s) link through the program; any other address is not followed. */
export function openWebLink(url: string | undefined): void {
  if (isWebUrl(url)) openUrl(url.trim());
}

/** A click on a rendered link: in-page links scroll to their target, web links open outside. */
export function followLink(e: MouseEvent<HTMLAnchorElement>, href: string | undefined): void {
  e.preventDefault();
  if (href?.startsWith("#")) {
    // A footnote reference or back link: scroll to its partner inside the page.
    document.getElementById(decodeURIComponent(href.slice(1)))?.scrollIntoView({ block: "nearest" });
    return;
  }
  openWebLink(href);
}

/** A rendered link that follows only as `followLink` allows. */
export function MarkdownLink(props: AnchorHTMLAttributes<HTMLAnchorElement>) {
  return <a {...props} onClick={(e) => followLink(e, props.href)} />;
}

// A formula KaTeX cannot read shows as its source in red instead of breaking the text; no
// command may reach outside the formula.
const KATEX = { throwOnError: false, strict: "ignore", trust: false } as const;

/**
 * Markdown rendered with the program's plugins, followed by the caller's own. react-markdown's
 * synchronous renderer is a plain function of its options, so the element it returns can be kept
 * and shown again.
 */
export function renderMarkdown({ remarkPlugins, rehypePlugins, ...options }: Options): ReactElement {
  return Markdown({
    ...options,
    remarkPlugins: [remarkGfm, remarkMath, remarkCjkFriendly, ...(remarkPlugins ?? [])],
    rehypePlugins: [[rehypeKatex, KATEX], ...(rehypePlugins ?? [])],
  });
}
