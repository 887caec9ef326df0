// End-to-end: the assistant's turns in the real window against the mock model service (its
// "scripted" model plays queued replies): a tree built from a prompt, a delete confirmed by the
// user, a choice put to the user, a stream stopped midway, a long press on a node whose proposed
// causes are adopted in one undo step, and the report conclusion with its fallback when the
// service fails. Turns are started and prompts answered through the conversation store's actions
// (the page's test hooks), the same actions the assistant panel calls; the tree is read from the
// document and from the canvas. Pictures are kept under tests/artifacts/.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startModelMock } from "../servers/model-mock.mjs";
import { Desktop } from "./harness.mjs";

describe("the assistant's turns in the real window", { timeout: 300000 }, () => {
  let desktop;
  let s;
  let mock;

  before(async () => {
    desktop = await new Desktop().start();
    mock = await startModelMock();
    s = await desktop.session();
    await s.waitForTestHooks();
    await s.openBlankTab();
    await s.call(`
      const c = window.__tovraTest.aiConfig();
      c.setProvider("deepseek");
      c.setBaseUrl(args[0]);
      c.setModel("scripted");
      c.setSessionKey("deepseek", "sk-e2e");
      window.__tovraTest.rename("T", "储罐爆炸");`, [`http://127.0.0.1:${mock.port}/v1`]);
  });

  after(async () => {
    await desktop?.stop();
    await mock?.close();
  });

  const tree = () => s.call("const d = window.__tovraTest.activeDoc(); return { nodes: Object.fromEntries(Object.values(d.project.tree.nodes).map((n) => [n.id, { label: n.label, kind: n.kind, children: n.children ?? null }])), undo: d.past.length };");
  const chat = () => s.call("const c = window.__tovraTest.conversations(); const id = window.__tovraTest.documents().activeId; return { messages: c.messagesOf(id), streaming: c.isStreaming(id), confirm: c.pendingConfirm[id] ?? null, choice: c.pendingChoice[id] ?? null };");
  const send = (text) => s.call("const c = window.__tovraTest.conversations(); void c.sendAgent(window.__tovraTest.documents().activeId, args[0], false); return true;", [text]);
  const idle = () => s.waitFor(async () => !(await chat()).streaming, 20000, "the turn's end");
  const drawn = (id) => s.execute("return !!document.querySelector(`[data-node-id=\"${arguments[0]}\"]`);", [id]);
  const lastBody = () => JSON.parse(mock.requests().filter((r) => r.url.endsWith("/chat/completions")).at(-1).body);
  const shot = (name) => desktop.screenshot(name);

  it("builds a tree from a prompt, each change an undo step drawn on the canvas", async () => {
    mock.script([
      { text: "我先搭第一层。", calls: [
        { name: "add_child", arguments: { parent: "T", label: "罐内超压", kind: "intermediate", gate: "and" } },
        { name: "add_child", arguments: { parent: "T", label: "明火引燃", kind: "basic", prob: 0.001 } },
      ] },
      { calls: [
        { name: "add_child", arguments: { parent: "M1", label: "进料失控", kind: "basic", prob: 0.01 } },
        { name: "add_child", arguments: { parent: "M1", label: "安全阀失效", kind: "basic", prob: 0.002 } },
      ] },
      { text: "树已搭好。" },
    ]);
    const before = (await tree()).undo;
    await send("帮我建一棵储罐爆炸的事故树");
    await idle();
    const t = await tree();
    assert.deepEqual(t.nodes.T.children, ["M1", "X1"]);
    assert.deepEqual(t.nodes.M1, { label: "罐内超压", kind: "intermediate", children: ["X2", "X3"] });
    assert.equal(t.undo - before, 4);
    for (const id of ["M1", "X1", "X2", "X3"]) assert.ok(await drawn(id), `${id} on the canvas`);
    const { messages } = await chat();
    assert.deepEqual(messages.filter((m) => m.role === "assistant").map((m) => m.content), ["我先搭第一层。", "", "树已搭好。"]);
    assert.deepEqual(messages[1].steps.map((st) => st.status), ["done", "done"]);
    // The second round answered the first one's calls with their results.
    const second = JSON.parse(mock.requests().filter((r) => r.url.endsWith("/chat/completions")).at(-2).body);
    assert.deepEqual(second.messages.filter((m) => m.role === "tool").map((m) => JSON.parse(m.content).id), ["M1", "X1"]);
    await shot("agent-built");
  });

  it("deletes only after the user confirms", async () => {
    mock.script([{ calls: [{ name: "delete", arguments: { id: "X3" } }] }, { text: "已删除。" }]);
    await send("删掉安全阀失效");
    await s.waitFor(async () => (await chat()).confirm !== null, 15000, "the confirmation");
    assert.ok(await drawn("X3"), "nothing deleted before the answer");
    await s.call("window.__tovraTest.conversations().resolveConfirm(window.__tovraTest.documents().activeId, true); return true;");
    await idle();
    assert.equal((await tree()).nodes.X3, undefined);
    assert.equal(await drawn("X3"), false);
  });

  it("puts a choice to the user and sends the answer to the model", async () => {
    mock.script([{ calls: [{ name: "ask_user", arguments: { question: "罐内超压用什么门？", options: ["与门", "或门"] } }] }, { text: "好的，保持与门。" }]);
    await send("你来决定门型");
    await s.waitFor(async () => (await chat()).choice !== null, 15000, "the choice");
    assert.deepEqual((await chat()).choice, { question: "罐内超压用什么门？", options: ["与门", "或门"], multi: false });
    await s.call("window.__tovraTest.conversations().resolveChoice(window.__tovraTest.documents().activeId, '与门'); return true;");
    await idle();
    const answer = lastBody().messages.filter((m) => m.role === "tool").map((m) => JSON.parse(m.content));
    assert.deepEqual(answer, [{ ok: true, summary: "用户选择：与门", data: "与门" }]);
  });

  it("stops a stream midway: the turn ends at once and nothing more is written", async () => {
    mock.script([{ text: "让我仔细分析一下这棵树的结构", stall: true }]);
    await send("分析一下");
    await s.waitFor(async () => (await chat()).messages.at(-1).content.length > 0, 15000, "the streamed text");
    const before = (await chat()).messages.length;
    await s.call("window.__tovraTest.conversations().stop(window.__tovraTest.documents().activeId); return true;");
    const after = await chat();
    assert.equal(after.streaming, false);
    await sleep(500);
    assert.equal((await chat()).messages.length, before);
    // The next turn runs normally.
    mock.script([{ text: "继续。" }]);
    await send("继续");
    await idle();
    assert.equal((await chat()).messages.at(-1).content, "继续。");
  });

  it("a long press on a node proposes causes that are adopted in one undo step", async () => {
    const target = "M1";
    mock.script([{ calls: [{ name: "propose_children", arguments: { target_id: target, children: [{ label: "冷却水中断" }, { label: "液位计失灵" }, { label: "进料失控" }] } }] }]);
    const c = await s.execute("const b = document.querySelector(`[data-node-id=\"${arguments[0]}\"]`).getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };", [target]);
    await s.request("POST", `${s.path}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", x: c.x, y: c.y, duration: 0, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pause", duration: 900 }, { type: "pointerUp", button: 0 },
    ] }] });
    await s.request("DELETE", `${s.path}/actions`);
    await s.waitFor(() => s.execute("return !!document.querySelector('[data-testid=\"ghost-bar\"]');"), 20000, "the proposal bar");
    // "进料失控" is already a child of M1: only the two new causes are proposed.
    assert.deepEqual((await s.call("return window.__tovraTest.proposal().candidates.map((c) => c.label);")), ["冷却水中断", "液位计失灵"]);
    assert.equal(await s.execute("return document.querySelectorAll('[data-ghost]').length;"), 2);
    await shot("agent-proposal");
    const before = await tree();
    await s.click('[data-testid="ghost-accept"]');
    await s.waitFor(async () => (await tree()).nodes.M1.children.length === 3, 10000, "the adoption");
    const after = await tree();
    assert.equal(after.undo - before.undo, 1);
    assert.deepEqual(after.nodes.M1.children.slice(1).map((id) => after.nodes[id]), [
      { label: "冷却水中断", kind: "undeveloped", children: null },
      { label: "液位计失灵", kind: "undeveloped", children: null },
    ]);
    assert.equal(await s.call("return window.__tovraTest.proposal();"), null);
    await s.call("window.__tovraTest.undo(); return true;");
    assert.deepEqual((await tree()).nodes.M1.children, before.nodes.M1.children);
  });

  it("writes the report conclusion, and keeps the template when the service fails", async () => {
    const result = {
      min_cut_sets: [["X1"], ["X2", "X3"]], min_path_sets: [], structural_importance: [], quantitative: null,
      missing_prob_events: [], node_probabilities: [], min_cut_sequences: [], cut_sequences_approximate: false,
    };
    mock.script([{ text: "1. 明火引燃是单点失效，应优先管控。\n\n2. 完善进料联锁。" }]);
    const written = await s.call("return await window.__tovraTest.writeReportConclusion(window.__tovraTest.activeDoc().project, args[0]);", [result]);
    assert.deepEqual(written, ["明火引燃是单点失效，应优先管控。", "完善进料联锁。"]);
    const body = lastBody();
    assert.equal(body.tools, undefined);
    assert.match(body.messages[1].content, /^【事故树结构】\n顶事件：储罐爆炸；/);
    await s.call("window.__tovraTest.aiConfig().setModel('http-500'); return true;");
    assert.equal(await s.call("return await window.__tovraTest.writeReportConclusion(window.__tovraTest.activeDoc().project, args[0]);", [result]), null);
    await s.call("window.__tovraTest.aiConfig().setModel('scripted'); return true;");
  });
});
