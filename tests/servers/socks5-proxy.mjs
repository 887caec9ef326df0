// A small SOCKS5 proxy on 127.0.0.1 for tests of explicit proxies: no authentication, CONNECT
// to an IPv4, IPv6 or domain address. No dependencies. (The HTTPS test server's plain listener
// is the HTTP CONNECT proxy.)
//
// Usage: node socks5-proxy.mjs [--until-killed]
// Prints one line {"socks5":PORT,"pid":PID} once it listens. It exits when its standard input
// closes, or with --until-killed only when the test stops that pid. A plain "GET /stats" sent
// to its port (not a SOCKS greeting) answers {"socks5":N}: how many tunnels it opened.
// `import { startSocks5 }` gives the same inside a Node test.
import { connect, createServer } from "node:net";
import { pathToFileURL } from "node:url";

export async function startSocks5() {
  const stats = { socks5: 0 };
  const sockets = new Set();
  const track = (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
    s.on("error", () => {});
  };
  const server = createServer((client) => {
    track(client);
    let buf = Buffer.alloc(0);
    let stage = "greeting";
    const onData = (d) => {
      buf = Buffer.concat([buf, d]);
      if (stage === "greeting") {
        if (buf.subarray(0, 4).toString() === "GET ") {
          const body = JSON.stringify(stats);
          return client.end(`HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: ${body.length}\r\nconnection: close\r\n\r\n${body}`);
        }
        if (buf.length < 2 || buf.length < 2 + buf[1]) return;
        if (buf[0] !== 5) return client.destroy();
        buf = buf.subarray(2 + buf[1]);
        client.write(Buffer.from([5, 0]));  // no authentication
        stage = "request";
      }
      if (stage !== "request" || buf.length < 5) return;
      const type = buf[3];
      const len = type === 1 ? 4 : type === 4 ? 16 : 1 + buf[4];
      if (buf.length < 4 + len + 2) return;
      const host = type === 1 ? [...buf.subarray(4, 8)].join(".")
        : type === 3 ? buf.subarray(5, 5 + buf[4]).toString()
        : buf.subarray(4, 20).toString("hex").match(/.{4}/g).join(":");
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
      up.on("error", () => client.end(Buffer.from([5, 5, 0, 1, 0, 0, 0, 0, 0, 0])));
      up.on("close", () => client.destroy());
      client.on("close", () => up.destroy());
    };
    client.on("data", onData);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    port: server.address().port,
    stats,
    close: () => new Promise((r) => {
      for (const s of sockets) s.destroy();
      server.close(r);
    }),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const p = await startSocks5();
  process.stdout.write(JSON.stringify({ socks5: p.port, pid: process.pid }) + "\n");
  if (!process.argv.includes("--until-killed")) {
    process.stdin.on("close", () => process.exit(0));
    process.stdin.on("end", () => process.exit(0));
    process.stdin.resume();
  }
}
