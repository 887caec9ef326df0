// Mock language-model service on 127.0.0.1 speaking both request dialects of the assistant
// relay: the OpenAI-compatible chat completions and the DashScope native generation API, with
// model lists and scripted streams. No dependencies.
//
// Three ways to run it:
//   node model-mock.mjs          prints one line {"port":PORT} once it listens on plain HTTP,
//                                and exits when its standard input closes (so a test that dies
//                                leaves no server behind);
//   import { startModelMock }    the same server inside a Node test;
//   https-server.mjs --routes model-mock.mjs
//                                the routes below inside the HTTPS test server (its `handle`
//                                export), which adds TLS and a CONNECT proxy.
//
// Bases (any prefix works; the tail of the path picks the route):
//   POST .../chat/completions                             OpenAI chat (streamed when "stream")
//   POST .../services/aigc/text-generation/generation     DashScope text endpoint
//   POST .../services/aigc/multimodal-generation/generation  DashScope multimodal endpoint
//   GET  .../models                                       OpenAI model list (the `data` list)
//   GET  .../models?page_size=100&page_no=N               DashScope model list page N (full
//                                                         pages: 2, or K under a path with
//                                                         the segment "pages-K")
//   GET  /requests                                        every request so far (JSON list of
//                                                         {method, url, headers, body}); the
//                                                         authorization header is included
//   POST /requests/clear                                  forgets them
//
// Authorization: "Bearer bad-key" is answered 401 {"error":{"message":"Incorrect API key"}}.
// A request with max_tokens 1 (the connection probe) is answered 200 with a small JSON body.
//
// The model name picks the script of a chat stream (both dialects, each in its own shape):
//   any other name  reasoning "想一想", text "你好，" "故障树", usage, finish "stop", end
//   tools           two tool calls whose fragments arrive interleaved, finish "tool_calls"
//   sources         (DashScope) a text citing [ref_1] and two search results
//   split           the text "故障树分析" written one byte per write (UTF-8 cut everywhere)
//   slow            "tick 0" ... "tick 99", one every 100 ms
//   stall           one text, then nothing (the connection stays open)
//   cut             one text, then the connection is destroyed
//   noend           two texts and a usage, then the body ends without an end marker
//   longline        "data: " and 5 MiB without a line feed
//   inband-error    one text, then an error frame (DashScope {"code","message"})
//   http-500        status 500 with a plain-text body "upstream exploded"
//   http-502-html   status 502 with a 3 MiB HTML page (title, style, script, a long paragraph)
//   flood-N         N MiB of answer text (N a number, or "endless" for no end) in pieces of 16
//                   characters, as fast as the client reads, then finish "stop" and the end
//   bad-frames      readable texts "A", "B", "C" between frames that cannot be read whole: not
//                   JSON, `choices` not a list, content a number, a lone surrogate "\ud800" in
//                   the text "X\ud800Y", and the bytes "Z\xff" that are not UTF-8
// Under a path with the segment "to-http", a chat request over TLS is answered 307 to the same
// path without that segment on the plain HTTP listener (a downgrade); over plain HTTP it is
// answered as usual.
//   vl-only         (DashScope) the text endpoint answers 400 InvalidParameter "url error";
//                   the multimodal endpoint streams "多模态"
//   text-mismatch   (DashScope) both endpoints answer the "url error"
//   stream-mismatch (DashScope) the text endpoint streams the "url error" as an error frame;
//                   the multimodal endpoint streams "多模态"
//   panel-answer    reasoning, then a Markdown answer with a table, inline and display math and
//                   the citation marks [ref_1] and [ref_9], with two search results (DashScope)
//   panel-tools     while the request's last message is not a tool result: one get_tree call;
//                   after it: a short closing text
//   scripted        the next reply of the script queue (below), in either dialect
// Script queue (the agent-loop tests): POST /script with a JSON list of replies, or `script(list)`
// of startModelMock, appends to it; POST /script/clear empties it. A reply is {text?, reasoning?,
// calls?: [{name, arguments (an object or JSON text)}], stall?: true (after the text the stream
// stays open until the client goes), finish?: a finish reason}; each call gets the id "call_{n}"
// counted over the server's life. An empty queue answers the text "好的。".
// Model lists: under a path with the segment "panel", the OpenAI list (no paging) is PANEL_MODELS.
// Model lists: OpenAI offers a fixed mix of chat and non-chat names; DashScope offers full
// pages of 100 names (every tenth a speech model), then an empty page.
import { createServer } from "node:http";
import { pathToFileURL } from "node:url";
import { drained } from "./drained.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const OPENAI_MODELS = [
  "deepseek-chat", "deepseek-reasoner", "gpt-4o", "Gpt-4o", "gpt-4o", "text-embedding-3-small",
  "whisper-1", "gpt-4o-2024-08-06", "qwen-max-1201", "o1-background",
];

export const PANEL_MODELS = ["panel-answer", "panel-tools", "slow", "gpt-4o"];
const scriptQueue = [];
let scriptedCalls = 0;

// The frames of the next scripted reply.
function scriptedReply(parts) {
  const reply = scriptQueue.shift() ?? { text: "好的。" };
  const out = [];
  if (reply.reasoning) out.push(parts.reasoning(reply.reasoning));
  if (reply.text) for (const piece of [...reply.text].reduce((a, ch, i) => (i % 8 === 0 ? a.push(ch) : (a[a.length - 1] += ch), a), [])) out.push(parts.text(piece));
  if (reply.stall) return out.concat([{ untilClosed: true }]);
  (reply.calls ?? []).forEach((c, i) => {
    scriptedCalls += 1;
    const args = typeof c.arguments === "string" ? c.arguments : JSON.stringify(c.arguments ?? {});
    out.push(parts.toolFrag(i, `call_${scriptedCalls}`, c.name, args));
  });
  return out.concat([parts.finish(reply.finish ?? (reply.calls?.length ? "tool_calls" : "stop")), parts.usage(20, 5, 0)], parts.end);
}

function dashModels(page, pages) {
  if (page > pages) return [];
  const out = [];
  for (let i = 0; i < 100; i++) out.push(i % 10 === 9 ? `tts-${page}-${i}` : `qwen-p${page}-m${String(i).padStart(2, "0")}`);
  return out;
}

// One SSE data line.
const data = (v) => `data: ${typeof v === "string" ? v : JSON.stringify(v)}\n\n`;
const oa = (delta, extra = {}) => ({ choices: [{ index: 0, delta, ...extra }] });
const ds = (message, extra = {}) => ({ output: { choices: [{ message, finish_reason: extra.finish ?? "null" }], ...(extra.output ?? {}) }, ...(extra.top ?? {}) });

async function write(res, text) {
  if (res.destroyed) return false;
  if (!res.write(text)) await drained(res);
  return !res.destroyed;
}

// The frames of a script as SSE text pieces (each piece is one write).
function script(model, dialect, request = {}) {
  const isDash = dialect === "dashscope";
  const text = (t) => data(isDash ? ds({ role: "assistant", content: t }) : oa({ content: t }));
  const reasoning = (t) => data(isDash ? ds({ role: "assistant", content: "", reasoning_content: t }) : oa({ reasoning_content: t }));
  const usage = (p, c, cached) =>
    data(isDash ? { output: { choices: [] }, usage: { input_tokens: p, output_tokens: c, prompt_tokens_details: { cached_tokens: cached } } }
                : { choices: [], usage: { prompt_tokens: p, completion_tokens: c, prompt_cache_hit_tokens: cached } });
  const finish = (r) => data(isDash ? ds({ role: "assistant", content: "" }, { finish: r }) : oa({}, { finish_reason: r }));
  const end = isDash ? [] : [data("[DONE]")];
  const toolFrag = (index, id, name, args) => {
    const call = { index, ...(id ? { id, type: "function" } : {}), function: { ...(name ? { name } : {}), arguments: args } };
    return data(isDash ? ds({ role: "assistant", content: "", tool_calls: [call] }) : oa({ tool_calls: [call] }));
  };
  const history = (dialect === "dashscope" ? request.input?.messages : request.messages) ?? [];
  switch (model) {
    case "panel-answer":
      return [reasoning("先看结构"),
              data(ds({ role: "assistant", content: "**顶事件**的概率为 $P(T)=1-(1-p_1)(1-p_2)$，见标准[ref_1]与[ref_9]。\n\n" }, { output: { search_info: { search_results: [
                { index: 1, title: "IEC 61025 故障树分析", url: "https://example.org/iec61025", site_name: "IEC" },
                { index: 2, title: "Fault Tree Handbook", url: "https://example.org/nureg", site_name: "无" }] } } })),
              text("$$\n\\lambda_{sys} = \\sum_i \\lambda_i\n$$\n\n| 事件 | 概率 |\n|---|---|\n| X1 | 0.01 |\n"),
              finish("stop"), usage(30, 20, 10)];
    case "panel-tools":
      if (history.at(-1)?.role === "tool") return [text("已查看整棵树，结构完整。"), finish("stop"), usage(60, 8, 0), ...end];
      return [toolFrag(0, "call_panel_1", "get_tree", "{}"), finish("tool_calls"), usage(40, 6, 0), ...end];
    case "scripted":
      return scriptedReply({ text, reasoning, toolFrag, finish, usage, end });
    case "tools":
      return [toolFrag(1, "call_b", "get_tree", ""), toolFrag(0, "call_a", "add_node", '{"par'),
              toolFrag(1, null, null, "{}"), toolFrag(0, null, null, 'ent":"T"}'), finish("tool_calls"), usage(50, 10, 0), ...end];
    case "sources":
      return [data(ds({ role: "assistant", content: "见[ref_1]。" }, { output: { search_info: { search_results: [
                { index: 1, title: "故障树分析", url: "https://example.org/fta", site_name: "Example" },
                { index: "2", title: "FTA", url: "https://example.org/2", site_name: "E2" }] } } })),
              finish("stop"), usage(8, 4, 0)];
    case "split": {
      const bytes = Buffer.from(text("故障树分析"));
      return [...bytes].map((b) => Buffer.from([b])).concat([finish("stop")], end);
    }
    case "slow":
      return Array.from({ length: 100 }, (_, i) => ({ wait: 100, piece: text(`tick ${i}`) })).concat([finish("stop")], end);
    case "stall":
      return [text("before the stall"), { wait: 3600_000, piece: "" }];
    case "cut":
      return [text("before the cut"), { destroy: true }];
    case "vl-only":
    case "stream-mismatch":
      return [text("多模态"), finish("stop")];
    case "noend":
      return [text("no "), text("end"), usage(3, 2, 1)];
    case "longline":
      return [reasoning("r"), "data: ", ...Array.from({ length: 80 }, () => "x".repeat(65536))];
    case "bad-frames": {
      const raw = (json) => `data: ${json}\n\n`;
      // "Z" and the byte 0xFF inside the JSON text.
      const z = Buffer.from(text("Z#"));
      z[z.indexOf(0x23)] = 0xff;
      return [text("A"), raw("{not json"), text("B"),
        raw(isDash ? '{"output":{"choices":{"message":{"content":"lost"}}}}' : '{"choices":{"delta":{"content":"lost"}}}'),
        raw(isDash ? '{"output":{"choices":[{"message":{"content":7}}]}}' : '{"choices":[{"delta":{"content":7}}]}'),
        text("C"),
        raw(isDash ? '{"output":{"choices":[{"message":{"content":"X\\ud800Y"}}]}}' : '{"choices":[{"delta":{"content":"X\\ud800Y"}}]}'),
        z, finish("stop"), usage(5, 5, 0), ...end];
    }
    case "inband-error":
      return [text("partial"), data(isDash ? { code: "DataInspectionFailed", message: "内容不合规" } : { error: { message: "ignored by the OpenAI dialect" } }), text("never")];
    default:
      return [reasoning("想一想"), text("你好，"), text("故障树"), usage(120, 35, 7), finish("stop"), ...end];
  }
}

function readBody(req) {
  return new Promise((res) => {
    const parts = [];
    req.on("data", (d) => parts.push(d));
    req.on("end", () => res(Buffer.concat(parts).toString("utf8")));
  });
}

const requests = [];

// Answers the request when it is one of the routes above; false otherwise.
export async function handle(req, res, ctx) {
  const url = new URL(req.url, "http://127.0.0.1");
  const path = url.pathname;
  if (path.includes("/to-http/") && req.socket.encrypted && ctx?.ports?.http) {
    res.writeHead(307, { location: `http://127.0.0.1:${ctx.ports.http}${req.url.replace("/to-http/", "/")}` });
    res.end();
    return true;
  }
  const json = (status, value) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(value));
  };
  if (path === "/requests") return json(200, requests), true;
  if (path === "/requests/clear") return (requests.length = 0), json(200, {}), true;
  if (path === "/script/clear") return (scriptQueue.length = 0), json(200, {}), true;
  if (path === "/script" && req.method === "POST") {
    try {
      scriptQueue.push(...JSON.parse(await readBody(req)));
      return json(200, { queued: scriptQueue.length }), true;
    } catch {
      return json(400, { error: { message: "the script is not a JSON list" } }), true;
    }
  }
  const isModels = req.method === "GET" && path.endsWith("/models");
  const dialect = path.endsWith("/chat/completions") ? "openai"
    : path.endsWith("/services/aigc/text-generation/generation") ? "dashscope-text"
    : path.endsWith("/services/aigc/multimodal-generation/generation") ? "dashscope-multimodal" : null;
  if (!isModels && !(req.method === "POST" && dialect)) return false;

  const body = await readBody(req);
  requests.push({ method: req.method, url: req.url, headers: req.headers, body });
  if (req.headers.authorization === "Bearer bad-key") return json(401, { error: { message: "Incorrect API key" } }), true;
  if (isModels) {
    const page = url.searchParams.get("page_no");
    const pages = Number(/\/pages-(\d+)\//.exec(path)?.[1] ?? 2);
    if (page === null && /\/panel\//.test(path)) json(200, { object: "list", data: PANEL_MODELS.map((id) => ({ id, object: "model" })) });
    else if (page !== null) json(200, { output: { models: dashModels(Number(page), pages).map((model) => ({ model })) } });
    else json(200, { object: "list", data: OPENAI_MODELS.map((id) => ({ id, object: "model" })).concat([{ object: "model" }]) });
    return true;
  }

  let request = {};
  try { request = JSON.parse(body); } catch { return json(400, { error: { message: "body is not JSON" } }), true; }
  const model = request.model ?? "";
  const maxTokens = dialect === "openai" ? request.max_tokens : request.parameters?.max_tokens;
  const mismatch = { code: "InvalidParameter", message: "url error, please check url！" };
  if (dialect === "dashscope-text" && (model === "vl-only" || model === "text-mismatch")) return json(400, mismatch), true;
  if (dialect === "dashscope-multimodal" && model === "text-mismatch") return json(400, mismatch), true;
  if (dialect === "dashscope-text" && model === "stream-mismatch") {
    res.writeHead(200, { "content-type": "text/event-stream" });
    res.end(data(mismatch));
    return true;
  }
  if (maxTokens === 1) return json(200, { id: "probe", choices: [{ message: { role: "assistant", content: "p" } }] }), true;
  if (model === "http-500") {
    res.writeHead(500, { "content-type": "text/plain" });
    res.end("upstream exploded");
    return true;
  }

  if (model === "http-502-html") {
    const paragraph = "<p>The upstream gateway failed &amp; the request could not be served.</p>\n";
    res.writeHead(502, { "content-type": "text/html; charset=utf-8" });
    res.end("<!DOCTYPE html><html><head><title>502 Bad Gateway</title><style>body{color:red}</style>" +
      "<script>var secret = 1;</script></head><body><h1>Bad Gateway</h1>" + paragraph.repeat(Math.ceil((3 << 20) / paragraph.length)) + "</body></html>");
    return true;
  }

  const isDashStream = dialect.startsWith("dashscope");
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  res.flushHeaders();
  const flood = /^flood-(\d+|endless)$/.exec(model);
  if (flood) {
    // 16-character pieces, 256 frames a write; ends after N MiB of text unless "endless".
    const piece = "故障树分析的最小割集abcdef";
    const frame = data(isDashStream ? ds({ role: "assistant", content: piece }) : oa({ content: piece }));
    const batch = frame.repeat(256);
    const limit = flood[1] === "endless" ? Infinity : Number(flood[1]) * (1 << 20);
    for (let sent = 0; sent < limit; sent += Buffer.byteLength(piece) * 256) if (!(await write(res, batch))) return true;
    const tail = isDashStream ? data(ds({ role: "assistant", content: "" }, { finish: "stop" }))
      : data(oa({}, { finish_reason: "stop" })) + data("[DONE]");
    res.end(tail);
    return true;
  }
  for (const p of script(model, isDashStream ? "dashscope" : "openai", request)) {
    if (typeof p === "string" || Buffer.isBuffer(p)) {
      if (!(await write(res, p))) return true;
      if (Buffer.isBuffer(p)) await sleep(2);
      continue;
    }
    if (p.destroy) return setTimeout(() => req.socket.destroy(), 50), true;
    if (p.untilClosed) return await new Promise((r) => res.once("close", r)), true;
    await sleep(p.wait);
    if (res.destroyed || !(await write(res, p.piece))) return true;
  }
  res.end();
  return true;
}

export async function startModelMock({ port = 0 } = {}) {
  const sockets = new Set();
  const server = createServer((req, res) => {
    handle(req, res).then((answered) => {
      if (!answered) {
        res.writeHead(404, { "content-type": "application/json" });
        res.end(JSON.stringify({ error: { message: `no route ${req.method} ${req.url}` } }));
      }
    }, (e) => res.destroy(e));
  });
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(port, "127.0.0.1", r));
  return {
    port: server.address().port,
    requests: () => requests,
    clear: () => (requests.length = 0),
    script: (replies) => void scriptQueue.push(...replies),
    clearScript: () => void (scriptQueue.length = 0),
    close: () => new Promise((r) => {
      for (const s of sockets) s.destroy();
      server.close(r);
    }),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const mock = await startModelMock();
  process.stdout.write(JSON.stringify({ port: mock.port }) + "\n");
  process.stdin.on("close", () => process.exit(0));
  process.stdin.on("end", () => process.exit(0));
  process.stdin.resume();
}
