// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setNativeBridge } from "../native";
import { aiCancel, aiChat, aiListModels, aiSetKey, aiTest, type AiEvent } from "./aiCommands";
import { AI_CONFIG_KEY, initialAiConfig, loadAiConfig, useAiConfigStore } from "./aiConfigStore";
import { aiEndpoints, allowedModels, migrateBaseUrl, providerPresets, resolveEndpoints } from "./presets";

const QWEN_OLD = new URL(aiEndpoints.qwenBaseUrl).origin + "/compatible-mode/v1";
const s = () => useAiConfigStore.getState();
const stored = () => JSON.parse(localStorage.getItem(AI_CONFIG_KEY) ?? "null");

beforeEach(() => {
  localStorage.clear();
  useAiConfigStore.setState({ ...initialAiConfig(), sessionKeys: {}, modelsByProvider: {}, thinking: false });
});
afterEach(() => setNativeBridge(null));

describe("the provider presets", () => {
  it("lists the five providers, DeepSeek first, qwen on the DashScope native API", () => {
    expect(providerPresets.map((p) => [p.id, p.name, p.custom])).toEqual([
      ["deepseek", "DeepSeek", false],
      ["qwen", "通义千问", false],
      ["openai", "OpenAI", false],
      ["siliconflow", "硅基流动", false],
      ["custom", "自定义", true],
    ]);
    expect(providerPresets[1].baseUrl).toMatch(/^https:\/\/dashscope\.[^/]+\/api\/v1$/);
    expect(providerPresets.find((p) => p.id === "custom")?.baseUrl).toBe("");
  });

  it("takes deployment overrides of known addresses only", () => {
    const e = resolveEndpoints({ deepseekBaseUrl: " http://127.0.0.1:9/v1 ", bogus: "x", openaiBaseUrl: 3, qwenBaseUrl: "" });
    expect(e.deepseekBaseUrl).toBe("http://127.0.0.1:9/v1");
    expect(e.openaiBaseUrl).toBe(resolveEndpoints(undefined).openaiBaseUrl);
    expect(e.qwenBaseUrl).toBe(resolveEndpoints(undefined).qwenBaseUrl);
    expect(Object.keys(e)).not.toContain("bogus");
  });

  it("filters fetched names by the allow-list, in the fetched order, case-sensitively", () => {
    expect(allowedModels("qwen", ["qwen-max", "qwen3.6-plus", "QWEN3.7-MAX", "qwen3.7-max"])).toEqual(["qwen3.6-plus", "qwen3.7-max"]);
    expect(allowedModels("deepseek", ["b", "a"])).toEqual(["b", "a"]);
  });

  it("migrates the qwen compatible-mode URL only for qwen", () => {
    expect(migrateBaseUrl("qwen", QWEN_OLD)).toBe(aiEndpoints.qwenBaseUrl);
    expect(migrateBaseUrl("custom", QWEN_OLD)).toBe(QWEN_OLD);
    expect(migrateBaseUrl("qwen", QWEN_OLD + "/")).toBe(QWEN_OLD + "/");
  });
});

describe("the stored configuration", () => {
  it.each<[string, string | null, unknown]>([
    ["nothing stored", null, null],
    ["not JSON", "{", null],
    ["no text provider", JSON.stringify({ provider: 3, model: "m" }), null],
    ["an array", "[1]", null],
    ["fields of the wrong type", JSON.stringify({ provider: "openai", model: 1, baseUrl: null }), { provider: "openai", model: "", baseUrl: "", proxy: "" }],
    ["the old qwen URL", JSON.stringify({ provider: "qwen", model: "qwen3.7-max", baseUrl: QWEN_OLD, proxy: "" }), { provider: "qwen", model: "qwen3.7-max", baseUrl: aiEndpoints.qwenBaseUrl, proxy: "" }],
    ["the same URL under custom", JSON.stringify({ provider: "custom", model: "", baseUrl: QWEN_OLD, proxy: "socks5://h:1" }), { provider: "custom", model: "", baseUrl: QWEN_OLD, proxy: "socks5://h:1" }],
  ])("loads %s", (_, raw, expected) => {
    if (raw !== null) localStorage.setItem(AI_CONFIG_KEY, raw);
    expect(loadAiConfig()).toEqual(expected);
  });

  it("starts on the first preset without a stored configuration", () => {
    expect(initialAiConfig()).toEqual({ provider: "deepseek", model: "", baseUrl: providerPresets[0].baseUrl, proxy: "" });
  });

  it("persists every change of the four fields and never a key, a model list or the thinking switch", () => {
    s().setSessionKey("openai", "sk-secret-1");
    s().setModels("openai", ["gpt-x"]);
    s().setThinking(true);
    s().setProvider("openai");
    s().setModel("gpt-x");
    s().setProxy("http://127.0.0.1:7890");
    expect(stored()).toEqual({ provider: "openai", model: "gpt-x", baseUrl: aiEndpoints.openaiBaseUrl, proxy: "http://127.0.0.1:7890" });
    for (let i = 0; i < localStorage.length; i++) expect(localStorage.getItem(localStorage.key(i)!)).not.toContain("sk-secret-1");
    expect(s().modelsOf("openai")).toEqual(["gpt-x"]);
    expect(s().modelsOf("qwen")).toEqual([]);
  });

  it("switches presets: a preset resets model and URL, custom keeps them, an unknown id does nothing", () => {
    s().setProvider("custom");
    s().setBaseUrl("http://local/v1");
    s().setModel("m1");
    s().setProvider("openai");
    expect(s()).toMatchObject({ provider: "openai", model: "", baseUrl: aiEndpoints.openaiBaseUrl });
    s().setProvider("custom");
    expect(s()).toMatchObject({ provider: "custom", model: "", baseUrl: aiEndpoints.openaiBaseUrl });
    s().setProvider("nope");
    expect(s().provider).toBe("custom");
  });
});

describe("the command wrappers", () => {
  function record() {
    const calls: [string, Record<string, unknown>][] = [];
    setNativeBridge({
      invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) => {
        calls.push([cmd, args]);
        if (cmd === "ai_chat") {
          const on = args.on as { onmessage: (e: AiEvent) => void };
          on.onmessage({ kind: "delta", text: "你好" });
          on.onmessage({ kind: "done", finish_reason: null });
        }
        if (cmd === "ai_cancel") return Promise.reject("boom");
        return Promise.resolve((cmd === "ai_list_models" ? ["m"] : null) as T);
      },
      listen: async () => () => {},
      channel: (onmessage) => ({ onmessage }),
    });
    return calls;
  }

  it("send empty keys and proxies as null, and the proxy in force", async () => {
    const calls = record();
    await aiTest("openai", "gpt", "https://x/v1", "");
    s().setProxy("socks5://127.0.0.1:1080");
    expect(await aiListModels("openai", "https://x/v1", "sk")).toEqual(["m"]);
    await aiSetKey("openai", " sk ");
    expect(calls).toEqual([
      ["ai_test", { provider: "openai", model: "gpt", baseUrl: "https://x/v1", key: null, proxy: null }],
      ["ai_list_models", { provider: "openai", baseUrl: "https://x/v1", key: "sk", proxy: "socks5://127.0.0.1:1080" }],
      ["ai_set_key", { provider: "openai", key: " sk " }],
    ]);
  });

  it("streams a chat's events to the handler and fills the defaults", async () => {
    const calls = record();
    const events: AiEvent[] = [];
    await aiChat("doc", "deepseek", "m", "https://x/v1", [{ role: "user", content: "hi" }], null, false, false, (e) => events.push(e));
    expect(events).toEqual([{ kind: "delta", text: "你好" }, { kind: "done", finish_reason: null }]);
    const { on, ...args } = calls[0][1];
    expect(on).toBeDefined();
    expect(args).toEqual({ docId: "doc", provider: "deepseek", model: "m", baseUrl: "https://x/v1", messages: [{ role: "user", content: "hi" }], key: null, thinking: false, json: false, tools: null, toolChoice: null, search: true, proxy: null });
    await aiChat("doc", "deepseek", "m", "u", [], "k", true, false, () => {}, [{ a: 1 }], "required", false);
    expect(calls[1][1]).toMatchObject({ key: "k", thinking: true, tools: [{ a: 1 }], toolChoice: "required", search: false });
  });

  it("swallow a failed cancel", async () => {
    record();
    await expect(aiCancel("doc")).resolves.toBeUndefined();
  });
});
