// The assistant's commands from the real page through the bridge: a chat streamed to the page
// in order and before its reply, a cancel mid-stream, model listing, the connection test, and
// API keys kept in a throwaway GNOME Keyring on the test's own session bus. The language-model
// service is the mock of tests/servers/model-mock.mjs on 127.0.0.1.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { startModelMock } from "../servers/model-mock.mjs";
import { startSocks5 } from "../servers/socks5-proxy.mjs";
import { Desktop, filesUnder } from "./harness.mjs";

describe("the assistant through the bridge", { timeout: 300000 }, () => {
  let desktop;
  let s;
  let mock;
  let socks;
  let base;

  before(async () => {
    desktop = await new Desktop().start();
    await desktop.startKeyring();
    mock = await startModelMock();
    socks = await startSocks5();
    base = `http://127.0.0.1:${mock.port}/v1`;
    s = await desktop.session();
    await s.waitForPage();
  });
  after(async () => {
    await desktop?.stop();
    await mock?.close();
    await socks?.close();
  });

  // Text pieces that wait for the page together reach it as one: compare with runs joined.
  const joined = (events) => events.reduce((out, e) => {
    const last = out.at(-1);
    if (last && (e.kind === "delta" || e.kind === "reasoning") && last.kind === e.kind) last.text += e.text;
    else out.push({ ...e });
    return out;
  }, []);
  const joinedKinds = (kinds) => kinds.filter((k, i) => !(i > 0 && kinds[i - 1] === k && (k === "delta" || k === "reasoning")));

  const chatArgs = (model, extra = {}) => ({
    docId: "doc-e2e", provider: "deepseek", model, baseUrl: base, key: "sk-page",
    messages: [{ role: "user", content: "故障树是什么？" }], thinking: false, json: false, ...extra,
  });

  it("streams a chat to the page in order, every event before the reply", async () => {
    const got = await s.executeAsync(`
      const events = [];
      const on = window.__tovra.channel((e) => events.push(e));
      const value = await window.__tovra.invoke("ai_chat", { ...args[0], on });
      return { value, atReply: events.length, events };`, [chatArgs("deepseek-chat")]);
    assert.equal(got.value.atReply, got.value.events.length);
    assert.deepEqual({ value: got.value.value, events: joined(got.value.events) }, {
      value: null,
      events: [
        { kind: "reasoning", text: "想一想" },
        { kind: "delta", text: "你好，故障树" },
        { kind: "usage", prompt: 120, completion: 35, cached: 7 },
        { kind: "done", finish_reason: "stop" },
      ],
    });
    const seen = mock.requests().at(-1);
    assert.equal(seen.headers.authorization, "Bearer sk-page");
    assert.equal(seen.body, '{"max_tokens":8192,"messages":[{"content":"故障树是什么？","role":"user"}],"model":"deepseek-chat","stream":true,"stream_options":{"include_usage":true}}');
  });

  it("streams tool calls through a SOCKS5 proxy, and reports a service error as an event", async () => {
    const before = socks.stats.socks5;
    const got = await s.executeAsync(`
      const run = async (a) => {
        const events = [];
        const on = window.__tovra.channel((e) => events.push(e.kind));
        const value = await window.__tovra.invoke("ai_chat", { ...a, on });
        return { value, events };
      };
      return [await run(args[0]), await run(args[1])];`,
      [chatArgs("tools", { proxy: `socks5://127.0.0.1:${socks.port}` }), chatArgs("http-500")]);
    assert.deepEqual(got.value, [
      { value: null, events: ["tool_calls", "usage", "done"] },
      { value: null, events: ["error"] },
    ]);
    assert.equal(socks.stats.socks5, before + 1);
  });

  it("cancels a chat mid-stream, and the next chat of the document is not stopped by it", async () => {
    const got = await s.executeAsync(`
      const events = [];
      let cancelled;
      const on = window.__tovra.channel((e) => {
        events.push(e);
        if (events.length === 3) cancelled = window.__tovra.invoke("ai_cancel", { docId: "doc-e2e" });
      });
      const value = await window.__tovra.invoke("ai_chat", { ...args[0], on });
      await cancelled;
      const atReply = events.length;
      await new Promise((r) => setTimeout(r, 500));
      const next = [];
      const on2 = window.__tovra.channel((e) => next.push(e.kind));
      const value2 = await window.__tovra.invoke("ai_chat", { ...args[1], on: on2 });
      return { value, atReply, later: events.length, kinds: [...new Set(events.map((e) => e.kind))], value2, next };`,
      [chatArgs("slow"), chatArgs("noend")]);
    const v = got.value;
    assert.equal(v.value, null);
    assert.ok(v.atReply >= 3 && v.atReply < 10, `events before the reply: ${v.atReply}`);
    assert.equal(v.later, v.atReply, "nothing arrives after the reply");
    assert.deepEqual(v.kinds, ["delta"]);  // neither done nor error after a cancel
    assert.deepEqual({ value2: v.value2, next: joinedKinds(v.next) }, { value2: null, next: ["delta", "usage", "done"] });
  });

  it("lists models and tests a connection", async () => {
    const got = await s.executeAsync(`
      const a = args[0];
      const invoke = (cmd, x) => window.__tovra.invoke(cmd, x).then((v) => ({ v }), (e) => ({ e }));
      return {
        list: await invoke("ai_list_models", { provider: "openai", baseUrl: a.baseUrl, key: "sk-page", proxy: null }),
        test: await invoke("ai_test", { provider: "openai", model: "gpt-4o", baseUrl: a.baseUrl, key: "sk-page", proxy: null }),
        badKey: await invoke("ai_test", { provider: "openai", model: "gpt-4o", baseUrl: a.baseUrl, key: "bad-key", proxy: null }),
        badUrl: await invoke("ai_list_models", { provider: "openai", baseUrl: "ftp://x", key: "k", proxy: null }),
        missing: await invoke("ai_test", { provider: "openai", baseUrl: a.baseUrl }),
      };`, [chatArgs("x")]);
    assert.deepEqual(got.value, {
      list: { v: ["Gpt-4o", "deepseek-chat", "deepseek-reasoner", "gpt-4o"] },
      test: { v: null },
      badKey: { e: '接口 401 Unauthorized：{"error":{"message":"Incorrect API key"}}' },
      badUrl: { e: "接口地址必须以 http:// 或 https:// 开头" },
      missing: { e: "invalid args `model` for command `ai_test`: missing required key model" },
    });
  });

  it("keeps the API key in the keyring, uses it, and deletes it", async () => {
    const key = "sk-keyring-Zq81c7";
    const got = await s.executeAsync(`
      const invoke = (cmd, x) => window.__tovra.invoke(cmd, x).then((v) => ({ v }), (e) => ({ e }));
      const steps = {};
      steps.before = await invoke("ai_key_status", { provider: "deepseek" });
      steps.noKey = await invoke("ai_chat", { ...args[0], key: null, on: window.__tovra.channel(() => {}) });
      steps.set = await invoke("ai_set_key", { provider: "deepseek", key: args[1] });
      steps.status = await invoke("ai_key_status", { provider: "deepseek" });
      steps.other = await invoke("ai_key_status", { provider: "qwen" });
      const kinds = [];
      steps.chat = await invoke("ai_chat", { ...args[0], key: "", on: window.__tovra.channel((e) => kinds.push(e.kind)) });
      steps.kinds = kinds;
      return steps;`, [chatArgs("deepseek-chat"), key]);
    got.value.kinds = joinedKinds(got.value.kinds);
    assert.deepEqual(got.value, {
      before: { v: false },
      noKey: { e: "未配置 API Key" },
      set: { v: null },
      status: { v: true },
      other: { v: false },
      chat: { v: null },
      kinds: ["reasoning", "delta", "usage", "done"],
    });
    assert.equal(mock.requests().at(-1).headers.authorization, `Bearer ${key}`);
    // The key is in the keyring's encrypted file, and nowhere in clear.
    const files = filesUnder(desktop.home);
    assert.ok(files.some((f) => f.includes("keyrings")), `a keyring file: ${files.join(", ")}`);
    for (const f of files) assert.ok(!readFileSync(f).includes(key), `the key in clear in ${f}`);

    const deleted = await s.executeAsync(`
      const invoke = (cmd, x) => window.__tovra.invoke(cmd, x).then((v) => ({ v }), (e) => ({ e }));
      return [await invoke("ai_delete_key", { provider: "deepseek" }), await invoke("ai_key_status", { provider: "deepseek" }),
              await invoke("ai_delete_key", { provider: "deepseek" })];`);
    assert.deepEqual(deleted.value, [{ v: null }, { v: false }, { e: "No matching entry found in secure storage" }]);
  });
});
