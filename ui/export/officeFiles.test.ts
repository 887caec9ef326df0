// The exported Word report and workbook opened by the programs users open them with: a template
// and a dynamic tree are analysed by the real engine harness (build/bin/tovra-analyze), the report
// and the workbook are written, LibreOffice (headless) converts the report to PDF and every sheet of
// the workbook to CSV, and pdftotext reads the PDF back. LibreOffice and poppler are installed by
// scripts/install-deps; the engine harness by `make build`. The files stay in a temporary folder
// named in the output when TOVRA_KEEP_OFFICE is set, for looking at the pages.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { buildReportModel } from "./reportModel";
import { renderReportBlob } from "./reportDocx";
import { buildWorkbook } from "./workbook";
import { reportCurveSvg, type ReportFigure } from "./exports";
import { projectFromTemplate, setLeafProb } from "../document";
import type { Project } from "../document";
import { toEngineInput } from "../analysis";
import type { AnalyzeResult, CurvePoint, ProcessTrace } from "../analysis";
import { renderTreeSvg, svgSize } from "../picture";
import { gate, leaf, projectOf } from "../picture/testFixtures";

const ANALYZE = resolve(__dirname, "../../build/bin/tovra-analyze");
const dir = mkdtempSync(join(tmpdir(), "tovra-office-"));
afterAll(() => {
  if (process.env.TOVRA_KEEP_OFFICE) console.log("office files kept in " + dir);
  else rmSync(dir, { recursive: true, force: true });
});

function engine<T>(project: Project, args: string[] = []): T {
  if (!existsSync(ANALYZE)) throw new Error(`${ANALYZE} is missing: run make build first`);
  return JSON.parse(execFileSync(ANALYZE, args, { input: JSON.stringify(toEngineInput(project)), encoding: "utf8" })) as T;
}

// A white one-pixel PNG stands in for the rasterised fallback, which needs a browser canvas.
const PNG_1PX = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC";

function figure(svg: string, caption: string): ReportFigure {
  return { svg, pngBase64: PNG_1PX, ...svgSize(svg), caption };
}

function soffice(args: string[]): void {
  execFileSync("soffice", [`-env:UserInstallation=file://${join(dir, "profile")}`, "--headless", ...args, "--outdir", dir], {
    stdio: "pipe",
    timeout: 180_000,
  });
}

async function writeReport(name: string, project: Project, title: string): Promise<{ result: AnalyzeResult }> {
  const result = engine<AnalyzeResult>(project);
  const process = engine<ProcessTrace>(project, ["--process"]);
  const points = engine<CurvePoint[]>(project, ["--curve", "60"]);
  const mttf = result.quantitative?.mttf.kind === "finite" ? result.quantitative.mttf.value : null;
  const curve = reportCurveSvg(points, mttf);
  const model = buildReportModel(project, result, { subject: title, author: "测试" }, { title }, process, curve !== null);
  const figures = [figure(renderTreeSvg(project, { scope: "merged" }), `图 2-1\u3000${title}事故树`)];
  const blob = await renderReportBlob(model, figures, curve ? figure(curve.svg, "图 6-1\u3000顶事件不可靠度曲线 F(t)") : null);
  writeFileSync(join(dir, name + ".docx"), Buffer.from(await blob.arrayBuffer()));
  return { result };
}

describe("exported office files in LibreOffice", () => {
  it("the report converts to PDF with its chapters; the workbook's four sheets to CSV", { timeout: 600_000 }, async () => {
    let fire = projectFromTemplate("fire", "2026-01-01T00:00:00.000Z");
    for (const [i, id] of ["X1", "X2", "X3", "X4"].entries()) fire = setLeafProb(fire, id, 0.01 * (i + 1));
    fire = { ...fire, taskTime: 1000 };
    const { result } = await writeReport("fire", fire, "液氨储罐区");

    const spare = projectOf(
      [
        gate("T", "or", ["M1", "X3"], { label: "系统失效" }),
        gate("M1", "spare", ["X1", "X2"], { label: "泵组失效" }),
        leaf("X1", "basic", { label: "主泵", probMode: "rate", rate: 1e-3 }),
        leaf("X2", "basic", { label: "备泵", probMode: "rate", rate: 1e-3, dormancy: 0.5 }),
        leaf("X3", "basic", { label: "管路", probMode: "rate", rate: 1e-4 }),
      ],
      { taskTime: 1000 },
    );
    await writeReport("spare", spare, "泵站");
    writeFileSync(join(dir, "book.xlsx"), await buildWorkbook(fire, result));

    soffice(["--convert-to", "pdf", join(dir, "fire.docx"), join(dir, "spare.docx")]);
    for (const [name, extra] of [
      ["fire", ["七、重要度分析", "表 4-1\u3000最小割集", "表 5-2\u3000顶事件概率三种算法对照", "图 6-1\u3000顶事件不可靠度曲线"]],
      ["spare", ["表 5-1\u3000状态空间", "最小割序", "本事故树含动态门"]],
    ] as const) {
      // pdftotext writes the ideographic space and line breaks as plain spaces.
      const flat = (t: string) => t.replace(/[\s\u3000]+/g, " ");
      const text = flat(execFileSync("pdftotext", ["-layout", join(dir, name + ".pdf"), "-"], { encoding: "utf8" }));
      for (const h of ["事故树分析", "一、事故树分析概述", "二、事故树图", "三、事件与参数清单", "四、定性分析", "五、计算过程", "六、定量分析", "八、结论与对策措施建议", "九、参考文献", ...extra]) {
        expect(text, name).toContain(flat(h));
      }
    }

    soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", join(dir, "book.xlsx")]);
    const csv = (sheet: string) => readFileSync(join(dir, `book-${sheet}.csv`), "utf8").trim().split(/\r?\n/);
    expect(readdirSync(dir).filter((f) => f.startsWith("book-")).sort()).toEqual(["book-事件对照.csv", "book-最小割集.csv", "book-最小径集.csv", "book-重要度.csv"].sort());
    expect(csv("最小割集")[0]).toBe("序号,阶,事件,发生概率");
    expect(csv("最小割集")).toHaveLength(1 + result.min_cut_sets.length);
    expect(csv("最小割集")[1]).toMatch(/^1,2,X\d、X\d,0\.0\d+$/);
    expect(csv("最小径集")[0]).toBe("序号,阶,事件");
    expect(csv("重要度")[0]).toBe("事件,结构重要度,Birnbaum,Fussell-Vesely");
    expect(csv("事件对照")).toEqual(["编号,名称,概率,概率来源", ...["X1", "X2", "X3", "X4"].map((id, i) => `${id},${fire.tree.nodes[id].label},${0.01 * (i + 1)},`)]);
  });

  it("a Monte Carlo run and a tree of too many path sets say what was not listed", { timeout: 600_000 }, async () => {
    // Three single-event cut sets, two of them given by rates, sampled by Monte Carlo.
    const sampled = projectOf(
      [
        gate("T", "or", ["X1", "X2", "X3"], { label: "停机" }),
        leaf("X1", "basic", { label: "主泵", probMode: "rate", rate: 2e-4 }),
        leaf("X2", "basic", { label: "阀门", probMode: "rate", rate: 1e-3 }),
        leaf("X3", "basic", { label: "电源", prob: 0.3 }),
      ],
      { taskTime: 100, solveMethod: "monte_carlo", mcTrials: 20000 },
    );
    const { result: mc } = await writeReport("sampled", sampled, "泵站");
    expect(mc.quantitative?.top_probability_std_error).toBeGreaterThan(0);
    writeFileSync(join(dir, "mcbook.xlsx"), await buildWorkbook(sampled, mc));

    // An OR of 10 four-event ANDs and 15 four-event ORs: 70 cut sets, 4^10 path sets.
    const gates = [...Array.from({ length: 10 }, (_, g) => gate(`A${g}`, "and", [0, 1, 2, 3].map((i) => `a${g}_${i}`))), ...Array.from({ length: 15 }, (_, g) => gate(`O${g}`, "or", [0, 1, 2, 3].map((i) => `o${g}_${i}`)))];
    const leaves = gates.flatMap((g) => g.children!.map((id) => leaf(id, "basic", { prob: 0.001 })));
    const wide = projectOf([gate("T", "or", gates.map((g) => g.id), { label: "系统失效" }), ...gates, ...leaves], { taskTime: 100 });
    const { result: counted } = await writeReport("counted", wide, "冗余系列");
    expect([counted.min_cut_sets.length, counted.min_path_sets.length, counted.min_path_sets_counted]).toEqual([70, 0, 1048576]);

    soffice(["--convert-to", "pdf", join(dir, "sampled.docx"), join(dir, "counted.docx")]);
    // Long sentences wrap in the PDF: its text is compared with every space left out.
    const flat = (t: string) => t.replace(/[\s\u3000]+/g, "");
    const pdf = (name: string) => flat(execFileSync("pdftotext", ["-layout", join(dir, name + ".pdf"), "-"], { encoding: "utf8" }));
    const mcText = pdf("sampled");
    for (const said of ["本次分析以蒙特卡洛采样估计顶事件发生概率，未求解最小割集与最小径集", "未计算各基本事件的结构重要度", "λ=2.0e-4", "1.98013×10⁻²", "9.51626×10⁻²"]) expect(mcText).toContain(flat(said));
    for (const claim of ["未求得最小", "无一阶最小割集", "固有安全性", "表 4-1"]) expect(mcText).not.toContain(flat(claim));
    const countedText = pdf("counted");
    expect(countedText).toContain(flat("本事故树最小径集过多（1048576 个），未列出。"));
    expect(countedText).toContain(flat("表 4-1\u3000最小割集"));
    expect(countedText).not.toContain("最小径集（共");

    soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", join(dir, "mcbook.xlsx")]);
    const csv = (sheet: string) => readFileSync(join(dir, `mcbook-${sheet}.csv`), "utf8").trim().split(/\r?\n/);
    expect(csv("最小割集")).toEqual(["说明", "本次以蒙特卡洛采样估计顶事件概率，未求解最小割集。"]);
    expect(csv("重要度")).toEqual(["说明", "本次以蒙特卡洛采样估计顶事件概率，未计算重要度。"]);
    expect(csv("事件对照")[1]).toMatch(/^X1,主泵,0\.0198013/);
  });
});
