// The 21 tools the model may call, in the order they are offered, and the calls that wait for the
// user's confirmation. Pure data.
import type { ToolParam, ToolSchema } from "./types";

const str = (description?: string, values?: string[]): ToolParam => ({
  type: "string",
  ...(description === undefined ? {} : { description }),
  ...(values ? { enum: values } : {}),
});
const num = (description: string): ToolParam => ({ type: "number", description });
const bool = (description: string): ToolParam => ({ type: "boolean", description });

function tool(name: string, description: string, properties: Record<string, ToolParam> = {}, required: string[] = []): ToolSchema {
  return { type: "function", function: { name, description, parameters: { type: "object", properties, required } } };
}

const QUOTES = "文本内用中文引号「」，勿用英文双引号";

export const treeTools: readonly ToolSchema[] = [
  tool(
    "add_child",
    "在某个门下新增一个子事件，返回其新编号。kind=intermediate 时可给 gate 定义它的门类型。",
    {
      parent: str("父门的节点编号，如 T 或 M2"),
      label: str("事件名称（不要带编号前缀）"),
      kind: str("basic=基本事件, undeveloped=未展开(菱形), intermediate=中间事件(门), house=屋形事件(边界开关)", ["basic", "undeveloped", "intermediate", "house"]),
      gate: str("仅 kind=intermediate 时用；pand=优先与门 seq=顺序门 spare=备件门（动态门）", ["and", "or", "vote", "pand", "seq", "spare"]),
      k: num("仅 gate=vote 时的表决数"),
      prob: num("仅叶子事件的发生概率 0~1"),
      state: bool("仅 kind=house 时用：true=发生(1)（默认），false=不发生(0)"),
    },
    ["parent", "label", "kind"],
  ),
  tool(
    "set_gate",
    "设置某个门的类型（and=与门, or=或门, vote=表决门需 k, inhibit=禁门）。inhibit 会自动挂一个条件事件，且门只能有 1 个逻辑输入。",
    { id: str("门的编号"), gate: str(undefined, ["and", "or", "vote", "inhibit", "pand", "seq", "spare"]), k: num("vote 的表决数") },
    ["id", "gate"],
  ),
  tool("set_prob", "设置某个叶子事件的发生概率（0~1）。", { id: str("叶子事件编号"), prob: num("概率 0~1") }, ["id", "prob"]),
  tool(
    "set_house_state",
    '设置屋形事件（边界开关）的开关状态：true 表示"发生"(1)，false 表示"不发生"(0)。仅用于屋形事件。',
    { id: str("屋形事件节点编号（前缀 H）"), state: bool("true=发生(1)，false=不发生(0)") },
    ["id", "state"],
  ),
  tool("rename", "重命名某个节点。", { id: str("节点编号"), label: str("新名称") }, ["id", "label"]),
  tool(
    "set_id",
    "改某个节点的【编号】（不是名称，如把 X5 改成 X1）。new_id 前缀须匹配事件类型（基本 X / 中间 M / 未展开 D / 条件 C）、字母前缀+数字、全树唯一；顶事件编号固定为 T 不可改。冲突（新号已被占用）会报错——请换一个空号。",
    { id: str("当前编号，如 X5"), new_id: str("新编号，如 X1") },
    ["id", "new_id"],
  ),
  tool(
    "renumber",
    "把整棵树的编号按自上而下、从左到右重排为连续（每类 M/X/D/C 各自从 1，顶事件不变）。用户说「把编号整理一下 / 排连续 / 编号有断号」时用。会一次改动多个编号，之后请以新号为准（拿不准就 get_tree 复核）。无参数。",
  ),
  tool("move", "把某个节点从当前父门移挂到另一个门下。", { id: str("要移动的节点编号"), new_parent: str("目标门编号") }, ["id", "new_parent"]),
  tool(
    "link_existing",
    '把一个【已存在】的节点再挂到另一个门下，形成共享节点（共因事件）。同一个事件完全相同地出现在多个分支下时（如"初期灭火失败"、"共因失效"），务必用本工具复用那一个节点，绝不要用 add_child 再建一份重号的副本。',
    { id: str("已存在节点编号"), new_parent: str("要挂到的门编号") },
    ["id", "new_parent"],
  ),
  tool(
    "add_condition",
    '给任意门（与门/或门/表决门/禁门）加一个条件事件（门旁的六边形），表示"仅当条件成立时"输入才起作用；返回新条件事件的编号，之后可用 set_prob 设它的概率。一个门只能有一个条件。',
    { id: str("要加条件的门编号") },
    ["id"],
  ),
  tool("delete", "删除某个节点及其整棵子树（重操作，需用户确认）。", { id: str("要删除的节点编号") }, ["id"]),
  tool(
    "clear_tree",
    '清空整棵事故树、重置为一个空的顶事件（重操作，需用户确认）。用于"从头开始"或"换一个场景重建"：先 clear_tree 定下顶事件，再用 add_child 等工具自上而下逐步搭建。',
    { top_label: str("新顶事件的名称，如「寝室火灾」") },
    ["top_label"],
  ),
  tool("compute", "对当前整棵树跑定量与结构分析：顶事件概率、最小割集/径集、重要度，并返回问题清单（缺概率的底事件、空门等）。用于验证与找薄弱环节。"),
  tool(
    "ask_user",
    '在需要用户拍板的关键决策点（有几种合理做法时）向用户提一个问题并给出几个可点选的选项，不要在正文里问"A还是B"。返回用户选中的选项文本，多选时以"、"连接。【重要】question 和 options 的文本内一律用中文引号「」，绝不要用英文双引号——英文双引号会破坏参数 JSON，导致这次调用解析失败。',
    {
      question: str("要问用户的问题，简明一句话；" + QUOTES),
      options: { type: "array", items: { type: "string" }, description: "2~4 个可选项，每项一句话（如「仅重组结构，暂不加「管」维度」）；" + QUOTES },
      multi_select: bool("是否允许多选：要用户勾选所有适用的维度或因素时设为 true；不填则为单选，点一下即定。"),
    },
    ["question", "options"],
  ),
  tool(
    "propose_children",
    "为某个节点提出一层直接原因：候选以半透明的样子显示在画布上，用户挑选后才进入事故树，【不改树】。在长按发起的这一轮里这是唯一的输出通道：想好了就调用它，不要只在正文里列出候选（那样画布上什么也没有）。上下文不够就先调 get_tree 或 get_node；拆分维度或门类型有歧义时先调 ask_user。对已有候选的节点再次调用，会替换用户还没决定的候选，保留已打 ✓ 的。【重要】" + QUOTES + "。",
    {
      target_id: str("要给谁补子节点的节点编号（须为顶事件/中间事件/未展开事件）"),
      children: {
        type: "array",
        description: "3~5 条候选；超出的会被丢弃。" + QUOTES,
        items: {
          type: "object",
          properties: { label: str("事件名：一个可判定发生与否的具体事件，不是笼统类别"), rationale: str("一句话说明为什么这是直接原因") },
          required: ["label"],
        },
      },
      gate: str('门类型，只能是 "and" 或 "or"；仅当目标还没有子节点时给出，否则沿用现有门类型，给了也会被忽略。'),
      rename: str("建议给目标节点改的名称：仅当它的名称含糊或仍是默认占位名（如「顶事件」）时，先问过用户，再与候选一并给出；这也只是提案，用户采纳时才生效；名称要具体到能给出概率和对策。"),
    },
    ["target_id", "children"],
  ),
  tool(
    "get_node",
    "只读查某个节点的精确信息：类型、门类型、概率、条件，以及【父节点们】（多个父=共享节点）和【直接子节点】。当你不确定某节点当前挂在谁下面、有哪些子、是不是已展开时，用它核实，不要靠记忆或全量快照猜。",
    { id: str("要查询的节点编号，如 M4 / X3 / T") },
    ["id"],
  ),
  tool(
    "get_tree",
    "只读取【当前完整事故树】的最新文本（结构 + 各门 + 各底事件与概率）。系统提示里的树快照只是本回合开始时的基线；当你连续改了若干步、要看全局、或计算/复核之前拿不准当前样子时，调它取权威现状，别凭记忆猜。无参数。",
  ),
  tool(
    "set_rate",
    "把某基本/未展开事件设为「失效率」模式并给失效率 λ（每单位时间，与任务时间 T 同一时间基准）。用于随时间老化的元件；配合 set_task_time。",
    { id: str("叶子事件编号"), rate: num("失效率 λ（>0）") },
    ["id", "rate"],
  ),
  tool("set_task_time", "设置整个工程的任务时间 T（分析时窗，如任务时长/大修周期）。含失效率事件或动态门的树需要它才能定量。", { t: num("任务时间 T（>0）") }, ["t"]),
  tool(
    "set_dormancy",
    "设置 SPARE 备件门里某「备件」叶子的休眠因子 α：0=冷备（休眠不老化）、1=热备（与主件同速老化）、0~1 之间=温备。仅对备件门里非首位的备件有效。",
    { id: str("备件叶子编号"), alpha: num("休眠因子 α，0~1") },
    ["id", "alpha"],
  ),
  tool(
    "reorder_children",
    "整定某个门的子事件顺序。对优先与门(PAND)/顺序门(SEQ)顺序=失效先后；对备件门(SPARE)首位=主件、其余=备件。order 必须是该门现有全部子的一个排列。",
    { id: str("门的编号"), order: { type: "array", items: { type: "string" }, description: "子事件编号按目标顺序排列（须为该门现有子的全排列）" } },
    ["id", "order"],
  ),
];

/** Calls that wait for the user's confirmation before they run. */
export const majorTools: ReadonlySet<string> = new Set(["delete", "clear_tree"]);

/** The schemas of the named tools, in the order of `treeTools`. */
export function toolsNamed(names: readonly string[]): ToolSchema[] {
  return treeTools.filter((t) => names.includes(t.function.name));
}
