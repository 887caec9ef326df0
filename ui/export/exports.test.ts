// @vitest-environment jsdom
// File names, base64, the curve picture, and the exports through a bridge double: what is asked,
// what is written where, and that failures of the native writers reach the caller.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import ExcelJS from "exceljs";
import JSZip from "jszip";
import { arrayBufferToBase64, exportGalileo, exportTreePictures, exportWorkbook, reportCurveSvg, sanitizeFileName } from "./exports";
import { buildWorkbook } from "./workbook";
import { renderReportBlob, pictureSize } from "./reportDocx";
import { buildReportModel } from "./reportModel";
import { setNativeBridge, type NativeBridge } from "../native";
import { setStoreServices } from "../store";
import type { AnalyzeResult } from "../analysis";
import { gate, leaf, projectOf } from "../picture/testFixtures";

const written = new Map<string, string>();
const asked: { kind: string; options: unknown }[] = [];
let answer: string | null = null;
let writeFailure: string | null = null;

const bridge: NativeBridge = {
  invoke: async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd !== "write_file" && cmd !== "write_file_base64") throw new Error("unexpected " + cmd);
    if (writeFailure) throw writeFailure;
    written.set(String(args.path), cmd === "write_file" ? String(args.contents) : "b64:" + String(args.b64));
    return null as T;
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

beforeEach(() => {
  written.clear();
  asked.length = 0;
  answer = "/out/file";
  writeFailure = null;
  setNativeBridge(bridge);
  setStoreServices({
    saveDialog: async (options) => (asked.push({ kind: "save", options }), answer),
    openDialog: async (options) => (asked.push({ kind: "open", options }), answer),
    nameInCircle: () => false,
  });
});
afterEach(() => {
  setNativeBridge(null);
  setStoreServices(null);
});

describe("sanitizeFileName", () => {
  it.each([
    ["../a:b?", "ab"],
    [" . . ", "未命名"],
    ["...", "未命名"],
    ["", "未命名"],
    [null, "未命名"],
    ['报告<1>|"x"*', "报告1x"],
    ["a\u0001b\tc", "abc"],
    ["v1.2..3", "v1.23"],
    ["x".repeat(120), "x".repeat(100)],
    ["x".repeat(99) + "😀z", "x".repeat(99)],
    ["x".repeat(98) + "😀z", "x".repeat(98) + "😀"],
  ])("%j → %j", (name, out) => expect(sanitizeFileName(name)).toBe(out));

  it("uses the fallback when nothing is left", () => expect(sanitizeFileName("//", "fb")).toBe("fb"));
});

describe("arrayBufferToBase64", () => {
  it.each([
    [[], ""],
    [[0xff], "/w=="],
    [[1, 2, 3, 4], "AQIDBA=="],
  ])("%j → %s", (bytes, b64) => expect(arrayBufferToBase64(new Uint8Array(bytes).buffer)).toBe(b64));

  it("crosses the chunk size without loss", () => {
    const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) & 255);
    expect(Buffer.from(arrayBufferToBase64(bytes), "base64").equals(Buffer.from(bytes))).toBe(true);
  });
});

describe("reportCurveSvg", () => {
  const pts = [
    { t: 0, unreliability: 0, density: null },
    { t: 50, unreliability: 0.2, density: null },
    { t: 100, unreliability: 0.4, density: null },
  ];
  it("draws nothing without points", () => expect(reportCurveSvg([], 10)).toBeNull());
  it("draws the path and the axes", () => {
    const c = reportCurveSvg(pts, null)!;
    expect([c.width, c.height]).toEqual([520, 300]);
    expect(c.svg).toContain('d="M58.0 256.0 L280.0 160.8 L502.0 65.6"');
    expect(c.svg).not.toContain("MTTF");
    expect(c.svg).toContain(">0.50</text>");
  });
  it.each([
    [60, 'x="328.4" y="30" font-size="9" fill="#C2338B" text-anchor="start"'],
    [95, 'x="475.8" y="30" font-size="9" fill="#C2338B" text-anchor="end"'],
  ])("marks an MTTF of %s on the proper side", (mttf, label) => expect(reportCurveSvg(pts, mttf)!.svg).toContain(label));
  it("widens the time axis to 1.05 × an MTTF beyond the curve", () => {
    expect(reportCurveSvg(pts, 200)!.svg).toContain(">210</text>");
  });
});

const project = projectOf([
  gate("T", "or", ["X1", "M1", "H1"]),
  gate("M1", "and", ["X2", "X3"]),
  leaf("X1", "basic", { prob: 0.01, label: "泵失效", probSource: "手册" }),
  leaf("X2", "basic", { probMode: "rate", rate: 1e-4, prob: 0.5 }),
  leaf("X3", "basic", { prob: 0.02 }),
  leaf("H1", "house", { state: false }),
]);
const result: AnalyzeResult = {
  min_cut_sets: [["X1"], ["X3", "X2"]],
  min_path_sets: [["X1", "X2"], ["X1", "X3"]],
  structural_importance: [
    { event: "X1", value: 1 },
    { event: "X2", value: 0.5 },
  ],
  quantitative: {
    top_probability: 0.0102,
    top_probability_std_error: null,
    cut_set_probability: [0.01, 0.0002],
    birnbaum: [{ event: "X1", value: 0.99 }],
    fussell_vesely: [{ event: "X1", value: 0.98 }],
    raw: [],
    rrw: [],
    mttf: { kind: "not_applicable" },
  },
  missing_prob_events: [],
  node_probabilities: [{ node_id: "X2", prob: 0.00995 }],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};

async function sheetsOf(bytes: Uint8Array): Promise<Record<string, unknown[][]>> {
  const book = new ExcelJS.Workbook();
  await book.xlsx.load(bytes as unknown as ArrayBuffer);
  const out: Record<string, unknown[][]> = {};
  book.eachSheet((ws) => {
    const rows: unknown[][] = [];
    ws.eachRow((row) => rows.push((row.values as unknown[]).slice(1)));
    out[ws.name] = rows;
  });
  return out;
}

describe("the workbook", () => {
  it("reads back as four sheets with numbers as numbers", async () => {
    const sheets = await sheetsOf(await buildWorkbook(project, result));
    expect(Object.keys(sheets)).toEqual(["最小割集", "最小径集", "重要度", "事件对照"]);
    expect(sheets["最小割集"]).toEqual([
      ["序号", "阶", "事件", "发生概率"],
      [1, 1, "X1", 0.01],
      [2, 2, "X2、X3", 0.0002],
    ]);
    expect(sheets["最小径集"][2]).toEqual([2, 2, "X1、X3"]);
    expect(sheets["重要度"]).toEqual([
      ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"],
      ["X1", 1, 0.99, 0.98],
      ["X2", 0.5],
    ]);
    // A rate-mode event shows its computed probability, never the stale fixed one.
    expect(sheets["事件对照"]).toEqual([
      ["编号", "名称", "概率", "概率来源"],
      ["H1", "", 0, "屋形事件（开关状态）"],
      ["X1", "泵失效", 0.01, "手册"],
      ["X2", "", 0.00995],
      ["X3", "", 0.02],
    ]);
  });

  it("without probabilities drops the probability column and leaves empty sheets empty", async () => {
    const sheets = await sheetsOf(await buildWorkbook(project, { ...result, quantitative: null, min_path_sets: [] }));
    expect(sheets["最小割集"][0]).toEqual(["序号", "阶", "事件"]);
    expect(sheets["最小径集"]).toEqual([]);
    expect(sheets["重要度"][1]).toEqual(["X1", 1]);
  });

  it("says in place of a list that the run did not list it, and gives rate events their q", async () => {
    // A Monte Carlo run of a static tree: no sets, no importance, no node probabilities.
    const sampled: AnalyzeResult = {
      ...result,
      min_cut_sets: [],
      min_path_sets: [],
      structural_importance: [],
      quantitative: { ...result.quantitative!, top_probability_std_error: 0.0001, cut_set_probability: [], birnbaum: [], fussell_vesely: [] },
      node_probabilities: [],
    };
    const sheets = await sheetsOf(await buildWorkbook({ ...project, taskTime: 100 }, sampled));
    expect(sheets["最小割集"]).toEqual([["说明"], ["本次以蒙特卡洛采样估计顶事件概率，未求解最小割集。"]]);
    expect(sheets["最小径集"]).toEqual([["说明"], ["本次以蒙特卡洛采样估计顶事件概率，未求解最小径集。"]]);
    expect(sheets["重要度"]).toEqual([["说明"], ["本次以蒙特卡洛采样估计顶事件概率，未计算重要度。"]]);
    expect(sheets["事件对照"][3]).toEqual(["X2", "", -Math.expm1(-1e-4 * 100)]);
    // Too many path sets: their count, the cut sets as listed.
    const counted = await sheetsOf(await buildWorkbook(project, { ...result, min_path_sets: [], min_path_sets_counted: 786432 }));
    expect(counted["最小径集"]).toEqual([["说明"], ["最小径集过多（786432 个），未列出。"]]);
    expect(counted["最小割集"]).toHaveLength(3);
  });

  it("is offered as <name>_数据表.xlsx and written as base64", async () => {
    expect(await exportWorkbook(project, result, " ")).toBe(true);
    expect(asked[0].options).toMatchObject({ defaultPath: "测试_数据表.xlsx", filters: [{ name: "Excel 工作簿", extensions: ["xlsx"] }] });
    expect(written.get("/out/file")).toMatch(/^b64:UEsDB/);
  });
});

describe("picture and Galileo exports", () => {
  it("a merged SVG picture under the sanitised name", async () => {
    expect(await exportTreePictures(project, { format: "svg", scale: 2, labelMode: "id", perBlock: false, baseName: "../a:b?" })).toBe(true);
    expect(asked[0].options).toMatchObject({ defaultPath: "ab.svg", filters: [{ name: "SVG 图" }] });
    expect(written.get("/out/file")).toMatch(/^<svg /);
  });

  it("per block: main and each block into the chosen folder", async () => {
    answer = "/out/dir";
    const blocks = { ...project, breaks: { M1: { x: 0, y: 0, n: 1 } } };
    expect(await exportTreePictures(blocks, { format: "svg", scale: 1, labelMode: "full", perBlock: true, baseName: "" })).toBe(true);
    expect(asked[0]).toEqual({ kind: "open", options: { directory: true, multiple: false } });
    expect([...written.keys()]).toEqual(["/out/dir/测试_主图.svg", "/out/dir/测试_1.svg"]);
  });

  it("a cancelled dialog writes nothing", async () => {
    answer = null;
    expect(await exportTreePictures(project, { format: "svg", scale: 1, labelMode: "full", perBlock: true })).toBe(false);
    expect(await exportGalileo(project)).toBe("cancelled");
    expect(written.size).toBe(0);
  });

  it("Galileo: errors without a dialog, else the text", async () => {
    const broken = projectOf([gate("T", "or", ["X1"]), leaf("X1")]);
    expect(await exportGalileo(broken)).toEqual({ errors: ["X1: 事件缺概率(需 prob 或 λ)"] });
    expect(asked).toEqual([]);
    expect(await exportGalileo(project)).toBe("ok");
    expect(asked[0].options).toMatchObject({ defaultPath: "测试.dft" });
    expect(written.get("/out/file")).toMatch(/^toplevel "T";\n/);
  });

  it("a failed native write rejects with its text", async () => {
    writeFailure = "Permission denied (os error 13)";
    await expect(exportGalileo(project)).rejects.toBe("Permission denied (os error 13)");
  });
});

describe("the Word report", () => {
  it.each([
    [1200, 400, 600, 200],
    [300, 2000, 123, 820],
    [0, 0, 600, 450],
  ])("fits a picture of %s × %s into %s × %s", (w, h, width, height) => {
    expect(pictureSize(w, h)).toEqual({ width, height });
  });

  async function documentXml(model: ReturnType<typeof buildReportModel>): Promise<string> {
    const fig = { svg: '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>', pngBase64: "iVBORw0KGgo=", width: 10, height: 10, caption: "图 2-1\u3000测试事故树" };
    const blob = await renderReportBlob(model, [fig], null);
    const zip = await JSZip.loadAsync(await blob.arrayBuffer());
    return zip.file("word/document.xml")!.async("string");
  }

  it("numbers chapters and tables, and writes equations and SVG pictures", async () => {
    const view = { kind: "static" as const, event_probs: [{ id: "X2", rate: 1e-4, prob_input: null, q: 0.00995 }], top_exact: 0.0102, top_rare_event: 0.0102, top_upper_bound: 0.0102, task_time: 100, mttf: { kind: "not_applicable" as const }, method: "bdd" };
    const xml = await documentXml(buildReportModel(project, result, {}, {}, view));
    const text = xml.replace(/<[^>]+>/g, "");
    for (const h of ["一、事故树分析概述", "二、事故树图", "三、事件与参数清单", "四、定性分析", "五、计算过程", "六、定量分析", "七、重要度分析", "八、结论与对策措施建议", "九、参考文献", "表 4-1\u3000最小割集", "表 5-2\u3000顶事件概率三种算法对照", "表 6-1\u3000最小割集概率贡献"]) {
      expect(text).toContain(h);
    }
    expect(xml).toContain("<m:oMath>");
    expect(xml).toContain("<m:sSup>");
    expect(xml).toContain("svgBlip");
    expect(xml).toContain('w:tblHeader');
  });

  it("after a Monte Carlo run of a static tree lists no empty set tables and says why", async () => {
    const sampled: AnalyzeResult = {
      ...result,
      min_cut_sets: [],
      min_path_sets: [],
      structural_importance: [],
      quantitative: { ...result.quantitative!, top_probability_std_error: 0.0001, cut_set_probability: [], birnbaum: [], fussell_vesely: [] },
      node_probabilities: [],
    };
    const text = (await documentXml(buildReportModel({ ...project, taskTime: 100 }, sampled, {}, {}, null))).replace(/<[^>]+>/g, "");
    expect(text).toContain("本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集与最小径集");
    expect(text).toContain("未计算各基本事件的结构重要度、概率重要度与临界重要度");
    for (const absent of ["序号最小割集", "序号最小径集", "未求得最小", "固有安全性", "基本事件重要度"]) expect(text).not.toContain(absent);
  });

  it("without a process view runs to 五、定量分析; 21 cut sets get the note", async () => {
    const sets = Array.from({ length: 21 }, (_, i) => [`X${i + 1}`]);
    const r = { ...result, min_cut_sets: sets, quantitative: { ...result.quantitative!, cut_set_probability: sets.map(() => 0.001) } };
    const text = (await documentXml(buildReportModel(project, r, {}, {}, null))).replace(/<[^>]+>/g, "");
    expect(text).toContain("五、定量分析");
    expect(text).toContain("表 5-1\u3000最小割集概率贡献");
    expect(text).toContain("表 4-1\u3000最小割集（共 21 组，按发生概率降序列前 20 组。）");
  });
});
