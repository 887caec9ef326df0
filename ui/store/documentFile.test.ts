import { afterEach, describe, expect, it } from "vitest";
import { projectFromTemplate, templateList, type Project } from "../document";
import { setNativeBridge, type NativeBridge } from "../native";
import {
  documentNameFromPath,
  parseProject,
  parseProjectText,
  readProjectFile,
  saveProjectFile,
  serializeProject,
} from "./documentFile";
import { setStoreServices } from "./services";

/** A small valid file: top T (or) over X1 and M1 (and) over X2. */
function goodFile(): Record<string, any> {
  return {
    schemaVersion: 1,
    meta: { name: "样例", createdAt: "2026-01-02T03:04:05.678Z", updatedAt: "2026-01-02T03:04:05.678Z" },
    tree: {
      topEventId: "T",
      nodes: {
        T: { id: "T", kind: "top", label: "顶", gate: { type: "or" }, children: ["X1", "M1"] },
        X1: { id: "X1", kind: "basic", label: "a", prob: 0.1 },
        M1: { id: "M1", kind: "intermediate", label: "m", gate: { type: "and" }, children: ["X2"] },
        X2: { id: "X2", kind: "basic", label: "b" },
      },
    },
    layout: {},
  };
}

function withChange(change: (f: Record<string, any>) => void): Record<string, any> {
  const f = goodFile();
  change(f);
  return f;
}

function nodesFile(count: number): Record<string, any> {
  const nodes: Record<string, unknown> = { T: { id: "T", kind: "top", label: "", gate: { type: "or" }, children: [] } };
  for (let i = 1; i < count; i++) nodes["X" + i] = { id: "X" + i, kind: "basic", label: "" };
  return { schemaVersion: 1, tree: { topEventId: "T", nodes }, layout: {} };
}

describe("parseProject refuses bad files with the first failed check's message", () => {
  const cases: [string, unknown, string][] = [
    ["not an object", 42, "不是有效的 .tov 文件"],
    ["null", null, "不是有效的 .tov 文件"],
    ["text", "x", "不是有效的 .tov 文件"],
    ["no version", withChange((f) => delete f.schemaVersion), "不支持的文件版本"],
    ["version 2", withChange((f) => (f.schemaVersion = 2)), "不支持的文件版本"],
    ["version as text", withChange((f) => (f.schemaVersion = "1")), "不支持的文件版本"],
    ["an array passes the object test", [], "不支持的文件版本"],
    ["no tree", withChange((f) => delete f.tree), "缺少 tree"],
    ["tree a text", withChange((f) => (f.tree = "t")), "缺少 tree"],
    ["topEventId missing", withChange((f) => delete f.tree.topEventId), "topEventId 非法"],
    ["topEventId a number", withChange((f) => (f.tree.topEventId = 1)), "topEventId 非法"],
    ["nodes missing", withChange((f) => delete f.tree.nodes), "nodes 非法"],
    ["nodes null", withChange((f) => (f.tree.nodes = null)), "nodes 非法"],
    ["an inherited nodes does not count", { schemaVersion: 1, tree: Object.assign(Object.create({ nodes: {} }), { topEventId: "" }) }, "nodes 非法"],
    ["key __proto__", withChange((f) => Object.defineProperty(f.tree.nodes, "__proto__", { value: { id: "__proto__" }, enumerable: true })), "非法节点 id：__proto__"],
    ["key constructor", withChange((f) => (f.tree.nodes.constructor = { id: "constructor", kind: "basic", label: "" })), "非法节点 id：constructor"],
    ["key prototype", withChange((f) => (f.tree.nodes.prototype = {})), "非法节点 id：prototype"],
    ["id with a slash", withChange((f) => (f.tree.nodes["A/B"] = { id: "A/B", kind: "basic", label: "" })), "非法节点 id：A/B"],
    ["id with a blank", withChange((f) => (f.tree.nodes["A B"] = { id: "A B", kind: "basic", label: "" })), "非法节点 id：A B"],
    ["id with a tab", withChange((f) => (f.tree.nodes["A\tB"] = { id: "A\tB", kind: "basic", label: "" })), "非法节点 id：A\tB"],
    ["id with ::", withChange((f) => (f.tree.nodes["A::out"] = { id: "A::out", kind: "basic", label: "" })), "非法节点 id：A::out"],
    ["node a text", withChange((f) => (f.tree.nodes.X2 = "x")), "节点 X2 形状非法"],
    ["node null", withChange((f) => (f.tree.nodes.X2 = null)), "节点 X2 形状非法"],
    ["id differs from key", withChange((f) => (f.tree.nodes.X2.id = "X3")), "节点 X2 的 id 字段不一致"],
    ["id missing", withChange((f) => delete f.tree.nodes.X2.id), "节点 X2 的 id 字段不一致"],
    ["unknown kind", withChange((f) => (f.tree.nodes.X2.kind = "leaf")), "节点 X2 种类非法"],
    ["kind missing", withChange((f) => delete f.tree.nodes.X2.kind), "节点 X2 种类非法"],
    ["label missing", withChange((f) => delete f.tree.nodes.X2.label), "节点 X2 缺少名称"],
    ["label a number", withChange((f) => (f.tree.nodes.X2.label = 5)), "节点 X2 缺少名称"],
    ["gate missing", withChange((f) => delete f.tree.nodes.M1.gate), "门 M1 缺少 gate"],
    ["gate type a number", withChange((f) => (f.tree.nodes.M1.gate = { type: 3 })), "门 M1 缺少 gate"],
    ["gate type unknown", withChange((f) => (f.tree.nodes.M1.gate = { type: "xor" })), "门 M1 缺少 gate"],
    ["gate type inherited name", withChange((f) => (f.tree.nodes.M1.gate = { type: "toString" })), "门 M1 缺少 gate"],
    ["vote k zero", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: 0 })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k fractional", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: 1.5 })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k 2.5", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: 2.5 })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k 1e20, beyond what the engine reads", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: 1e20 })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k 2^32", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: 4294967296 })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k text", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: "2" })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["vote k null", withChange((f) => (f.tree.nodes.M1.gate = { type: "vote", k: null })), "门 M1 的 k 非法（须为 1~4294967295 的整数）"],
    ["top gate missing", withChange((f) => delete f.tree.nodes.T.gate), "门 T 缺少 gate"],
    ["children missing", withChange((f) => delete f.tree.nodes.M1.children), "门 M1 的 children 非法"],
    ["children with a number", withChange((f) => (f.tree.nodes.M1.children = ["X2", 3])), "门 M1 的 children 非法"],
    ["house without state", withChange((f) => (f.tree.nodes.X2 = { id: "X2", kind: "house", label: "" })), "屋形事件 X2 缺少开关状态"],
    ["house state text", withChange((f) => (f.tree.nodes.X2 = { id: "X2", kind: "house", label: "", state: "on" })), "屋形事件 X2 缺少开关状态"],
    ["prob 1.5", withChange((f) => (f.tree.nodes.X2.prob = 1.5)), "事件 X2 概率非法（须为 0~1 的有限数）"],
    ["prob negative", withChange((f) => (f.tree.nodes.X2.prob = -0.1)), "事件 X2 概率非法（须为 0~1 的有限数）"],
    ["prob text", withChange((f) => (f.tree.nodes.X2.prob = "0.1")), "事件 X2 概率非法（须为 0~1 的有限数）"],
    ["conditional prob 2", withChange((f) => (f.tree.nodes.X2 = { id: "X2", kind: "conditional", label: "", prob: 2 })), "事件 X2 概率非法（须为 0~1 的有限数）"],
    ["width zero", withChange((f) => (f.tree.nodes.M1.width = 0)), "节点 M1 width 非法"],
    ["width text", withChange((f) => (f.tree.nodes.M1.width = "wide")), "节点 M1 width 非法"],
    ["radius negative", withChange((f) => (f.tree.nodes.X2.radius = -3)), "节点 X2 radius 非法"],
    ["top names no node", withChange((f) => (f.tree.topEventId = "Q")), "topEventId 指向不存在的节点"],
    ["missing child", withChange((f) => f.tree.nodes.M1.children.push("X9")), "节点 M1 的子节点 X9 不存在"],
    ["two gates each other's child", withChange((f) => f.tree.nodes.M1.children.push("T")), "树中存在环（子节点引用形成回路）"],
    ["a gate its own child", withChange((f) => f.tree.nodes.M1.children.push("M1")), "树中存在环（子节点引用形成回路）"],
    ["node size unknown", withChange((f) => (f.nodeSize = "huge")), "nodeSize 非法"],
    ["node size a number", withChange((f) => (f.nodeSize = 3)), "nodeSize 非法"],
    ["20001 nodes", nodesFile(20001), "文件过大（节点过多）"],
  ];

  it.each(cases)("%s", (_name, value, message) => {
    expect(() => parseProject(value)).toThrow(new Error(message));
  });

  it("checks the node count before any node", () => {
    const f = nodesFile(20001);
    f.tree.nodes.X5 = "broken";
    expect(() => parseProject(f)).toThrow("文件过大（节点过多）");
  });

  it("checks each node whole before the next, and nodes before links and cycles", () => {
    const f = withChange((f) => {
      f.tree.nodes.T.children.push("nowhere");
      f.tree.nodes.X1.prob = 7;
      f.tree.nodes.X2.kind = "odd";
      f.nodeSize = "huge";
    });
    expect(() => parseProject(f)).toThrow("事件 X1 概率非法（须为 0~1 的有限数）");
  });

  it("a text that is not JSON raises the JSON reader's message", () => {
    let jsonMessage = "";
    try {
      JSON.parse("{oops");
    } catch (e) {
      jsonMessage = (e as Error).message;
    }
    expect(() => parseProjectText("{oops")).toThrow(jsonMessage);
  });
});

describe("parseProject normalises what it reads", () => {
  it("reads 20000 nodes", () => {
    expect(Object.keys(parseProject(nodesFile(20000)).tree.nodes)).toHaveLength(20000);
  });

  it("a null prob keeps no probability; unknown probMode and non-numeric rate disappear", () => {
    const p = parseProject(
      withChange((f) => {
        f.tree.nodes.X1 = { id: "X1", kind: "basic", label: "a", prob: null, probMode: "weird", rate: "1e-3", extra: [1] };
        f.tree.nodes.X2 = { id: "X2", kind: "undeveloped", label: "b", probMode: "rate", rate: 0.002, dormancy: 0.5, probSource: "手册" };
      }),
    );
    expect(p.tree.nodes.X1).toEqual({ id: "X1", kind: "basic", label: "a", extra: [1] });
    expect(Object.hasOwn(p.tree.nodes.X1, "prob")).toBe(false);
    expect(p.tree.nodes.X2).toEqual({ id: "X2", kind: "undeveloped", label: "b", probMode: "rate", rate: 0.002, dormancy: 0.5, probSource: "手册" });
  });

  it.each([
    ["a text", "abc"],
    ["an object", { alpha: 0.5 }],
    ["a list", [0.5]],
    ["null", null],
    ["a boolean", true],
  ])("a dormancy that is %s disappears", (_name, dormancy) => {
    const p = parseProject(
      withChange((f) => {
        f.tree.nodes.X1.dormancy = dormancy;
        f.tree.nodes.X2 = { id: "X2", kind: "conditional", label: "b", probMode: "rate", rate: 0.01, dormancy };
      }),
    );
    expect(p.tree.nodes.X1).toEqual({ id: "X1", kind: "basic", label: "a", prob: 0.1 });
    expect(p.tree.nodes.X2).toEqual({ id: "X2", kind: "conditional", label: "b", probMode: "rate", rate: 0.01 });
  });

  it("keeps a numeric dormancy and the largest vote k the engine reads", () => {
    const p = parseProject(
      withChange((f) => {
        f.tree.nodes.X1.dormancy = 0;
        f.tree.nodes.M1.gate = { type: "vote", k: 4294967295 };
      }),
    );
    expect(p.tree.nodes.X1.dormancy).toBe(0);
    expect(p.tree.nodes.M1.gate).toEqual({ type: "vote", k: 4294967295 });
  });

  it("keeps prob 0 and a house state false as values", () => {
    const p = parseProject(
      withChange((f) => {
        f.tree.nodes.X1.prob = 0;
        f.tree.nodes.X2 = { id: "X2", kind: "house", label: "h", state: false };
      }),
    );
    expect(p.tree.nodes.X1.prob).toBe(0);
    expect(p.tree.nodes.X2.state).toBe(false);
  });

  it("keeps unknown node keys, conditions, triggers and a vote gate's k", () => {
    const p = parseProject(
      withChange((f) => {
        f.tree.nodes.M1.gate = { type: "vote", k: 2, note: "x" };
        f.tree.nodes.M1.condition = "X2";
        f.tree.nodes.M1.custom = { a: 1 };
      }),
    );
    expect(p.tree.nodes.M1).toMatchObject({ gate: { type: "vote", k: 2, note: "x" }, condition: "X2", custom: { a: 1 } });
  });

  it("keeps the node order of the file", () => {
    expect(Object.keys(parseProject(goodFile()).tree.nodes)).toEqual(["T", "X1", "M1", "X2"]);
  });

  it("accepts an empty top with nodes", () => {
    const p = parseProject(withChange((f) => (f.tree.topEventId = "")));
    expect(p.tree.topEventId).toBe("");
  });

  it("keeps well-formed layout, breaks and floating roots and skips the rest", () => {
    const p = parseProject(
      withChange((f) => {
        f.layout = { T: { x: 1, y: 2, z: 3 }, "T/X1": { x: "1", y: 2 }, bad: null, prototype: { x: 0, y: 0 } };
        f.breaks = { M1: { x: 10, y: 20, n: 1 }, X1: { x: 1, y: 2 } };
        f.floatingRoots = { F1: { x: 5, y: 6 }, F2: { x: Infinity, y: 0 } };
      }),
    );
    expect(p.layout).toEqual({ T: { x: 1, y: 2 } });
    expect(p.breaks).toEqual({ M1: { x: 10, y: 20, n: 1 } });
    expect(p.floatingRoots).toEqual({ F1: { x: 5, y: 6 } });
  });

  it("gives an empty layout for anything but an object and leaves breaks and roots unset", () => {
    const p = parseProject(
      withChange((f) => {
        f.layout = [1, 2];
        f.breaks = "x";
        f.floatingRoots = 3;
      }),
    );
    expect(p.layout).toEqual({});
    expect("breaks" in p).toBe(false);
    expect("floatingRoots" in p).toBe(false);
  });

  it.each([
    ["a missing meta", undefined, { name: "未命名", createdAt: "", updatedAt: "" }],
    ["a text meta", "m", { name: "未命名", createdAt: "", updatedAt: "" }],
    ["a meta without name", { createdAt: "a", updatedAt: "b" }, { createdAt: "a", updatedAt: "b", name: "未命名" }],
    ["a numeric name", { name: 7, createdAt: "a", updatedAt: "b", extra: 1 }, { name: "未命名", createdAt: "a", updatedAt: "b", extra: 1 }],
    ["a good meta", { name: "厂", createdAt: "a", updatedAt: "b" }, { name: "厂", createdAt: "a", updatedAt: "b" }],
  ])("reads %s", (_name, meta, expected) => {
    const p = parseProject(withChange((f) => (meta === undefined ? delete f.meta : (f.meta = meta))));
    expect(p.meta).toEqual(expected);
  });

  it.each([
    ["taskTime 8760", { taskTime: 8760 }, { taskTime: 8760 }],
    ["taskTime text", { taskTime: "8760" }, {}],
    ["report with texts", { report: { subject: "s", author: 3, date: "d", other: "o" } }, { report: { subject: "s", date: "d" } }],
    ["report without texts", { report: { subject: 1 } }, {}],
    ["layoutMode free", { layoutMode: "free" }, { layoutMode: "free" }],
    ["layoutMode unknown", { layoutMode: "radial" }, {}],
    ["nodeSize wide", { nodeSize: "wide" }, { nodeSize: "wide" }],
    ["nodeSize null", { nodeSize: null }, { nodeSize: null }],
    ["mcTrials 1500.7", { mcTrials: 1500.7 }, { mcTrials: 1500 }],
    ["mcTrials 0.5", { mcTrials: 0.5 }, {}],
    ["mcTrials 4294967295", { mcTrials: 4294967295 }, { mcTrials: 4294967295 }],
    ["mcTrials above 32 bits", { mcTrials: 4294967296 }, {}],
    ["solveMethod exact", { solveMethod: "exact" }, { solveMethod: "exact" }],
    ["solveMethod unknown", { solveMethod: "fast" }, {}],
  ])("settings: %s", (_name, extra, expected) => {
    const p = parseProject({ ...goodFile(), ...extra });
    const settings = Object.fromEntries(
      ["taskTime", "report", "layoutMode", "nodeSize", "mcTrials", "solveMethod"].filter((k) => k in p).map((k) => [k, (p as any)[k]]),
    );
    expect(settings).toEqual(expected);
  });

  it("drops top-level keys it does not know, the pictures among them, and orders the rest", () => {
    const p = parseProject({
      solveMethod: "auto",
      thumbnailSvg: "PHN2Zz4=",
      thumbnail: "iVBOR",
      other: 1,
      mcTrials: 10,
      ...goodFile(),
      taskTime: 5,
      report: { author: "a" },
    });
    expect(Object.keys(p)).toEqual(["schemaVersion", "meta", "tree", "layout", "taskTime", "report", "mcTrials", "solveMethod"]);
  });

  it("never reads members from the object prototype", () => {
    const p = parseProject(JSON.parse('{"schemaVersion":1,"tree":{"topEventId":"","nodes":{}},"layout":{}}'));
    expect(p.meta.name).toBe("未命名");
    expect(Object.keys(p.tree.nodes)).toEqual([]);
  });
});

describe("serializeProject", () => {
  it("writes two-space JSON without a trailing newline, characters as they are, unset keys absent", () => {
    const p: Project = { ...projectFromTemplate("fire", "2026-01-02T03:04:05.678Z"), taskTime: undefined };
    const text = serializeProject(p, null);
    expect(text.startsWith('{\n  "schemaVersion": 1,\n  "meta": {\n    "name": "火灾爆炸"')).toBe(true);
    expect(text.endsWith("}")).toBe(true);
    expect(text).not.toContain("taskTime");
    expect(text).not.toContain("thumbnail");
  });

  it("appends the pictures after the project's keys; the PNG only when there is one", () => {
    const p = { ...projectFromTemplate("shock"), mcTrials: 100 };
    const both = JSON.parse(serializeProject(p, { svg: "U1ZH", png: "UE5H" }));
    expect(Object.keys(both)).toEqual(["schemaVersion", "meta", "tree", "layout", "mcTrials", "thumbnailSvg", "thumbnail"]);
    expect(both.thumbnailSvg).toBe("U1ZH");
    const svgOnly = JSON.parse(serializeProject(p, { svg: "U1ZH", png: null }));
    expect(Object.keys(svgOnly)).toEqual(["schemaVersion", "meta", "tree", "layout", "mcTrials", "thumbnailSvg"]);
  });

  it("writes numbers in their shortest form", () => {
    const p = { ...projectFromTemplate("fire"), taskTime: 1e-7 };
    expect(serializeProject(p)).toContain('"taskTime": 1e-7');
  });
});

describe("documentNameFromPath", () => {
  it.each([
    ["/home/u/Plant.TOVRA", "Plant"],
    ["/home/u/plant.tov", "plant"],
    ["/home/u/.tov", ".tov"],
    ["C:\\Users\\u\\Docs\\Tank.tov", "Tank"],
    ["noext", "noext"],
    ["/a/b.tov.tovra", "b.tov"],
    ["/a/b.json", "b.json"],
  ])("%s → %s", (path, name) => {
    expect(documentNameFromPath(path)).toBe(name);
  });
});

/** A bridge that keeps written files in memory. */
function memoryBridge(files: Map<string, string>, failWrite?: string): NativeBridge {
  return {
    invoke: async <T,>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
      const path = String(args?.path);
      if (path.split(/[\\/]/).includes("..")) throw "非法路径（含 ..）";
      if (cmd === "read_file") {
        if (!files.has(path)) throw "No such file or directory (os error 2)";
        return files.get(path) as T;
      }
      if (cmd === "write_file") {
        if (failWrite) throw failWrite;
        files.set(path, String(args?.contents));
        return null as T;
      }
      throw new Error("unexpected command " + cmd);
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  };
}

describe("saving and reading back", () => {
  afterEach(() => {
    setNativeBridge(null);
    setStoreServices(null);
  });

  it.each(templateList().map((t) => [t.id]))("template %s reads back as written, named after its file", async (id) => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    const p = { ...projectFromTemplate(id), taskTime: 8760, mcTrials: 20000, solveMethod: "exact" as const, layoutMode: "free" as const, layout: { T: { x: 3, y: 4 } } };
    const path = await saveProjectFile(p, "/data/现场 A.tovra");
    expect(path).toBe("/data/现场 A.tovra");
    const text = files.get("/data/现场 A.tovra") as string;
    const back = await readProjectFile("/data/现场 A.tovra");
    expect(back).toEqual({ ...p, meta: { ...p.meta, name: "现场 A" } });
    expect(typeof JSON.parse(text).thumbnailSvg).toBe("string");
    // A file read back and written again is a fixed point of reading and writing.
    const again = serializeProject(back);
    expect(serializeProject(parseProjectText(again))).toBe(again);
  });

  it("a project read from a file reads back unchanged after a save, null node size and odd keys included", async () => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    const source = withChange((f) => {
      f.nodeSize = null;
      f.breaks = { M1: { x: 1, y: 2, n: 1 } };
      f.floatingRoots = {};
      f.report = { subject: "s" };
      f.tree.nodes.X2.custom = { deep: [1, 2] };
      f.tree.nodes.X1.radius = 30;
    });
    const first = parseProject(source);
    await saveProjectFile(first, "/d/样例.tov");
    const back = await readProjectFile("/d/样例.tov");
    expect(back).toEqual(first);
    expect(back.nodeSize).toBeNull();
  });

  it("embeds the picture as base64 of the SVG's UTF-8 bytes", async () => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    await saveProjectFile(projectFromTemplate("poison"), "/d/p.tov");
    const raw = JSON.parse(files.get("/d/p.tov") as string);
    const svg = new TextDecoder().decode(Uint8Array.from(atob(raw.thumbnailSvg), (c) => c.charCodeAt(0)));
    expect(svg.startsWith("<svg")).toBe(true);
    expect(svg).toContain("中毒窒息事故");
  });

  it("a picture that fails leaves both picture keys out but still saves", async () => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    setStoreServices({ makeThumbnails: () => Promise.reject(new Error("no canvas")) });
    await saveProjectFile(projectFromTemplate("fire"), "/d/f.tov");
    const raw = JSON.parse(files.get("/d/f.tov") as string);
    expect("thumbnailSvg" in raw || "thumbnail" in raw).toBe(false);
  });

  it("the save dialog offers the name with .tov, 未命名 for an empty name; a cancel writes nothing", async () => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    const offered: string[] = [];
    setStoreServices({
      saveDialog: async (o) => {
        offered.push(o.defaultPath);
        expect(o.filters).toEqual([{ name: "Tovra 事故树", extensions: ["tov", "tovra"] }]);
        return null;
      },
    });
    const p = projectFromTemplate("fire");
    expect(await saveProjectFile(p)).toBeNull();
    expect(await saveProjectFile({ ...p, meta: { ...p.meta, name: "" } })).toBeNull();
    expect(offered).toEqual(["火灾爆炸.tov", "未命名.tov"]);
    expect(files.size).toBe(0);
  });

  it.each([
    ["a probability above 1", (p: Project) => ({ ...p, tree: { ...p.tree, nodes: { ...p.tree.nodes, X1: { ...p.tree.nodes.X1, prob: 1.5 } } } }), "事件 X1 概率非法（须为 0~1 的有限数）"],
    ["an id with a blank", (p: Project) => ({ ...p, tree: { ...p.tree, nodes: { ...p.tree.nodes, "X 9": { id: "X 9", kind: "basic" as const, label: "" } } } }), "非法节点 id：X 9"],
  ])("a project that would not read back (%s) is not written: the save raises the reader's message", async (_name, spoil, message) => {
    const files = new Map<string, string>();
    setNativeBridge(memoryBridge(files));
    await expect(saveProjectFile(spoil(projectFromTemplate("fire")), "/d/x.tov")).rejects.toThrow(message);
    expect(files.size).toBe(0);
  });

  it("a write failure raises the command's error text", async () => {
    setNativeBridge(memoryBridge(new Map(), "Permission denied (os error 13)"));
    await expect(saveProjectFile(projectFromTemplate("fire"), "/ro/a.tov")).rejects.toThrow("Permission denied (os error 13)");
  });

  it("a read failure raises the command's error text; a bad file the reader's message", async () => {
    const files = new Map([["/d/bad.tov", '{"schemaVersion": 2}']]);
    setNativeBridge(memoryBridge(files));
    await expect(readProjectFile("/d/../x.tov")).rejects.toThrow("非法路径（含 ..）");
    await expect(readProjectFile("/d/none.tov")).rejects.toThrow("No such file or directory (os error 2)");
    await expect(readProjectFile("/d/bad.tov")).rejects.toThrow("不支持的文件版本");
  });
});
