// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setNativeBridge, type NativeBridge } from "../native";
import { useUiStore } from "../store";
import { NO_LINK_NOTE, LINK_NOTE } from "./CitationMark";
import { helpChapters, helpGroups, helpReferences, linkCitations, parseReferenceCell, readReferences } from "./helpChapters";
import { helpUrlTransform } from "./ChapterBody";
import { HelpDialog } from "./HelpDialog";

const initialUi = useUiStore.getState();
let opened: string[] = [];

beforeEach(() => {
  useUiStore.setState(initialUi, true);
  opened = [];
  const bridge: NativeBridge = {
    invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === "open_url") opened.push(String(args.url));
      return Promise.resolve(null as T);
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  };
  setNativeBridge(bridge);
});
afterEach(cleanup);

/** The second- and third-level headings of a chapter's Markdown, in order, outside code blocks. */
function headings(md: string, level: 2 | 3): string[] {
  const mark = "#".repeat(level) + " ";
  let fenced = false;
  const out: string[] = [];
  for (const line of md.split("\n")) {
    if (line.startsWith("```")) fenced = !fenced;
    else if (!fenced && line.startsWith(mark)) out.push(line.slice(mark.length).trim());
  }
  return out;
}

describe("literature cells", () => {
  it.each([
    ["[A. Title, 1986.](https://doi.org/10.1109/TC.1986.1676819)", { text: "A. Title, 1986.", url: "https://doi.org/10.1109/TC.1986.1676819" }],
    // Parentheses inside the address are matched by depth.
    ["  [B (ed.). T [x].](https://doi.org/10.1016/0951-8320(93)90060-C)  ", { text: "B (ed.). T [x].", url: "https://doi.org/10.1016/0951-8320(93)90060-C" }],
    ["[C.](<https://example.org/a b>)", { text: "C.", url: "https://example.org/a b" }],
    ["[D.]( )", { text: "D.", url: null }],
    ["JENSEN A. Markoff chains. 1953.", { text: "JENSEN A. Markoff chains. 1953.", url: null }],
    ["[E. no close", { text: "[E. no close", url: null }],
    ["[F.] then text", { text: "[F.] then text", url: null }],
    ["[G.](https://x.org/(open", { text: "[G.](https://x.org/(open", url: null }],
  ])("%s", (cell, expected) => {
    expect(parseReferenceCell(cell)).toEqual(expected);
  });

  it("reads numbered rows, the first row of a number winning", () => {
    const refs = readReferences("| 编号 | 文献 |\n|---|---|\n| [1] | [A.](https://a) |\n|[12]|B.|\n| [1] | [again](https://b) |\n| [x] | no |\nprose [3]");
    expect([...refs.entries()]).toEqual([
      [1, { text: "A.", url: "https://a" }],
      [12, { text: "B.", url: null }],
    ]);
  });

  it("holds the eighteen built-in works, DOIs through the resolver and Jensen 1953 without a link", () => {
    expect([...helpReferences.keys()].sort((a, b) => a - b)).toEqual(Array.from({ length: 18 }, (_, i) => i + 1));
    expect(helpReferences.get(4)).toEqual({
      text: "BRYANT R E. Graph-based algorithms for Boolean function manipulation. IEEE Transactions on Computers, 1986, C-35(8): 677–691.",
      url: "https://doi.org/10.1109/TC.1986.1676819",
    });
    expect(helpReferences.get(5)?.url).toBe("https://doi.org/10.1016/0951-8320(93)90060-C");
    expect(helpReferences.get(13)?.url).toBeNull();
    expect(helpReferences.get(11)?.url).toBe("https://arxiv.org/abs/1712.02872");
    for (const [n, ref] of helpReferences) {
      if (n !== 13) expect(ref.url, `entry ${n}`).toMatch(/^https:\/\//);
      expect(ref.text, `entry ${n}`).toMatch(/\d{4}/);
    }
  });
});

describe("citation links", () => {
  const known = new Map([[4, null], [7, null], [12, null]]);
  it.each([
    ["见 [7] 与 [12]。", "见 [[7]](tovra-ref:7) 与 [[12]](tovra-ref:12)。"],
    ["[7][4]", "[[7]](tovra-ref:7)[[4]](tovra-ref:4)"],
    ["已是链接 [7](https://x)", "已是链接 [7](https://x)"],
    ["无此条 [99]、[5]、三位 [123]", "无此条 [99]、[5]、三位 [123]"],
    ["| [7] | cell [4] |", "| [7] | cell [4] |"],
    ["|[4]| cell |", "|[4]| cell |"],
    ["表中 | [7] |", "表中 | [[7]](tovra-ref:7) |"],
  ])("%s", (md, expected) => {
    expect(linkCitations(md, known)).toBe(expected);
  });

  it("leaves fenced blocks alone and resumes after them", () => {
    expect(linkCitations("a [7]\n```\nb [7]\n  ```\nc [7]", known)).toBe("a [[7]](tovra-ref:7)\n```\nb [7]\n  ```\nc [[7]](tovra-ref:7)");
  });

  it("lets citation links through the URL filter and empties unsafe schemes", () => {
    expect(helpUrlTransform("tovra-ref:4")).toBe("tovra-ref:4");
    expect(helpUrlTransform("https://doi.org/10.1/x")).toBe("https://doi.org/10.1/x");
    expect(helpUrlTransform("mailto:a@b.c")).toBe("mailto:a@b.c");
    expect(helpUrlTransform("javascript:alert(1)")).toBe("");
    expect(helpUrlTransform("file:///etc/passwd")).toBe("");
  });
});

describe("the built-in chapters", () => {
  const sections: Record<string, string[]> = {
    usage: ["5 步完成第一棵树", "标签页管理", "常用快捷键速查"],
    concepts: ["什么是事故树分析（FTA）", "节点角色", "割集与径集", "概率分析", "重要度", "静态门 vs 动态门", "算法概览", "小结"],
    "nodes-gates": ["事件节点", "逻辑门", "门符号画法", "共享节点"],
    building: ["添加子节点", "属性面板", "删除节点", "多选", "共享节点（引用已有节点）", "转移符号与断块", "建树常用快捷键"],
    layout: ["四种布局档位", "自由布局", "节点尺寸", "整理编号", "整理断块"],
    compute: ["触发计算", "分析视图——各结果分节", "底部结果面板", "定性分析 vs 定量分析", "重要度含义", "动态树的特殊情况"],
    params: ["基本事件概率输入", "休眠因子 α（SPARE 备件专用）", "任务时间 T", "表决门参数 k", "计算设置参数速查", "求解方法详解"],
    process: ["演算看板是什么", "四类演算内容", "公式复制", "演算入口总结"],
    ai: ["打开与收起面板", "配置 AI 服务商", "三种使用场景", "图片附件", "深度思考模式", "新对话"],
    export: ["打开导出对话框", "导出内容总览", "树图导出", "数据表格导出（xlsx）", "专业报告导出（docx）", "注意事项"],
    shortcuts: ["文件", "标签页", "画布视图", "建树", "编辑（文本/系统剪贴板）", "其他"],
    settings: ["AI 设置", "显示与外观", "AI 面板宽度与折叠", "存储位置汇总"],
    faq: [],
    references: ["标准与手册", "静态事故树算法", "重要度", "动态事故树（DFT）", "数值求解方法", "各计算的出处速查"],
  };

  it("lists the chapters under their groups in order, the literature last before the legal texts", () => {
    expect(helpGroups.map((g) => [g.label, g.chapters.map((c) => c.key)])).toEqual([
      ["入门", ["usage", "concepts"]],
      ["画事故树", ["nodes-gates", "building", "layout"]],
      ["计算与分析", ["compute", "params", "process"]],
      ["AI 与导出", ["ai", "export"]],
      ["参考", ["shortcuts", "settings", "faq", "references"]],
      ["法律条款", ["privacy", "terms"]],
    ]);
  });

  it("opens every chapter with its label and keeps the sections that anchors point at", () => {
    for (const c of helpChapters) {
      expect(c.md.split("\n")[0], c.key).toBe(`# ${c.label}`);
      if (sections[c.key]) expect(headings(c.md, 2), c.key).toEqual(sections[c.key]);
    }
    expect(headings(helpChapters.find((c) => c.key === "privacy")!.md, 2).map((h) => h.slice(0, 2))).toEqual(
      ["一、", "二、", "三、", "四、", "五、", "六、", "七、", "八、", "九、", "十、"],
    );
    const compute = helpChapters.find((c) => c.key === "compute")!.md;
    expect(headings(compute, 3)).toEqual(["该看哪个指标", "失效密度 f(t)"]);
  });

  it("cites only works of the literature list", () => {
    for (const c of helpChapters) {
      for (const m of c.md.matchAll(/\[(\d+)\](?!\()/g)) expect(helpReferences.has(Number(m[1])), `${c.key} cites [${m[1]}]`).toBe(true);
    }
  });
});

/** Opens the help as `openHelp` does and waits until the chapter titled `title` is on the page. */
async function openAt(title: string, section?: string, anchor?: string): Promise<void> {
  act(() => useUiStore.getState().openHelp(section, anchor));
  await waitFor(() => expect(screen.getByTestId("help-content").querySelector("h1")?.textContent).toBe(title));
}

/** Chooses a chapter in the list and waits for it. */
async function choose(title: string): Promise<void> {
  fireEvent.click(within(screen.getByRole("navigation")).getByText(title));
  await waitFor(() => expect(screen.getByTestId("help-content").querySelector("h1")?.textContent).toBe(title));
}

describe("the help dialog", () => {
  const pane = () => screen.getByTestId("help-content");

  it("renders nothing while closed and opens at the asked chapter from the help menu", async () => {
    const { container } = render(<HelpDialog />);
    expect(container.innerHTML).toBe("");
    await openAt("隐私政策", "privacy");
    expect(screen.getByRole("dialog", { name: "Tovra 帮助" })).toBeTruthy();
    expect(screen.getByText("用户服务协议").getAttribute("role")).toBe("button");
  });

  it("shows 快速上手 from the top for a key that names no chapter", async () => {
    render(<HelpDialog />);
    await openAt("快速上手", "no-such", "标签页管理");
    pane().scrollTop = 300;
    await waitFor(() => expect(pane().scrollTop).toBe(0));
  });

  it("scrolls the anchor's heading to the top, and another chapter from the list starts at its top", async () => {
    render(<HelpDialog />);
    await openAt("计算与结果", "compute", "重要度含义");
    const target = pane().querySelector<HTMLElement>('h2[id="重要度含义"]')!;
    expect(target).toBeTruthy();
    expect(pane().querySelector('h3[id="该看哪个指标"]')).toBeTruthy();
    // jsdom lays nothing out: the heading says where it is drawn (640 px down the content, moved
    // by the pane's scrolling), as late typesetting would place it.
    target.getBoundingClientRect = () => ({ top: 640 - pane().scrollTop }) as DOMRect;
    await waitFor(() => expect(pane().scrollTop).toBe(640));

    await choose("概率与门参数");
    await waitFor(() => expect(pane().scrollTop).toBe(0));
  });

  it("closes on Escape and on the dimmed window, not on a click inside the panel", async () => {
    render(<HelpDialog />);
    act(() => useUiStore.getState().openHelp());
    const overlay = () => screen.getByTestId("help-overlay");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.click(screen.getByRole("dialog"));
    expect(useUiStore.getState().helpOpen).toBe(true);
    // A text selection that ends outside the panel.
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.click(overlay());
    expect(useUiStore.getState().helpOpen).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useUiStore.getState().helpOpen).toBe(false);
    act(() => useUiStore.getState().openHelp());
    fireEvent.mouseDown(overlay());
    fireEvent.click(overlay());
    expect(useUiStore.getState().helpOpen).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("typesets formulas and opens web links only through the program", async () => {
    render(<HelpDialog />);
    await openAt("参考文献", "references");
    expect(pane().querySelectorAll(".katex-display").length).toBeGreaterThan(0);
    const link = within(pane()).getByText(/^BRYANT R E\./);
    expect(fireEvent.click(link)).toBe(false);
    expect(opened).toEqual(["https://doi.org/10.1109/TC.1986.1676819"]);
    // The literature rows' own numbers are text, not marks.
    expect(within(pane()).queryAllByTestId("cite-mark")).not.toHaveLength(0);
    expect(pane().querySelector("table td")?.textContent).toBe("[1]");
  });
});

describe("citation marks", () => {
  /** Opens the help at a chapter and answers where its first mark for entry n is drawn. */
  function markOf(n: number, box: Partial<DOMRect>) {
    const mark = screen.getAllByTestId("cite-mark").find((m) => m.textContent === `[${n}]`)!;
    mark.getBoundingClientRect = () => ({ top: 0, left: 0, right: 0, bottom: 0, ...box }) as DOMRect;
    pane().getBoundingClientRect = () => ({ top: 100, left: 200, right: 900, bottom: 700 }) as DOMRect;
    return mark;
  }
  const pane = () => screen.getByTestId("help-content");
  const frame = () => screen.getByTestId("cite-pop");

  it("shows a card with the reference, below and left-aligned near the pane's top left", async () => {
    render(<HelpDialog />);
    await openAt("事故树基础", "concepts");
    const mark = markOf(13, { top: 240, left: 300 });
    fireEvent.mouseEnter(mark.parentElement!.parentElement!);
    expect(within(frame()).getByTestId("cite-tip").textContent).toContain("JENSEN A. Markoff chains");
    expect(frame().textContent).toContain(NO_LINK_NOTE);
    expect(frame().style.top).toBe("100%");
    expect(frame().style.left).toBe("0px");
    fireEvent.mouseLeave(mark.parentElement!.parentElement!);
    expect(screen.queryByTestId("cite-pop")).toBeNull();
  });

  it("opens above and right-aligned far from the top near the right edge; its link goes to the browser", async () => {
    render(<HelpDialog />);
    await openAt("事故树基础", "concepts");
    const mark = markOf(4, { top: 251, left: 600 });
    fireEvent.mouseEnter(mark.parentElement!.parentElement!);
    expect(frame().style.bottom).toBe("100%");
    expect(frame().style.right).toBe("0px");
    const card = within(frame()).getByTestId("cite-tip-link");
    expect(card.className).toBe("cite-link");
    expect(card.textContent).toContain(LINK_NOTE);
    fireEvent.click(card);
    expect(opened).toEqual(["https://doi.org/10.1109/TC.1986.1676819"]);
    expect(useUiStore.getState().helpSection).toBe("concepts");
  });

  it("opens the literature chapter when clicked, also when the store already names it", async () => {
    render(<HelpDialog />);
    await openAt("参考文献", "references");
    await choose("事故树基础");
    fireEvent.click(screen.getAllByTestId("cite-mark")[0]);
    await waitFor(() => expect(screen.getByTestId("help-content").querySelector("h1")?.textContent).toBe("参考文献"));
    expect(useUiStore.getState().helpSection).toBe("references");
  });
});
