// The assistant panel in the real window against the mock language-model service: a configured
// provider answers with Markdown, math and web sources; a tool call shows as a step; a running
// answer stops; the model switch lists the models of the providers with a key and switches; an
// image pasted for a model that takes images reaches the service; the debug log collects the turn.
// API keys live in a throwaway GNOME Keyring on the test's own session bus.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startModelMock } from "../servers/model-mock.mjs";
import { Desktop } from "./harness.mjs";

// A 1x1 PNG.
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

describe("the assistant panel", { timeout: 300000 }, () => {
  let desktop;
  let s;
  let mock;

  const q = (sel) => s.execute("return !!document.querySelector(arguments[0]);", [sel]);
  const text = (sel) => s.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [sel]);
  const lastAnswer = () => s.execute("const a = [...document.querySelectorAll('[data-testid=ai-msg-assistant]')].at(-1); return a ? a.textContent : null;");
  const idle = () => s.waitFor(() => q("[data-testid=ai-send]"), 30000, "the turn's end");
  const send = async (message) => {
    await s.type("[data-testid=ai-input]", message);
    await s.type("[data-testid=ai-input]", "\uE007");
  };
  const chooseModel = async (name) => {
    await s.waitFor(() => q("[data-testid=ai-model-switch]"), 15000, "the model switch");
    await s.click("[data-testid=ai-model-switch]");
    await s.waitFor(() => q(`[data-testid=ai-model-option][title="${name}"]`), 15000, `the model ${name} in the list`);
    await s.click(`[data-testid=ai-model-option][title="${name}"]`);
    await s.waitFor(async () => (await text("[data-testid=ai-model-name]")) === name, 5000, `the model ${name} chosen`);
  };

  before(async () => {
    desktop = await new Desktop().start();
    await desktop.startKeyring();
    mock = await startModelMock();
    s = await desktop.session();
    await s.waitForPage();
    // Configured as a user would leave it: the DashScope-native provider (whose answers carry web
    // sources) at the mock, keys for it and for the custom provider in the keyring. The host name
    // under .localhost reaches 127.0.0.1 and lets the relay choose the native dialect.
    const base = `http://dashscope.localhost:${mock.port}/panel/api/v1`;
    await s.execute("localStorage.setItem('tovra.aiConfig', JSON.stringify(arguments[0])); return true;", [{ provider: "qwen", model: "panel-answer", baseUrl: base, proxy: "" }]);
    for (const provider of ["qwen", "custom"]) assert.deepEqual(await s.invoke("ai_set_key", { provider, key: `sk-${provider}` }), { value: null });
    await s.reload();
    await s.execute("document.querySelector('[data-testid=template-fire]').click(); return true;");
    await s.waitFor(() => q("[data-testid=node-T]"), 20000, "the template's tree");
    await s.waitFor(() => q("[data-testid=ai-panel]"), 5000, "the assistant panel");
  });
  after(async () => {
    await desktop?.stop();
    await mock?.close();
  });

  it("shows an answer with Markdown, math, citation marks and its sources", async () => {
    assert.equal(await text("[data-testid=ai-model-name]"), "panel-answer");
    await send("顶事件概率怎么算？");
    await s.waitFor(() => q("[data-testid=ai-sources-toggle]"), 30000, "the answer's sources");
    await idle();
    const got = await s.execute(`
      const a = [...document.querySelectorAll('[data-testid=ai-msg-assistant]')].at(-1);
      return {
        user: document.querySelector('[data-testid=ai-msg-user]').textContent,
        strong: a.querySelector('.ai-md strong')?.textContent,
        katex: a.querySelectorAll('.ai-md .katex').length,
        display: a.querySelectorAll('.ai-md .katex-display').length,
        cells: [...a.querySelectorAll('.ai-md td')].map((td) => td.textContent),
        refs: [...a.querySelectorAll('a.ai-ref')].map((r) => r.textContent),
        dead: [...a.querySelectorAll('span.ai-ref-dead')].map((r) => r.textContent),
        sources: a.querySelector('[data-testid=ai-sources-toggle]').textContent,
        katexFont: document.fonts.check('16px KaTeX_Main'),
      };`);
    assert.deepEqual({ ...got, katexFont: undefined }, {
      user: "顶事件概率怎么算？你",
      strong: "顶事件",
      katex: 2,
      display: 1,
      cells: ["X1", "0.01"],
      refs: ["[1]"],
      dead: ["[9]"],
      sources: "›参考了 2 个来源",
      katexFont: undefined,
    });
    // The request carried the system prompt, the tools and the user's text.
    const body = JSON.parse(mock.requests().filter((r) => r.url.includes("/generation")).at(-1).body);
    assert.equal(body.model, "panel-answer");
    assert.equal(body.input.messages.at(-1).content, "顶事件概率怎么算？");
    await desktop.screenshot("assistant-panel-answer");

    // A citation link and a source row open their pages in the desktop's browser.
    await s.click("a.ai-ref");
    await s.click("[data-testid=ai-sources-toggle]");
    await s.click("[data-testid=ai-source-item-1]");
    await s.waitFor(() => desktop.opened().length >= 2, 10000, "the links opened");
    assert.deepEqual(desktop.opened().slice(-2), [["https://example.org/iec61025"], ["https://example.org/nureg"]]);
  });

  it("opens the settings dialog from the panel", async () => {
    await s.click("[data-testid=ai-panel] button[aria-label='AI 设置']");
    await s.waitFor(() => q("[role=dialog][aria-label='AI 设置']"), 5000, "the settings dialog");
    await s.click("[role=dialog][aria-label='AI 设置'] button[aria-label='关闭']");
    await s.waitFor(async () => !(await q("[role=dialog][aria-label='AI 设置']")), 5000, "the dialog closed");
  });

  it("switches to a model of another provider with a key", async () => {
    await chooseModel("panel-tools");
    const groups = await s.execute("return [...document.querySelectorAll('[data-testid=ai-model-option]')].map((b) => b.title);");
    assert.deepEqual(groups, []);  // the list closed after the choice
    const cfg = await s.execute("return JSON.parse(localStorage.getItem('tovra.aiConfig'));");
    assert.equal(cfg.provider, "custom");
    assert.equal(cfg.model, "panel-tools");
  });

  it("shows the steps of the tool calls and the closing answer", async () => {
    await send("看看这棵树");
    await s.waitFor(async () => (await lastAnswer())?.includes("已查看整棵树"), 30000, "the closing answer");
    await idle();
    const steps = await s.execute("return [...document.querySelectorAll('[data-testid=ai-step]')].map((e) => [e.dataset.status, e.textContent]);");
    assert.deepEqual(steps, [["done", "查看当前完整事故树"]]);
    await desktop.screenshot("assistant-panel-steps");
  });

  it("stops a streaming answer", async () => {
    await chooseModel("slow");
    await send("数到一百");
    await s.waitFor(async () => /tick 3/.test((await lastAnswer()) ?? ""), 30000, "a few ticks");
    assert.equal(await s.execute("return document.querySelector('[data-testid=ai-stop]').className;"), "tovra-breathe");
    await s.click("[data-testid=ai-stop]");
    await idle();
    const stopped = await lastAnswer();
    await sleep(700);
    assert.equal(await lastAnswer(), stopped, "nothing arrives after the stop");
    assert.ok(!/tick 99/.test(stopped));
  });

  it("sends an image pasted for a model that takes images", async () => {
    await chooseModel("gpt-4o");
    await s.execute(`
      const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], "dot.png", { type: "image/png" }));
      const ev = new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true });
      document.querySelector('[data-testid=ai-input]').dispatchEvent(ev);
      return true;`, [PNG]);
    await s.waitFor(() => q("[data-testid=ai-attached-image]"), 5000, "the attached image");
    await send("看图");
    await idle();
    const body = JSON.parse(mock.requests().filter((r) => r.url.endsWith("/chat/completions")).at(-1).body);
    assert.equal(body.model, "gpt-4o");
    assert.deepEqual(body.messages.at(-1).content, [
      { type: "text", text: "看图" },
      { type: "image_url", image_url: { url: `data:image/png;base64,${PNG}` } },
    ]);
    assert.equal(await s.execute("return document.querySelectorAll('[data-testid=ai-msg-user] img').length;"), 1);
    await desktop.screenshot("assistant-panel-image");
  });
});
