// The resident memory of a process's descendants, read from /proc: for the bench drivers, which
// measure the program and its web process under the WebDriver that started them.
import { readFileSync, readdirSync } from "node:fs";

/** Every live descendant of `root` (not `root` itself): its pid, command name and resident MiB. */
export function residentUnder(root) {
  const parent = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const under = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) return true;
    return false;
  };
  const out = [];
  for (const pid of parent.keys()) {
    if (pid === root || !under(pid)) continue;
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      out.push({ pid, name, mib: rss ? Number(rss[1]) / 1024 : 0 });
    } catch {}
  }
  return out;
}
