// Which of the front-end's packages refuse a Node version: every `engines.node` range in
// ui/package-lock.json checked against it, as npm does when it installs them.
//   node scripts/node/engines.mjs [VERSION]   (default: the running node's version)
// prints the packages that refuse it and exits 1, or exits 0 when every package accepts it.
// scripts/install-deps uses it to decide whether the system's node will do; the pinned Node of
// scripts/node/package.json must pass it.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const LOCK = join(dirname(fileURLToPath(import.meta.url)), "../../ui/package-lock.json");

const parse = (text) => {
  const m = /^v?(\d+)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?$/.exec(text);
  if (!m) throw new Error(`not a version: ${text}`);
  const part = (p) => (p === undefined || p === "x" || p === "*" ? null : Number(p));
  return [Number(m[1]), part(m[2]), part(m[3])];
};
const compare = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
const filled = (v) => v.map((p) => p ?? 0);

// Whether one comparator (">=20.19.0", "^22.13", "~1.2", "20", "*") admits the version.
const admits = (comparator, version) => {
  if (comparator === "*" || comparator === "") return true;
  const m = /^(>=|<=|>|<|=|\^|~)?(.*)$/.exec(comparator);
  const op = m[1] ?? "";
  const bound = parse(m[2]);
  const low = filled(bound);
  const c = compare(version, low);
  if (op === ">=") return c >= 0;
  if (op === ">") return c > 0;
  if (op === "<") return c < 0;
  if (op === "<=") return c <= 0;
  // Ranges with an upper end: "^" keeps the first non-zero part, "~" and a bare partial version
  // keep what is given (at least the major version).
  let keep;
  if (op === "^") keep = bound[0] !== 0 || bound[1] === null ? 1 : bound[1] !== 0 || bound[2] === null ? 2 : 3;
  else if (op === "~") keep = bound[1] === null ? 1 : 2;
  else keep = bound.filter((p) => p !== null).length;
  if (keep === 3) return c === 0;
  const high = [...low.slice(0, keep - 1), low[keep - 1] + 1, 0, 0].slice(0, 3);
  return c >= 0 && compare(version, high) < 0;
};

// Whether a range ("^20.19.0 || >=22.12.0", ">= 0.4", ...) admits the version.
export const satisfies = (version, range) => {
  const v = filled(parse(version.trim()));
  return range.split("||").some((alternative) =>
    alternative
      .trim()
      .replace(/(>=|<=|>|<|=|\^|~)\s+/g, "$1")
      .split(/\s+/)
      .every((comparator) => admits(comparator, v)),
  );
};

// The packages of the lock file whose engines.node refuses the version: "name@version (range)".
export const refusals = (version, lock = JSON.parse(readFileSync(LOCK, "utf8"))) =>
  Object.entries(lock.packages)
    .filter(([path, p]) => path && p.engines?.node && !satisfies(version, p.engines.node))
    .map(([path, p]) => `${path.replace(/^.*node_modules\//, "")}@${p.version} (${p.engines.node})`);

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const version = process.argv[2] ?? process.version;
  const refused = refusals(version);
  for (const r of refused) console.log(r);
  process.exit(refused.length ? 1 : 0);
}
