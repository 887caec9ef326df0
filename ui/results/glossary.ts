// The glossary of terms explained by the "?" buttons of the result views: title, formula, blurb and
// the chapter and heading of the manual that its link opens. Fixed texts.

export interface TermEntry {
  title: string;
  /** TeX source of the term's formula. */
  formula?: string;
  blurb: string;
  section: string;
  anchor: string;
}

export const termGlossary = {
  topProb: {
    title: "顶事件概率",
    formula: "F(T)=P\\{\\text{顶事件在 }[0,T]\\text{ 内发生}\\}",
    blurb: "任务时间 T 内顶事件发生的概率，是定量分析的最终结论。",
    section: "concepts",
    anchor: "概率分析",
  },
  mttf: {
    title: "MTTF · 平均失效前时间",
    formula: "\\mathrm{MTTF}=\\int_0^{\\infty} R(t)\\,\\mathrm{d}t",
    blurb: "系统从投用到首次失效的平均时长。含定值概率事件或走蒙特卡洛时无定义，显示 —。",
    section: "concepts",
    anchor: "概率分析",
  },
  cutSet: {
    title: "最小割集",
    blurb: "一组同时失效就导致顶事件的最小事件组合——每个割集是一条独立的致灾路径，阶次越低风险越大。",
    section: "concepts",
    anchor: "割集与径集",
  },
  pathSet: {
    title: "最小径集",
    blurb: "一组同时正常就能阻止顶事件的最小事件组合——每个径集是一套维持安全的最小保障。",
    section: "concepts",
    anchor: "割集与径集",
  },
  qualitative: {
    title: "定性分析",
    blurb: "不需要概率就能做的分析：找出最小割集（哪些组合会致灾）与最小径集（哪些组合能保安全）。动态树的割集变为讲究顺序的最小割序。",
    section: "compute",
    anchor: "定性分析 vs 定量分析",
  },
  cutSeq: {
    title: "最小割序",
    blurb: "动态树专有：不仅要哪些事件失效，还要按特定顺序失效才致顶。顺序不同结果不同。",
    section: "compute",
    anchor: "动态树的特殊情况",
  },
  dominantCutSet: {
    title: "主导割集",
    blurb: "概率最大的那条致灾路径，及其占全部割集概率之和的比例——优先防的就是它。",
    section: "compute",
    anchor: "重要度含义",
  },
  structural: {
    title: "结构重要度",
    formula: "I^{\\mathrm{st}}_i=\\frac{\\#\\{\\text{使 }i\\text{ 临界的状态}\\}}{2^{\\,n-1}}",
    blurb: "只看结构不看概率：该事件处在多少个「一票定生死」的位置。未填概率时也能算。",
    section: "compute",
    anchor: "重要度含义",
  },
  birnbaum: {
    title: "Birnbaum · 概率重要度",
    formula: "I^{B}_i=\\frac{\\partial Q}{\\partial q_i}=Q(q_i{=}1)-Q(q_i{=}0)",
    blurb: "顶事件概率对该事件的敏感度——它的概率变一点，顶概率跟着变多少。",
    section: "compute",
    anchor: "重要度含义",
  },
  fussellVesely: {
    title: "Fussell-Vesely · 临界重要度",
    formula: "I^{FV}_i=\\frac{Q-Q(q_i{=}0)}{Q}",
    blurb: "顶事件发生的场景里牵涉到该事件的占比；等于 1 表示每条致灾路径都离不开它。",
    section: "compute",
    anchor: "重要度含义",
  },
  raw: {
    title: "RAW · 风险增加值",
    formula: "I^{RAW}_i=\\frac{Q(q_i{=}1)}{Q}",
    blurb: "该事件若一直失效，顶概率涨到原来的几倍。高者需重点维持现状——它一旦失守，风险跳升。",
    section: "compute",
    anchor: "该看哪个指标",
  },
  rrw: {
    title: "RRW · 风险降低值",
    formula: "I^{RRW}_i=\\frac{Q}{Q(q_i{=}0)}",
    blurb: "该事件若做到完全可靠，顶概率降到原来的几分之一。高者改进收益最大。显示 — 表示它在每条割集里（此时 F-V = 1）。",
    section: "compute",
    anchor: "该看哪个指标",
  },
  unreliability: {
    title: "F(t) · 不可靠度",
    formula: "F(t)=P\\{\\text{顶事件在 }[0,t]\\text{ 内发生}\\}",
    blurb: "顶事件概率随时间累积的曲线，末点即 F(T)。需要事件填失效率 λ 或树含动态门。",
    section: "compute",
    anchor: "分析视图——各结果分节",
  },
  density: {
    title: "f(t) · 失效密度",
    formula: "f(t)=\\frac{\\mathrm{d}F(t)}{\\mathrm{d}t}",
    blurb: "单位时间内顶事件发生的概率密度，看风险随时间的集中程度与峰值时刻。",
    section: "compute",
    anchor: "失效密度 f(t)",
  },
  ctmc: {
    title: "状态转移 · CTMC",
    blurb: "动态树的求解模型：状态=当前哪些事件已失效，状态间按失效率跳转，解之得顶事件概率。",
    section: "compute",
    anchor: "动态树的特殊情况",
  },
  nodeProb: {
    title: "节点概率",
    blurb: "全树每个节点（门与事件）在任务时间 T 内失效的概率，用来看风险从哪一层汇聚上来。",
    section: "compute",
    anchor: "分析视图——各结果分节",
  },
} as const satisfies Record<string, TermEntry>;

export type TermKey = keyof typeof termGlossary;

/** The entry of a key; undefined for a key the glossary does not hold. */
export function termEntry(key: string): TermEntry | undefined {
  return Object.hasOwn(termGlossary, key) ? (termGlossary as Record<string, TermEntry>)[key] : undefined;
}
