// Test server on 127.0.0.1: one HTTPS and one plain HTTP listener with the same scripted routes.
// Usage: node https-server.mjs --cert server.pem --key server-key.pem [--root DIR]
//                              [--routes MODULE]
// Prints one line {"https":PORT,"http":PORT} once both listen, and exits when its standard
// input closes (so a test that dies leaves no server behind). No dependencies.
//
// Routes (n, m, k are byte counts; every body byte is (offset * 7 + 3) mod 256):
//   /files/NAME            the file DIR/NAME; status from DIR/NAME.status when present
//   /status/CODE           that status, a small HTML body
//   /echo                  JSON {method, url, headers, body} of the request
//   /bytes/N?chunk=K&length=0|1
//                          N bytes written K at a time (default 65536), each write waiting
//                          for the previous to drain; with Content-Length unless length=0
//   /cut/N?after=M         announces N bytes, sends M, then destroys the connection
//   /stall/N?after=M       announces N bytes, sends M, then sends nothing more
//   /overlong/N?announce=M&chunked=0|1
//                          announces M bytes (Content-Length) but sends N, written raw on the
//                          socket; with chunked=1 the body is chunked as well (both headers)
//   /hang                  reads the request and never answers
//   /proxy-count           (plain listener) how many CONNECT tunnels it has opened
//   /redirect-loop         302 to itself
//   /redirect/N?to=PATH    a chain of N 302s ending at PATH
//   /redirect-status/CODE  a redirect with that status to /echo
//   /redirect-to?url=U     302 to U (absolute or relative)
//   /redirect-to-http?path=PATH
//                          302 to the same path on the plain HTTP listener
//   /redirect-to-https?path=PATH
//                          302 to the same path on the HTTPS listener
// The plain HTTP listener is also a CONNECT proxy (for tests of explicit proxies).
// A routes module (--routes) may export `handle(req, res, ctx)` returning true when it
// answered; it is tried first. ctx holds {ports, root}.
import { createReadStream, existsSync, readFileSync, statSync } from "node:fs";
import { createServer as createHttp } from "node:http";
import { createServer as createHttps } from "node:https";
import { connect } from "node:net";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { drained } from "./drained.mjs";

const args = process.argv.slice(2);
const opt = (name) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : undefined;
};

const root = opt("root") ? resolve(opt("root")) : undefined;
const custom = opt("routes") ? await import(pathToFileURL(resolve(opt("routes")))) : {};
const ports = { https: 0, http: 0 };
const sockets = new Set();
let tunnels = 0;

export function pattern(offset, length) {
  const out = Buffer.allocUnsafe(length);
  for (let i = 0; i < length; i++) out[i] = ((offset + i) * 7 + 3) & 0xff;
  return out;
}

async function writeBytes(res, from, to, chunk) {
  for (let at = from; at < to; at += chunk) {
    const piece = pattern(at, Math.min(chunk, to - at));
    if (!res.write(piece)) await drained(res);
    if (res.destroyed) return;
  }
}

async function handle(req, res, secure) {
  const url = new URL(req.url, "http://x");
  const parts = url.pathname.split("/").filter(Boolean);
  const q = (name, fallback) => (url.searchParams.has(name) ? Number(url.searchParams.get(name)) : fallback);
  const ctx = { ports, root, secure };
  if (custom.handle && (await custom.handle(req, res, ctx))) return;

  switch (parts[0]) {
    case "files": {
      const name = decodeURIComponent(parts.slice(1).join("/"));
      const file = root && !name.includes("..") ? join(root, name) : undefined;
      if (!file || !existsSync(file) || !statSync(file).isFile()) break;
      const statusFile = `${file}.status`;
      const status = existsSync(statusFile) ? Number(readFileSync(statusFile, "utf8").trim()) : 200;
      res.writeHead(status, { "Content-Type": "application/octet-stream", "Content-Length": statSync(file).size });
      createReadStream(file).pipe(res);
      return;
    }
    case "status": {
      const code = Number(parts[1]);
      res.writeHead(code, { "Content-Type": "text/html" });
      res.end(`<html><body><h1>${code}</h1></body></html>`);
      return;
    }
    case "echo": {
      const chunks = [];
      for await (const c of req) chunks.push(c);
      const body = JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString() });
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
      res.end(body);
      return;
    }
    case "bytes": {
      const n = Number(parts[1]);
      const headers = { "Content-Type": "application/octet-stream" };
      if (q("length", 1) !== 0) headers["Content-Length"] = n;
      res.writeHead(200, headers);
      await writeBytes(res, 0, n, q("chunk", 65536));
      res.end();
      return;
    }
    case "cut":
    case "stall": {
      const n = Number(parts[1]);
      const after = q("after", 0);
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": n });
      res.flushHeaders();
      await writeBytes(res, 0, after, 65536);
      if (parts[0] === "cut") setTimeout(() => res.socket?.destroy(), 50);
      return;  // a stall: nothing more until the client gives up
    }
    case "overlong": {
      // Raw on the socket: the HTTP layer would refuse a body that does not match its length.
      const n = Number(parts[1]);
      const chunked = q("chunked", 0) === 1;
      const socket = res.socket;
      socket.write(`HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ${q("announce", 0)}\r\n` +
        `${chunked ? "Transfer-Encoding: chunked\r\n" : ""}Connection: close\r\n\r\n`);
      for (let at = 0; at < n && !socket.destroyed; at += 65536) {
        const piece = pattern(at, Math.min(65536, n - at));
        const framed = chunked ? Buffer.concat([Buffer.from(`${piece.length.toString(16)}\r\n`), piece, Buffer.from("\r\n")]) : piece;
        if (!socket.write(framed)) await new Promise((done) => socket.once("drain", done));
      }
      socket.end(chunked ? "0\r\n\r\n" : "");
      return;
    }
    case "hang":
      return;
    case "proxy-count":
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ tunnels }));
      return;
    case "redirect-loop":
      res.writeHead(302, { Location: "/redirect-loop" });
      res.end();
      return;
    case "redirect": {
      const n = Number(parts[1]);
      const to = url.searchParams.get("to") ?? "/echo";
      res.writeHead(302, { Location: n > 1 ? `/redirect/${n - 1}?to=${encodeURIComponent(to)}` : to });
      res.end();
      return;
    }
    case "redirect-status":
      res.writeHead(Number(parts[1]), { Location: "/echo" });
      res.end();
      return;
    case "redirect-to":
      res.writeHead(302, { Location: url.searchParams.get("url") });
      res.end();
      return;
    case "redirect-to-http":
    case "redirect-to-https": {
      const scheme = parts[0] === "redirect-to-http" ? "http" : "https";
      res.writeHead(302, { Location: `${scheme}://127.0.0.1:${ports[scheme]}${url.searchParams.get("path") ?? "/echo"}` });
      res.end();
      return;
    }
    default:
      break;
  }
  res.writeHead(404, { "Content-Type": "text/html" });
  res.end("<html><body>404 Not Found</body></html>");
}

const onRequest = (secure) => (req, res) => {
  handle(req, res, secure).catch((e) => {
    if (!res.headersSent) res.writeHead(500);
    res.end(String(e));
  });
};

const track = (server) => server.on("connection", (s) => {
  sockets.add(s);
  s.on("close", () => sockets.delete(s));
});

const tls = { cert: readFileSync(opt("cert")), key: readFileSync(opt("key")) };
const https = track(createHttps(tls, onRequest(true)));
const http = track(createHttp(onRequest(false)));
// CONNECT host:port: a tunnel, to the loopback address only.
http.on("connect", (req, client, head) => {
  const [host, port] = req.url.split(":");
  if (host !== "127.0.0.1" && host !== "localhost") {
    client.end("HTTP/1.1 403 Forbidden\r\n\r\n");
    return;
  }
  tunnels += 1;
  const upstream = connect(Number(port), "127.0.0.1", () => {
    client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head.length) upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  sockets.add(upstream);
  upstream.on("close", () => sockets.delete(upstream));
  upstream.on("error", () => client.destroy());
  client.on("error", () => upstream.destroy());
});
await new Promise((done) => https.listen(0, "127.0.0.1", done));
await new Promise((done) => http.listen(0, "127.0.0.1", done));
ports.https = https.address().port;
ports.http = http.address().port;
process.stdout.write(`${JSON.stringify(ports)}\n`);

const stop = () => {
  for (const s of sockets) s.destroy();
  https.close();
  http.close();
  process.exit(0);
};
process.stdin.on("end", stop);
process.stdin.on("close", stop);
process.stdin.resume();
