// Routes module for https-server.mjs (--routes): a download that stops halfway until the test lets
// it go on, so a test can look at a progress bar that stands still.
//   /gated/NAME   the file ROOT/NAME with its Content-Length: the first half at once, the rest
//                 after /open-gate was asked
//   /open-gate    lets every waiting and later gated download finish
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";

let open;
const opened = new Promise((resolve) => (open = resolve));

export async function handle(req, res, ctx) {
  const parts = new URL(req.url, "http://x").pathname.split("/").filter(Boolean);
  if (parts[0] === "open-gate") {
    open();
    res.writeHead(200, { "Content-Type": "text/plain" }).end("open");
    return true;
  }
  if (parts[0] !== "gated" || parts.length !== 2 || !ctx.root) return false;
  let bytes;
  try {
    bytes = readFileSync(join(ctx.root, basename(decodeURIComponent(parts[1]))));
  } catch {
    return false;
  }
  const half = Math.floor(bytes.length / 2);
  res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
  res.write(bytes.subarray(0, half));
  await opened;
  res.end(bytes.subarray(half));
  return true;
}
