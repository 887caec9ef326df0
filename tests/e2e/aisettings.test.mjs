// The assistant's settings dialog in the real window, against the mock model service on
// 127.0.0.1 and a throwaway GNOME Keyring on the test's own session bus: a custom provider is set
// up, the connection test fails with a wrong key and passes with the right one, saving puts the key
// into the keyring, the status bar shows the assistant ready, and the key is never in page storage
// nor anywhere in clear under the fresh HOME, also after the page is loaded anew.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startModelMock } from "../servers/model-mock.mjs";
import { Desktop, filesUnder } from "./harness.mjs";

const KEY = "sk-settings-e2e-7Hq2";

describe("the assistant settings dialog", { timeout: 300000 }, () => {
  let desktop;
  let s;
  let mock;
  let base;

  before(async () => {
    desktop = await new Desktop().start();
    await desktop.startKeyring();
    mock = await startModelMock();
    base = `http://127.0.0.1:${mock.port}/v1`;
    s = await desktop.session();
    await s.openBlankTab();
  });
  after(async () => {
    await desktop?.stop();
    await mock?.close();
  });

  const text = (css) => s.execute(`return document.querySelector(arguments[0])?.textContent ?? null;`, [css]);
  const value = (css) => s.execute(`return document.querySelector(arguments[0])?.value ?? null;`, [css]);
  const statusText = () => text("[data-testid=status-bar]");
  // Backspaces over the field's text (the caret stands at its end), then the new text.
  const replace = async (css, next) => s.type(css, "\uE003".repeat((await value(css)).length) + next);
  const dialogOpen = () => s.execute("return !!document.querySelector('[data-testid=ai-settings-dialog]');");

  it("opens from the status bar while the assistant is not configured", async () => {
    assert.match(await statusText(), /AI 未配置/);
    await s.click("[data-testid=statusbar-ai-config]");
    await s.waitFor(dialogOpen, 5000, "the settings dialog");
    assert.equal(await text("[data-testid=ai-provider]"), "DeepSeek");
  });

  it("sets up a custom provider pointing at the mock service", async () => {
    await s.click("[data-testid=ai-provider]");
    await s.click("[data-testid=ai-provider-custom]");
    await s.waitFor(async () => (await text("[data-testid=ai-provider]")) === "自定义", 5000, "the custom provider");
    await replace("#ai-base", base);
    await s.type("#ai-model", "deepseek-chat");
    assert.equal(await value("#ai-base"), base);
    assert.equal(await value("#ai-model"), "deepseek-chat");
  });

  it("fails the connection test with a wrong key and passes it with the right one", async () => {
    await s.type("#ai-key", "bad-key");
    await s.click("[data-testid=ai-test]");
    await s.waitFor(async () => /401/.test((await text("[data-testid=ai-test-result]")) ?? ""), 15000, "the failed test");
    assert.match(await text("[data-testid=ai-test-result]"), /^●接口 401 Unauthorized：.*Incorrect API key/);
    mock.clear();
    await replace("#ai-key", KEY + "  ");
    await s.click("[data-testid=ai-test]");
    await s.waitFor(async () => (await text("[data-testid=ai-test-result]")) === "●连接正常", 15000, "the passed test");
    const probe = mock.requests().find((r) => r.method === "POST");
    assert.equal(probe.headers.authorization, `Bearer ${KEY}`);
    await desktop.screenshot("aisettings-tested");
  });

  it("saves the key into the keyring and shows the assistant ready", async () => {
    await s.click("[data-testid=ai-save]");
    await s.waitFor(async () => !(await dialogOpen()), 10000, "the dialog to close");
    await s.waitFor(async () => /AI 就绪/.test(await statusText()), 10000, "the ready status");
    assert.match(await statusText(), /AI 就绪 · 自定义/);
    assert.deepEqual(await s.invoke("ai_key_status", { provider: "custom" }), { value: true });
    const stored = await s.execute("return window.localStorage.getItem('tovra.aiConfig');");
    assert.deepEqual(JSON.parse(stored), { provider: "custom", model: "deepseek-chat", baseUrl: base, proxy: "" });
    const everything = await s.execute("return JSON.stringify(Object.entries(window.localStorage));");
    assert.ok(!everything.includes(KEY), "the key in page storage");
    await sleep(600);
    await desktop.screenshot("aisettings-ready");
  });

  it("is still ready after the page loads anew, from the keyring alone", async () => {
    await s.reload();
    await s.openBlankTab();
    await s.waitFor(async () => /AI 就绪 · 自定义/.test(await statusText()), 10000, "the ready status after a reload");
    const everything = await s.execute("return JSON.stringify(Object.entries(window.localStorage));");
    assert.ok(!everything.includes(KEY), "the key in page storage");
    for (const f of filesUnder(desktop.home)) assert.ok(!readFileSync(f).includes(KEY), `the key in clear in ${f}`);
  });
});
