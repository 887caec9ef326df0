// End-to-end: the help in the real window. The native menu's 帮助 → 使用帮助, chosen from the
// keyboard through X as a user does (F10, then the arrow keys), opens the dialog at 快速上手; a
// citation mark shows its card on hover and opens the literature chapter on click; a link in the
// literature goes to the system browser (a recording stand-in for xdg-open), never into the page.
// Pictures are kept under tests/artifacts/.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Desktop } from "./harness.mjs";

describe("the help dialog", { timeout: 180000 }, () => {
  let desktop;
  let s;
  const until = (check, what) => s.waitFor(check, 15000, what);
  const shownTitle = () => s.execute("return document.querySelector('[data-testid=help-content] h1')?.textContent ?? null;");

  before(async () => {
    desktop = await new Desktop().start();
    s = await desktop.session();
    await s.openTemplate("fire");
  });
  after(async () => {
    await desktop?.stop();
  });

  it("opens from the native help menu at 快速上手", async () => {
    // F10 opens the menu bar's first menu; Left wraps round to the last one, 帮助, whose first
    // item is 使用帮助.
    await s.xkey("F10");
    await s.xkey("Left");
    await s.xkey("Down");
    await s.xkey("Return");
    await until(() => s.execute("return !!document.querySelector('[role=dialog][aria-label=\"Tovra 帮助\"]');"), "the help dialog");
    assert.equal(await s.execute("return window.__tovraTest.menuAction();"), "help:usage");
    // The chapter renderer is fetched with the first opening.
    await until(async () => (await shownTitle()) === "快速上手", "the first chapter");
    await desktop.screenshot("help-usage");
  });

  it("shows a citation's card on hover and follows it to the literature chapter", async () => {
    await s.click('[data-help-chapter="concepts"]');
    await until(async () => (await shownTitle()) === "事故树基础", "the concepts chapter");
    // Formulas are typeset with the program's own fonts.
    await until(() => s.execute("return document.querySelectorAll('[data-testid=help-content] .katex').length > 0 && document.fonts.check('16px KaTeX_Main');"), "typeset formulas");
    await s.execute("document.querySelector('[data-testid=cite-mark]').setAttribute('data-e2e', 'first-cite');");
    const cited = await s.execute("return document.querySelector('[data-e2e=first-cite]').textContent;");
    // A pointer move onto the mark through the driver's input actions.
    const [x, y] = await s.execute("const r = document.querySelector('[data-e2e=first-cite]').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
    await s.request("POST", `${s.path}/actions`, {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x, y }] }],
    });
    await until(() => s.execute("return !!document.querySelector('[data-testid=cite-pop]');"), "the citation card");
    const card = await s.execute("return document.querySelector('[data-testid=cite-pop]').textContent;");
    assert.match(card, /GB\/T 7829—1987/);
    await desktop.screenshot("help-citation-card");
    await s.click("[data-e2e=first-cite]");
    await until(async () => (await shownTitle()) === "参考文献", "the literature chapter");
    assert.equal(cited, "[1]");
    assert.equal(await s.execute("return document.querySelector('[data-testid=help-content]').scrollTop;"), 0);
    await desktop.screenshot("help-references");
  });

  it("opens a literature link in the system browser and stays on its own page", async () => {
    const page = await s.url();
    await s.execute("[...document.querySelectorAll('[data-testid=help-content] a')].find((a) => a.textContent.startsWith('BRYANT R E.')).setAttribute('data-e2e', 'bryant');");
    await s.click("[data-e2e=bryant]");
    await s.waitFor(() => desktop.opened().length > 0, 15000, "xdg-open");
    assert.deepEqual(desktop.opened(), [["https://doi.org/10.1109/TC.1986.1676819"]]);
    assert.equal(await s.url(), page);
    assert.equal(await shownTitle(), "参考文献");
  });

  it("closes on Escape", async () => {
    await s.xkey("Escape");
    await until(() => s.execute("return !document.querySelector('[role=dialog][aria-label=\"Tovra 帮助\"]');"), "the dialog to close");
  });
});
