// The document file (".tov", ".tovra"): a project written as UTF-8 JSON with two-space indent and
// its embedded pictures, the checking reader with its normalisation, the file dialogs' settings and
// the document name of a path. Needs the project model, ../native (read_file, write_file)
// and ./services (dialogs, thumbnails). The reader trusts nothing in the file: it reads only own
// keys, refuses what would break the project's invariants and never half-reads.
import { emptyNodeMap, GATE_TYPES, isProbValue, UNTITLED } from "../document";
import type { NodeMap, Point, Project, ProjectMeta, ReportInfo, TreeNode } from "../document";
import { invoke } from "../native";
import { storeServices, type DocumentThumbnails, type FileFilter } from "./services";

export const FILE_FILTER: FileFilter = { name: "Tovra 事故树", extensions: ["tov", "tovra"] };
export const MAX_NODES = 20000;
/** Largest count the engine takes (unsigned 32 bits): Monte Carlo trials, a vote gate's k. */
export const MAX_ENGINE_COUNT = 4294967295;
export const MAX_MC_TRIALS = MAX_ENGINE_COUNT;

export const MSG_NOT_TOV = "不是有效的 .tov 文件";
export const MSG_VERSION = "不支持的文件版本";
export const MSG_NO_TREE = "缺少 tree";
export const MSG_TOP_ID = "topEventId 非法";
export const MSG_NODES = "nodes 非法";
export const MSG_TOO_MANY = "文件过大（节点过多）";
export const MSG_TOP_MISSING = "topEventId 指向不存在的节点";
export const MSG_CYCLE = "树中存在环（子节点引用形成回路）";
export const MSG_NODE_SIZE = "nodeSize 非法";
export const badIdText = (id: string) => "非法节点 id：" + id;
export const nodeShapeText = (id: string) => "节点 " + id + " 形状非法";
export const nodeIdMismatchText = (id: string) => "节点 " + id + " 的 id 字段不一致";
export const nodeKindText = (id: string) => "节点 " + id + " 种类非法";
export const nodeLabelText = (id: string) => "节点 " + id + " 缺少名称";
export const gateText = (id: string) => "门 " + id + " 缺少 gate";
export const childrenText = (id: string) => "门 " + id + " 的 children 非法";
export const voteKText = (id: string) => "门 " + id + " 的 k 非法（须为 1~" + MAX_ENGINE_COUNT + " 的整数）";
export const houseStateText = (id: string) => "屋形事件 " + id + " 缺少开关状态";
export const probText = (id: string) => "事件 " + id + " 概率非法（须为 0~1 的有限数）";
export const widthText = (id: string) => "节点 " + id + " width 非法";
export const radiusText = (id: string) => "节点 " + id + " radius 非法";
export const missingChildText = (id: string, child: string) => "节点 " + id + " 的子节点 " + child + " 不存在";

const FORBIDDEN_KEYS = new Set(["__proto__", "prototype", "constructor"]);
const KINDS = new Set(["top", "intermediate", "basic", "undeveloped", "conditional", "house"]);
const GATES = new Set<string>(GATE_TYPES);
const LAYOUT_MODES = new Set(["standard", "compact", "double", "free"]);
const NODE_SIZES = new Set(["narrow", "standard", "wide", "xwide"]);
const SOLVE_METHODS = new Set(["auto", "exact", "monte_carlo"]);
const REPORT_FIELDS = ["subject", "boundary", "author", "date"] as const;

type Json = Record<string, unknown>;

function isObject(v: unknown): v is Json {
  return typeof v === "object" && v !== null;
}

function isRecord(v: unknown): v is Json {
  return isObject(v) && !Array.isArray(v);
}

/** An own member only: a file's "constructor" or "toString" never reaches the prototype. */
function own(o: Json, key: string): unknown {
  return Object.hasOwn(o, key) ? o[key] : undefined;
}

function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/**
 * Ids that the paths and keys of the editor cannot carry: the object keys of the prototype, and
 * ids with "/" (path separator), white space (selection key separator) or "::" (layout suffix).
 */
function isBadId(id: string): boolean {
  return FORBIDDEN_KEYS.has(id) || id.includes("/") || id.includes("::") || /\s/u.test(id);
}

function fail(message: string): never {
  throw new Error(message);
}

function checkGate(id: string, raw: Json): void {
  const gate = own(raw, "gate");
  if (!isObject(gate)) fail(gateText(id));
  const type = own(gate, "type");
  if (typeof type !== "string" || !GATES.has(type)) fail(gateText(id));
  if (Object.hasOwn(gate, "k")) {
    const k = own(gate, "k");
    if (typeof k !== "number" || !Number.isInteger(k) || k < 1 || k > MAX_ENGINE_COUNT) fail(voteKText(id));
  }
  const children = own(raw, "children");
  if (!Array.isArray(children) || !children.every((c) => typeof c === "string")) fail(childrenText(id));
}

/** Checks one node and returns its copy with the lenient removals applied. */
function readNode(id: string, raw: unknown): TreeNode {
  if (isBadId(id)) fail(badIdText(id));
  if (!isObject(raw)) fail(nodeShapeText(id));
  if (own(raw, "id") !== id) fail(nodeIdMismatchText(id));
  const kind = own(raw, "kind");
  if (typeof kind !== "string" || !KINDS.has(kind)) fail(nodeKindText(id));
  if (typeof own(raw, "label") !== "string") fail(nodeLabelText(id));
  const node: Json = { ...raw };
  if (kind === "top" || kind === "intermediate") checkGate(id, raw);
  if (kind === "house" && typeof own(raw, "state") !== "boolean") fail(houseStateText(id));
  if (kind === "basic" || kind === "undeveloped" || kind === "conditional") {
    const prob = own(raw, "prob");
    if (prob === null) delete node.prob;
    else if (prob !== undefined && !isProbValue(prob)) fail(probText(id));
    if (Object.hasOwn(raw, "probMode") && raw.probMode !== "fixed" && raw.probMode !== "rate") delete node.probMode;
    if (Object.hasOwn(raw, "rate") && !isFiniteNumber(raw.rate)) delete node.rate;
    if (Object.hasOwn(raw, "dormancy") && !isFiniteNumber(raw.dormancy)) delete node.dormancy;
  }
  for (const [key, text] of [["width", widthText], ["radius", radiusText]] as const) {
    const v = own(raw, key);
    if (v === null) delete node[key];
    else if (v !== undefined && !(isFiniteNumber(v) && v > 0)) fail(text(id));
  }
  return node as unknown as TreeNode;
}

function gateChildren(node: TreeNode): string[] {
  return node.kind === "top" || node.kind === "intermediate" ? (node.children ?? []) : [];
}

/** Counts each node's occurrences in gates' children and peels the nodes that reach zero. */
function hasCycle(nodes: NodeMap): boolean {
  const count = new Map<string, number>();
  const all = Object.values(nodes);
  for (const n of all) count.set(n.id, count.get(n.id) ?? 0);
  for (const n of all) for (const c of gateChildren(n)) count.set(c, (count.get(c) ?? 0) + 1);
  const ready = all.filter((n) => count.get(n.id) === 0).map((n) => n.id);
  let taken = 0;
  while (ready.length > 0) {
    const id = ready.pop() as string;
    taken++;
    for (const c of gateChildren(nodes[id])) {
      const left = (count.get(c) as number) - 1;
      count.set(c, left);
      if (left === 0) ready.push(c);
    }
  }
  return taken < all.length;
}

/** Entries whose value holds finite numbers under every listed key, copied with those keys only. */
function readPoints<T>(value: Json, keys: readonly string[]): Record<string, T> {
  const out = Object.create(null) as Record<string, T>;
  for (const key of Object.keys(value)) {
    if (FORBIDDEN_KEYS.has(key)) continue;
    const entry = value[key];
    if (!isRecord(entry) || !keys.every((k) => isFiniteNumber(own(entry, k)))) continue;
    const point: Json = {};
    for (const k of keys) point[k] = entry[k];
    out[key] = point as T;
  }
  return out;
}

function readMeta(value: unknown): ProjectMeta {
  if (!isRecord(value)) return { name: UNTITLED, createdAt: "", updatedAt: "" };
  const meta = { ...value };
  if (typeof own(value, "name") !== "string") meta.name = UNTITLED;
  return meta as unknown as ProjectMeta;
}

function readReport(value: unknown): ReportInfo | undefined {
  if (!isRecord(value)) return undefined;
  const report: ReportInfo = {};
  for (const k of REPORT_FIELDS) {
    const v = own(value, k);
    if (typeof v === "string") report[k] = v;
  }
  return Object.keys(report).length > 0 ? report : undefined;
}

/** A checked project from a parsed document file; raises the first failed check's message. */
export function parseProject(value: unknown): Project {
  if (!isObject(value)) fail(MSG_NOT_TOV);
  if (own(value, "schemaVersion") !== 1) fail(MSG_VERSION);
  const tree = own(value, "tree");
  if (!isObject(tree)) fail(MSG_NO_TREE);
  const topEventId = own(tree, "topEventId");
  if (typeof topEventId !== "string") fail(MSG_TOP_ID);
  const rawNodes = own(tree, "nodes");
  if (!isObject(rawNodes)) fail(MSG_NODES);
  const keys = Object.keys(rawNodes);
  if (keys.length > MAX_NODES) fail(MSG_TOO_MANY);

  const nodes = emptyNodeMap();
  for (const key of keys) nodes[key] = readNode(key, rawNodes[key]);
  if (topEventId !== "" && !Object.hasOwn(nodes, topEventId)) fail(MSG_TOP_MISSING);
  for (const n of Object.values(nodes)) {
    for (const c of gateChildren(n)) if (!Object.hasOwn(nodes, c)) fail(missingChildText(n.id, c));
  }
  if (hasCycle(nodes)) fail(MSG_CYCLE);

  const rawLayout = own(value, "layout");
  const rawBreaks = own(value, "breaks");
  const rawRoots = own(value, "floatingRoots");
  const layout = isRecord(rawLayout) ? readPoints<Point>(rawLayout, ["x", "y"]) : (Object.create(null) as Record<string, Point>);
  const project: Project = { schemaVersion: 1, meta: readMeta(own(value, "meta")), tree: { topEventId, nodes }, layout };
  if (isRecord(rawBreaks)) project.breaks = readPoints(rawBreaks, ["x", "y", "n"]);
  if (isRecord(rawRoots)) project.floatingRoots = readPoints(rawRoots, ["x", "y"]);

  const taskTime = own(value, "taskTime");
  if (isFiniteNumber(taskTime)) project.taskTime = taskTime;
  const report = readReport(own(value, "report"));
  if (report) project.report = report;
  const layoutMode = own(value, "layoutMode");
  if (typeof layoutMode === "string" && LAYOUT_MODES.has(layoutMode)) project.layoutMode = layoutMode as Project["layoutMode"];
  if (Object.hasOwn(value, "nodeSize")) {
    const nodeSize = value.nodeSize;
    if (nodeSize === null) (project as { nodeSize?: unknown }).nodeSize = null;
    else if (typeof nodeSize === "string" && NODE_SIZES.has(nodeSize)) project.nodeSize = nodeSize as Project["nodeSize"];
    else if (nodeSize !== undefined) fail(MSG_NODE_SIZE);
  }
  const mcTrials = own(value, "mcTrials");
  if (isFiniteNumber(mcTrials) && mcTrials >= 1 && Math.floor(mcTrials) <= MAX_MC_TRIALS) {
    project.mcTrials = Math.floor(mcTrials);
  }
  const solveMethod = own(value, "solveMethod");
  if (typeof solveMethod === "string" && SOLVE_METHODS.has(solveMethod)) {
    project.solveMethod = solveMethod as Project["solveMethod"];
  }
  return project;
}

/** `parseProject` of a document text; a text that is not JSON raises the JSON reader's message. */
export function parseProjectText(text: string): Project {
  return parseProject(JSON.parse(text));
}

/** The file's text: the project's keys in their order, then the pictures when there are any. */
export function serializeProject(project: Project, thumbnails?: DocumentThumbnails | null): string {
  const out: Record<string, unknown> = { ...project };
  if (thumbnails) {
    out.thumbnailSvg = thumbnails.svg;
    if (thumbnails.png) out.thumbnail = thumbnails.png;
  }
  return JSON.stringify(out, null, 2);
}

/** The text of a failure: a native command's error text, an error's message, or the value as text. */
export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(errorMessage(error));
}

/** The file name without a ".tov" or ".tovra" ending (any case); the name itself when nothing is left. */
export function documentNameFromPath(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const segment = path.slice(cut + 1);
  const name = segment.replace(/\.(tov|tovra)$/i, "");
  return name === "" ? segment : name;
}

/** Reads and checks a document; raises the command's error text or the reader's message. */
export async function readProjectFile(path: string): Promise<Project> {
  let text: string;
  try {
    text = await invoke<string>("read_file", { path });
  } catch (e) {
    throw asError(e);
  }
  return parseProjectText(text);
}

/** The open dialog (one document file); null when cancelled. */
export async function chooseOpenPath(): Promise<string | null> {
  const answer = await storeServices().openDialog({ filters: [FILE_FILTER], multiple: false });
  if (Array.isArray(answer)) return typeof answer[0] === "string" ? answer[0] : null;
  return typeof answer === "string" ? answer : null;
}

/** The save dialog, offering the document's name; null when cancelled. */
export async function chooseSavePath(project: Project): Promise<string | null> {
  const name = typeof project.meta?.name === "string" && project.meta.name !== "" ? project.meta.name : UNTITLED;
  const answer = await storeServices().saveDialog({ filters: [FILE_FILTER], defaultPath: name + ".tov" });
  return typeof answer === "string" ? answer : null;
}

/** The open dialog and the chosen document; null when cancelled. */
export async function openProjectFile(): Promise<{ project: Project; path: string } | null> {
  const path = await chooseOpenPath();
  if (path === null) return null;
  return { project: await readProjectFile(path), path };
}

/** The project as it is written to the path: its `meta.name` follows the file name. */
export function projectNamedFor(project: Project, path: string): Project {
  const name = documentNameFromPath(path);
  return project.meta.name === name ? project : { ...project, meta: { ...project.meta, name } };
}

/**
 * Writes the project with its pictures to the path and answers the project as written. A picture
 * that cannot be made never stops the save; a write failure raises the command's error text, and
 * a project that would not read back raises the reader's message before anything is written.
 */
export async function writeProjectFile(project: Project, path: string): Promise<Project> {
  const named = projectNamedFor(project, path);
  let thumbnails: DocumentThumbnails | null = null;
  try {
    thumbnails = await storeServices().makeThumbnails(named);
  } catch {
    thumbnails = null;
  }
  const contents = serializeProject(named, thumbnails);
  // Never write a file that this program would refuse to open again: the reader's message fails
  // the save while the document is still in memory.
  parseProjectText(contents);
  try {
    await invoke<null>("write_file", { path, contents });
  } catch (e) {
    throw asError(e);
  }
  return named;
}

/** Saves to the path, or to a path chosen in the save dialog; the written path, or null when cancelled. */
export async function saveProjectFile(project: Project, path?: string | null): Promise<string | null> {
  const target = path ?? (await chooseSavePath(project));
  if (target === null) return null;
  await writeProjectFile(project, target);
  return target;
}
