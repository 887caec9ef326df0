// The report's chapter "结论与对策措施建议" written by the configured model: one streamed call
// without tools, under a time limit, whose answer is split into paragraphs. Every failure (no
// configuration, a failed call, an error event, an empty answer, the time limit) answers null, so
// the report keeps its template conclusion. Nothing is stored and no conversation is involved.
// Needs ./aiCommands, ./aiConfigStore and the report model's sentences.
import { cutSetListing, formatProbFixed, isSampledStatic, sortIds, type AnalyzeResult } from "../analysis";
import type { Project } from "../document";
import type { AiConclusion } from "../export/ExportDialog";
import { buildReportModel } from "../export/reportModel";
import { aiCancel, aiChat, type AiEvent, type ChatMsg } from "./aiCommands";
import { useAiConfigStore } from "./aiConfigStore";

/** The native cancel flag's key for this call; never a real document id. */
export const REPORT_DOC_ID = "__report_conclusion__";
export const REPORT_LIMIT_MS = 45000;

export const REPORT_SYSTEM_PROMPT =
  "你是资深安全评价工程师。请根据给出的事故树分析结果，撰写安全评价报告中「结论与对策措施建议」一章的正文。要求：" +
  "语言严谨、专业、客观；分条阐述结构薄弱环节、重点管控对象和对策措施建议；" +
  "只使用给出的数据，不得编造任何概率数值或事件；不要复述表格内容，直接给出结论与建议；" +
  "使用简体中文，以纯文本段落输出，不要使用任何 Markdown 标记。";

function houseText(project: Project): string {
  const houses = Object.values(project.tree.nodes).filter((n) => n.kind === "house");
  if (houses.length === 0) return "";
  const list = houses.map((h) => `${h.id}=${h.state ? "发生" : "不发生"}`).join("、");
  return `、屋形事件（边界开关）${houses.length} 个（${list}）`;
}

/** The data lines of the user message. */
export function conclusionDataLines(project: Project, result: AnalyzeResult): string[] {
  const nodes = Object.values(project.tree.nodes);
  const top = Object.hasOwn(project.tree.nodes, project.tree.topEventId) ? project.tree.nodes[project.tree.topEventId] : undefined;
  const gates = nodes.filter((n) => n.kind === "top" || n.kind === "intermediate").length;
  const leaves = nodes.filter((n) => n.kind === "basic" || n.kind === "undeveloped" || n.kind === "conditional").length;
  const report = buildReportModel(project, result, {}, {}, null);
  const lines = ["【事故树结构】", `顶事件：${top ? top.label : project.tree.topEventId}；共含逻辑门 ${gates} 个、基本（底）事件 ${leaves} 个${houseText(project)}。`, ""];
  lines.push("【定性分析】", report.cutSetSentence);
  // Single-event failures come only from sets the run listed; after a Monte Carlo run of a static
  // tree the model is told plainly that no sets were solved, so it concludes nothing from them.
  const cuts = cutSetListing(project, result);
  if (cuts.kind === "listed") {
    const singles = sortIds(cuts.sets.filter((s) => s.length === 1).map((s) => s[0]));
    if (singles.length > 0) lines.push(`一阶最小割集（单点失效）对应事件：${singles.join("、")}。`);
  }
  if (report.pathSetSentence) lines.push(report.pathSetSentence);
  if (report.cutSeqSentence) lines.push(report.cutSeqSentence);
  if (isSampledStatic(project, result)) lines.push("本次未求解最小割集、最小径集与重要度：请勿据此推断单点失效、结构薄弱环节或重点管控对象，也不要声称系统具备固有安全性。");
  lines.push("");
  const q = result.quantitative;
  if (q) {
    lines.push("【定量分析】");
    const se = q.top_probability_std_error;
    if (se === null || se === undefined) lines.push(`顶事件发生概率：${formatProbFixed(q.top_probability)}（精确计算）。`);
    else lines.push(`顶事件发生概率：约 ${formatProbFixed(q.top_probability)}（蒙特卡洛模拟估计，标准误差 ${formatProbFixed(se)}，为统计估计值）。`);
    if (report.importanceSentence) lines.push(report.importanceSentence);
  } else {
    lines.push("【定量分析】", "本次缺少部分基本事件的发生概率数据，仅开展定性分析，未计算顶事件概率与概率/临界重要度。请勿编造概率数值。");
    if (result.missing_prob_events.length > 0) lines.push(`缺概率的基本事件：${sortIds(result.missing_prob_events).join("、")}。`);
  }
  lines.push("", "请据此撰写「结论与对策措施建议」正文（分条陈述，每条 1~3 句）。");
  return lines;
}

/** The two messages of the call. */
export function conclusionMessages(project: Project, result: AnalyzeResult): ChatMsg[] {
  return [
    { role: "system", content: REPORT_SYSTEM_PROMPT },
    { role: "user", content: conclusionDataLines(project, result).join("\n") },
  ];
}

/** The answer cut into paragraphs, each without one leading list mark and one leading number. */
export function splitParagraphs(answer: string): string[] {
  return answer
    .split(/(?:\r\n|\r|\n)+/)
    .map((p) => p.trim().replace(/^[-*•]\s*/, "").replace(/^\d+[.、)]\s*/, ""))
    .filter((p) => p !== "");
}

/** The model's conclusion paragraphs, or null for the template conclusion; never rejects. */
export function writeReportConclusion(project: Project, result: AnalyzeResult, limitMs = REPORT_LIMIT_MS): Promise<string[] | null> {
  const { provider, model, baseUrl, sessionKeys } = useAiConfigStore.getState();
  if (!provider || !model) return Promise.resolve(null);
  return new Promise<string[] | null>((resolve) => {
    let answer = "";
    let settled = false;
    const settle = (value: string[] | null) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(value);
    };
    const timer = setTimeout(() => {
      void aiCancel(REPORT_DOC_ID);
      settle(null);
    }, limitMs);
    const onEvent = (e: AiEvent) => {
      if (settled) return;
      if (e.kind === "delta") answer += e.text;
      else if (e.kind === "done") {
        const paragraphs = splitParagraphs(answer);
        settle(paragraphs.length > 0 ? paragraphs : null);
      } else if (e.kind === "error") settle(null);
    };
    let call: Promise<unknown>;
    try {
      const key = Object.hasOwn(sessionKeys, provider) ? sessionKeys[provider] : "";
      call = aiChat(REPORT_DOC_ID, provider, model, baseUrl, conclusionMessages(project, result), key || null, false, false, onEvent, null, null);
    } catch (e) {
      call = Promise.reject(e);
    }
    // A call that ended without its "done" or "error" keeps the template instead of waiting out the limit.
    call.then(
      () => settle(null),
      () => settle(null),
    );
  });
}

/** The conclusion writer the export dialog offers, with whether a provider and a model are set. */
export function useAiConclusion(): AiConclusion {
  const configured = useAiConfigStore((s) => s.provider !== "" && s.model !== "");
  return { configured, write: writeReportConclusion };
}
