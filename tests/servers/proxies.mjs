// Two small proxies on 127.0.0.1 for tests of explicit proxies: an HTTP proxy (absolute-form
// requests forwarded, CONNECT tunnels) and a SOCKS5 proxy (no authentication, CONNECT to an
// IPv4, IPv6 or domain address). No dependencies.
//
// Usage: node proxies.mjs
// Prints one line {"http":PORT,"socks5":PORT} once both listen and exits when its standard
// input closes. A plain GET /stats on the HTTP proxy's own port answers how often each was
// used: {"forwarded":N,"connect":N,"socks5":N}. `import { startProxies }` gives the same inside
// a Node test.
import { createServer as createHttp, request as httpRequest } from "node:http";
import { connect, createServer as createTcp } from "node:net";
import { pathToFileURL } from "node:url";

export async function startProxies() {
  const stats = { forwarded: 0, connect: 0, socks5: 0 };
  const sockets = new Set();
  const track = (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
    s.on("error", () => {});
  };

  const http = createHttp((req, res) => {
    if (!/^https?:\/\//.test(req.url)) {
      if (req.url === "/stats") return res.end(JSON.stringify(stats));
      res.writeHead(400);
      return res.end("not a proxy request");
    }
    stats.forwarded++;
    const target = new URL(req.url);
    const upstream = httpRequest(
      { host: target.hostname, port: target.port || 80, method: req.method, path: target.pathname + target.search, headers: req.headers },
      (up) => {
        res.writeHead(up.statusCode, up.headers);
        up.pipe(res);
        res.on("close", () => up.destroy());
      },
    );
    upstream.on("error", () => res.destroy());
    req.pipe(upstream);
  });
  http.on("connection", track);
  http.on("connect", (req, client, head) => {
    stats.connect++;
    const [host, port] = req.url.split(":");
    const up = connect(Number(port), host, () => {
      client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      up.write(head);
      up.pipe(client);
      client.pipe(up);
    });
    track(up);
    up.on("error", () => client.destroy());
    up.on("close", () => client.destroy());
    client.on("close", () => up.destroy());
  });

  const socks = createTcp((client) => {
    track(client);
    let buf = Buffer.alloc(0);
    let stage = "greeting";
    const onData = (d) => {
      buf = Buffer.concat([buf, d]);
      if (stage === "greeting") {
        if (buf.length < 2 || buf.length < 2 + buf[1]) return;
        if (buf[0] !== 5) return client.destroy();
        buf = buf.subarray(2 + buf[1]);
        client.write(Buffer.from([5, 0]));
        stage = "request";
      }
      if (stage === "request") {
        if (buf.length < 5) return;
        const type = buf[3];
        const len = type === 1 ? 4 : type === 4 ? 16 : 1 + buf[4];
        if (buf.length < 4 + len + 2) return;
        let host;
        if (type === 1) host = [...buf.subarray(4, 8)].join(".");
        else if (type === 3) host = buf.subarray(5, 5 + buf[4]).toString();
        else host = buf.subarray(4, 20).toString("hex").match(/.{4}/g).join(":");
        const port = buf.readUInt16BE(4 + len);
        const rest = buf.subarray(4 + len + 2);
        client.off("data", onData);
        stage = "open";
        stats.socks5++;
        const up = connect(port, host, () => {
          client.write(Buffer.from([5, 0, 0, 1, 0, 0, 0, 0, 0, 0]));
          if (rest.length) up.write(rest);
          up.pipe(client);
          client.pipe(up);
        });
        track(up);
        up.on("error", () => {
          client.end(Buffer.from([5, 5, 0, 1, 0, 0, 0, 0, 0, 0]));
        });
        up.on("close", () => client.destroy());
        client.on("close", () => up.destroy());
      }
    };
    client.on("data", onData);
  });

  await new Promise((r) => http.listen(0, "127.0.0.1", r));
  await new Promise((r) => socks.listen(0, "127.0.0.1", r));
  return {
    http: http.address().port,
    socks5: socks.address().port,
    stats,
    close: async () => {
      for (const s of sockets) s.destroy();
      await Promise.all([new Promise((r) => http.close(r)), new Promise((r) => socks.close(r))]);
    },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const p = await startProxies();
  process.stdout.write(JSON.stringify({ http: p.http, socks5: p.socks5 }) + "\n");
  process.stdin.on("close", () => process.exit(0));
  process.stdin.on("end", () => process.exit(0));
  process.stdin.resume();
}
