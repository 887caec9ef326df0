// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { gate, leaf, project as makeProject } from "../../document/testProjects";
import { setNativeBridge, type NativeBridge } from "../../native";
import { openDocTab, selectPath, useDocumentStore, useUiStore } from "../../store";
import { useAiConfigStore } from "../aiConfigStore";
import { useConversationStore, type ConversationMessage, type PendingChoice } from "../conversationStore";
import { AiPanel, AiRail } from "./AiPanel";

const counted = vi.hoisted(() => ({ renders: [] as string[] }));
vi.mock("./modelText", async (importOriginal) => {
  const real = await importOriginal<typeof import("./modelText")>();
  return {
    ...real,
    // Every answer's render passes its text through here once: the count of renders per answer.
    replaceToolNames: (text: string) => {
      counted.renders.push(text);
      return real.replaceToolNames(text);
    },
  };
});

const native = vi.hoisted(() => ({
  keyed: new Set<string>(),
  models: {} as Record<string, string[]>,
  calls: [] as [string, Record<string, unknown>][],
  // Key-status answers held back until the promise settles, per provider.
  keyHeld: {} as Record<string, Promise<void>>,
}));

const bridge: NativeBridge = {
  invoke: async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    native.calls.push([cmd, args]);
    if (cmd === "ai_key_status") {
      await native.keyHeld[String(args.provider)];
      return native.keyed.has(String(args.provider)) as T;
    }
    if (cmd === "ai_list_models") {
      const list = native.models[String(args.provider)];
      if (!list) throw "HTTP 401";
      return list as T;
    }
    return null as T;
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

const conv = {
  sendAgent: vi.fn(async () => ({}) as never),
  stop: vi.fn(),
  clear: vi.fn(),
  resolveConfirm: vi.fn(),
  resolveChoice: vi.fn(),
};

let docId = "";
const tree = () =>
  makeProject([
    gate("T", "or", ["M1", "X3"], { label: "系统失效" }),
    gate("M1", "and", ["X1", "X2"], { label: "Main pump" }),
    leaf("X1", "basic", { label: "泵" }),
    leaf("X2", "basic", { label: "motor" }),
    leaf("X3", "basic", { label: "电源" }),
  ]);

function setConversation(messages: ConversationMessage[], extra: Partial<ReturnType<typeof useConversationStore.getState>> = {}) {
  act(() => useConversationStore.setState({ conversations: { [docId]: messages }, ...extra }));
}

beforeEach(() => {
  setNativeBridge(bridge);
  native.keyed = new Set();
  native.models = {};
  native.calls = [];
  native.keyHeld = {};
  counted.renders.length = 0;
  for (const f of Object.values(conv)) f.mockClear();
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
  docId = openDocTab(tree());
  useConversationStore.setState({ conversations: {}, streaming: {}, pendingConfirm: {}, pendingChoice: {}, ...conv });
  useAiConfigStore.setState({ provider: "openai", model: "gpt-4o", baseUrl: "https://api.example/v1", sessionKeys: {}, modelsByProvider: {}, thinking: false });
  useUiStore.setState({ aiCollapsed: false, aiSettingsOpen: false });
});

afterEach(() => {
  cleanup();
  setNativeBridge(null);
});

const input = () => screen.getByTestId("ai-input") as HTMLTextAreaElement;
const sendButton = () => screen.getByTestId("ai-send") as HTMLButtonElement;

function imageFile(name = "a.png", size = 10): File {
  const f = new File([new Uint8Array(size)], name, { type: "image/png" });
  return f;
}

function paste(files: File[]) {
  const ev = new Event("paste", { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
  ev.clipboardData = { files, getData: () => "", types: ["Files"] };
  fireEvent(input(), ev);
  return ev;
}

describe("the composer", () => {
  it("sends on Enter, keeps Shift+Enter as a new line, and empties itself", async () => {
    const user = userEvent.setup();
    render(<AiPanel />);
    expect(sendButton().disabled).toBe(true);
    await user.type(input(), "  第一行{Shift>}{Enter}{/Shift}第二行  ");
    expect(input().value).toBe("  第一行\n第二行  ");
    await user.keyboard("{Enter}");
    expect(conv.sendAgent).toHaveBeenCalledWith(docId, "第一行\n第二行", false, undefined);
    expect(input().value).toBe("");
  });

  it("picks a node with @, Enter and sends the mention suffix", async () => {
    const user = userEvent.setup();
    render(<AiPanel />);
    await user.type(input(), "看看 @m");
    const options = within(screen.getByTestId("ai-mention-list")).getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["M1Main pump", "X2motor"]);
    await user.keyboard("{Enter}");
    expect(screen.queryByTestId("ai-mention-list")).toBeNull();
    expect(input().value).toBe("看看 ");
    expect(screen.getByTestId("ai-mention-chip").textContent).toBe("@M1「Main pump」");
    await user.click(sendButton());
    expect(conv.sendAgent).toHaveBeenCalledWith(docId, "看看 （涉及节点：M1「Main pump」）", false, undefined);
  });

  it("sends a message made of a mention alone; Escape closes the list; a mention chip can be removed", async () => {
    const user = userEvent.setup();
    render(<AiPanel />);
    await user.type(input(), "@x3");
    await user.keyboard("{Tab}");
    await user.type(input(), "@");
    expect(within(screen.getByTestId("ai-mention-list")).getAllByRole("option")).toHaveLength(5);
    await user.keyboard("{Escape}");
    expect(screen.queryByTestId("ai-mention-list")).toBeNull();
    await user.clear(input());
    await user.type(input(), "@X1{Enter}");
    await user.click(screen.getByLabelText("移除 X1"));
    await user.click(sendButton());
    expect(conv.sendAgent).toHaveBeenCalledWith(docId, "（涉及节点：X3「电源」）", false, undefined);
  });

  it("shows the selected node and clears the selection", async () => {
    const user = userEvent.setup();
    act(() => selectPath(["T", "M1", "X1"]));
    render(<AiPanel />);
    expect(screen.getByTestId("ai-selected-chip").textContent).toContain("▸ 当前：X1「泵」");
    await user.click(screen.getByLabelText("取消选中"));
    expect(screen.queryByTestId("ai-selected-chip")).toBeNull();
  });

  it.each<[string, boolean, boolean]>([
    ["deepseek-chat", false, false],
    ["deepseek-reasoner", false, true],
    ["gpt-4o", true, false],
    ["o3-mini", true, true],
  ])("with %s images are %s and the thinking switch shows: %s", async (model, images, thinking) => {
    const user = userEvent.setup();
    useAiConfigStore.setState({ model });
    render(<AiPanel />);
    await user.click(screen.getByLabelText("添加内容"));
    const item = screen.getByRole("menuitem", { name: /上传图片/ }) as HTMLButtonElement;
    expect(item.disabled).toBe(!images);
    expect(item.title).toBe(images ? "" : "当前模型不支持图片，请切换到支持视觉的模型");
    expect((screen.getByRole("menuitem", { name: /上传文档/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByLabelText("深度思考") !== null).toBe(thinking);
    const ev = paste([imageFile()]);
    expect(ev.defaultPrevented).toBe(true);
    if (images) await waitFor(() => expect(screen.getAllByTestId("ai-attached-image")).toHaveLength(1));
    else {
      await new Promise((r) => setTimeout(r, 50));
      expect(screen.queryAllByTestId("ai-attached-image")).toHaveLength(0);
    }
  });

  it("attaches at most 5 images of at most 5 MiB and sends them as data URLs with the thinking flag", async () => {
    const user = userEvent.setup();
    useAiConfigStore.setState({ model: "o3-mini" });
    render(<AiPanel />);
    await user.click(screen.getByLabelText("深度思考"));
    expect(useAiConfigStore.getState().thinking).toBe(true);
    const files = [imageFile("big.png", 5_242_881), new File(["x"], "t.txt", { type: "text/plain" }), ...Array.from({ length: 6 }, (_, i) => imageFile(`${i}.png`))];
    const chooser = screen.getByTestId("ai-file-input") as HTMLInputElement;
    await user.upload(chooser, files);
    await waitFor(() => expect(screen.getAllByTestId("ai-attached-image")).toHaveLength(5));
    paste([imageFile("more.png")]);
    await new Promise((r) => setTimeout(r, 30));
    expect(screen.getAllByTestId("ai-attached-image")).toHaveLength(5);
    await user.click(screen.getAllByLabelText("移除图片")[0]);
    expect(screen.getAllByTestId("ai-attached-image")).toHaveLength(4);
    await user.click(sendButton());
    const [, text, thinking, images] = conv.sendAgent.mock.calls[0] as unknown as [string, string, boolean, string[]];
    expect([text, thinking, images.length]).toEqual(["", true, 4]);
    expect(images.every((u) => u.startsWith("data:image/png;base64,"))).toBe(true);
  });

  it("shows stop while the document streams", async () => {
    const user = userEvent.setup();
    render(<AiPanel />);
    await user.type(input(), "hi");
    setConversation([], { streaming: { [docId]: true } });
    expect(screen.queryByTestId("ai-send")).toBeNull();
    await user.keyboard("{Enter}");
    expect(conv.sendAgent).not.toHaveBeenCalled();
    const stop = screen.getByTestId("ai-stop");
    expect([stop.title, stop.className]).toEqual(["停止", "tovra-breathe"]);
    await user.click(stop);
    expect(conv.stop).toHaveBeenCalledWith(docId);
  });
});

describe("the conversation", () => {
  const assistant = (content: string, extra: Partial<Extract<ConversationMessage, { role: "assistant" }>> = {}): ConversationMessage => ({ role: "assistant", content, steps: [], ...extra });

  it("shows user bubbles, hides hidden messages, and thinks while the streaming answer is empty", () => {
    setConversation([{ role: "user", content: "建树", images: ["data:image/png;base64,AA=="] }, { role: "user", content: "（系统）编号变更", hidden: true }, assistant("")], { streaming: { [docId]: true } });
    render(<AiPanel />);
    expect(screen.getAllByTestId("ai-msg-user")).toHaveLength(1);
    expect(screen.getByTestId("ai-msg-user").querySelector("img")).not.toBeNull();
    expect(screen.getByTestId("ai-msg-assistant").textContent).toBe("思考中…");
    expect(screen.queryByText(/编号变更/)).toBeNull();
  });

  it("shows reasoning, sources and steps of an answer", async () => {
    const user = userEvent.setup();
    setConversation([
      assistant("答[ref_1]", {
        reasoning: "先想",
        sources: [{ index: 1, title: "", url: "https://example.org/a", site_name: "无" }],
        steps: [
          { id: "1", tool: "add_child", summary: "加子事件「泵」", status: "done" },
          { id: "2", tool: "delete", summary: "删除 T", status: "error", detail: "不能删除顶事件" },
          { id: "3", tool: "delete", summary: "删除 X1", status: "awaiting-confirm" },
          { id: "4", tool: "set_prob", summary: "set_prob X1", status: "running", detail: "set_prob X1" },
          { id: "5", tool: "clear_tree", summary: "清空", status: "skipped" },
        ],
      }),
    ]);
    render(<AiPanel />);
    expect(screen.queryByTestId("ai-reasoning")).toBeNull();
    await user.click(screen.getByText("Reasoning"));
    expect(screen.getByTestId("ai-reasoning").textContent).toBe("先想");
    expect(screen.getByTestId("ai-sources-toggle").textContent).toContain("参考了 1 个来源");
    await user.click(screen.getByTestId("ai-sources-toggle"));
    expect(screen.getByTestId("ai-source-item-0").textContent).toBe("1https://example.org/a");
    await user.click(screen.getByTestId("ai-source-item-0"));
    expect(native.calls).toContainEqual(["open_url", { url: "https://example.org/a" }]);
    const steps = screen.getAllByTestId("ai-step");
    expect(steps.map((s) => [s.dataset.status, s.textContent])).toEqual([
      ["done", "加子事件「泵」"],
      ["error", "删除 T（不能删除顶事件）"],
      ["running", "set_prob X1"],
      ["skipped", "清空"],
    ]);
  });

  it("offers the AI settings under a request that failed for want of an API key, and only there", async () => {
    const user = userEvent.setup();
    setConversation([assistant("**请求失败**：网络连接失败"), assistant("**请求失败**：未配置 API Key")]);
    render(<AiPanel />);
    const answers = screen.getAllByTestId("ai-msg-assistant");
    expect(within(answers[0]).queryByTestId("ai-open-settings")).toBeNull();
    await user.click(within(answers[1]).getByTestId("ai-open-settings"));
    expect(useUiStore.getState().aiSettingsOpen).toBe(true);
  });

  it("asks the waiting confirmation under the last assistant message, also past a hidden note", async () => {
    const user = userEvent.setup();
    setConversation(
      [assistant("第一轮"), assistant("第二轮", { steps: [{ id: "d", tool: "delete", summary: "删除 X1", status: "awaiting-confirm" }] }), { role: "user", content: "（系统）节点编号已变更", hidden: true }],
      { streaming: { [docId]: true }, pendingConfirm: { [docId]: { summary: "删除 X1" } } },
    );
    render(<AiPanel />);
    const answers = screen.getAllByTestId("ai-msg-assistant");
    expect(within(answers[0]).queryByTestId("ai-confirm")).toBeNull();
    const box = within(answers[1]).getByTestId("ai-confirm");
    expect(box.textContent).toContain("删除 X1？");
    await user.click(within(box).getByText("确认"));
    await user.click(within(box).getByText("跳过"));
    expect(conv.resolveConfirm.mock.calls).toEqual([
      [docId, true],
      [docId, false],
    ]);
  });

  it.each<[string, PendingChoice, string[], string]>([
    ["a single choice answers at once", { question: "用哪种门？", options: ["与门", "或门"], multi: false }, ["或门"], "或门"],
    ["a multiple choice answers the ticked in list order", { question: "哪些原因？", options: ["甲", "乙", "丙"], multi: true }, ["丙", "甲"], "甲、丙"],
  ])("%s", async (_, choice, clicks, answer) => {
    const user = userEvent.setup();
    setConversation([assistant("请选")], { streaming: { [docId]: true }, pendingChoice: { [docId]: choice } });
    render(<AiPanel />);
    const prompt = screen.getByTestId("ai-choice");
    expect(prompt.textContent).toContain(choice.question + (choice.multi ? "（可多选）" : ""));
    if (choice.multi) expect((within(prompt).getByRole("button", { name: /^确认/ }) as HTMLButtonElement).disabled).toBe(true);
    for (const c of clicks) await user.click(within(prompt).getByRole("button", { name: new RegExp(c) }));
    if (choice.multi) {
      const ok = within(prompt).getByRole("button", { name: /^确认/ });
      expect(ok.textContent).toBe(`确认（${clicks.length}）`);
      await user.click(ok);
    }
    expect(conv.resolveChoice).toHaveBeenCalledWith(docId, answer);
  });

  it("re-renders only the growing answer when a streamed token arrives", () => {
    const many: ConversationMessage[] = [];
    for (let i = 0; i < 20; i++) many.push({ role: "user", content: `问 ${i}` }, assistant(`答 $x_${i}$`));
    setConversation(many, { streaming: { [docId]: true } });
    render(<AiPanel />);
    expect(counted.renders).toHaveLength(20);
    counted.renders.length = 0;
    const grown = [...many.slice(0, -1), assistant("答 $x_19$ 又")];
    setConversation(grown, { streaming: { [docId]: true } });
    expect(counted.renders).toEqual(["答 $x_19$ 又"]);
  });

  it("starts a new conversation, stopping a running turn first", async () => {
    const user = userEvent.setup();
    setConversation([assistant("x")], { streaming: { [docId]: true } });
    useConversationStore.setState({ isStreaming: (id: string) => useConversationStore.getState().streaming[id] === true });
    render(<AiPanel />);
    await user.click(screen.getByLabelText("新对话"));
    expect(conv.stop).toHaveBeenCalledWith(docId);
    expect(conv.clear).toHaveBeenCalledWith(docId);
    expect(conv.stop.mock.invocationCallOrder[0]).toBeLessThan(conv.clear.mock.invocationCallOrder[0]);
  });
});

describe("the header and the rail", () => {
  it("opens the settings, collapses, and the rail expands", async () => {
    const user = userEvent.setup();
    render(<AiPanel />);
    await user.click(screen.getByLabelText("AI 设置"));
    expect(useUiStore.getState().aiSettingsOpen).toBe(true);
    await user.click(screen.getByTestId("ai-collapse-btn"));
    expect(useUiStore.getState().aiCollapsed).toBe(true);
    cleanup();
    render(<AiRail />);
    await user.click(screen.getByLabelText("展开 AI 对话"));
    expect(useUiStore.getState().aiCollapsed).toBe(false);
  });

  it("lists the models of the providers with a key and switches provider and model", async () => {
    const user = userEvent.setup();
    native.keyed = new Set(["deepseek"]);
    native.models = { deepseek: ["deepseek-chat", "deepseek-reasoner"], siliconflow: ["Qwen/Qwen3.5-27B", "other/Model"], qwen: ["qwen3.7-max"] };
    useAiConfigStore.setState({ sessionKeys: { siliconflow: "sk-typed" } });
    render(<AiPanel />);
    expect(screen.getByTestId("ai-model-name").textContent).toBe("gpt-4o");
    await user.click(screen.getByTestId("ai-model-switch"));
    await waitFor(() => expect(screen.getAllByTestId("ai-model-option")).toHaveLength(3));
    expect(screen.getAllByTestId("ai-model-option").map((b) => [b.textContent, b.title])).toEqual([
      ["deepseek-chat", "deepseek-chat"],
      ["deepseek-reasoner", "deepseek-reasoner"],
      ["Qwen3.5-27B", "Qwen/Qwen3.5-27B"],
    ]);
    const listed = native.calls.filter(([c]) => c === "ai_list_models").map(([, a]) => [a.provider, a.key]);
    expect(listed.sort()).toEqual([
      ["deepseek", null],
      ["siliconflow", "sk-typed"],
    ]);
    await user.click(screen.getAllByTestId("ai-model-option")[2]);
    expect(useAiConfigStore.getState()).toMatchObject({ provider: "siliconflow", model: "Qwen/Qwen3.5-27B" });
    expect(screen.queryByTestId("ai-model-list")).toBeNull();
    expect(screen.getByTestId("ai-model-name").textContent).toBe("Qwen3.5-27B");
    // Lists already fetched are not fetched again.
    await user.click(screen.getByTestId("ai-model-switch"));
    await waitFor(() => expect(screen.getAllByTestId("ai-model-option")).toHaveLength(3));
    expect(native.calls.filter(([c]) => c === "ai_list_models")).toHaveLength(2);
  });

  it("keeps the listed groups while the keys are read again, and then drops a provider whose key is gone", async () => {
    const user = userEvent.setup();
    native.keyed = new Set(["deepseek", "siliconflow"]);
    native.models = { deepseek: ["deepseek-chat"], siliconflow: ["Qwen/Qwen3.5-27B"] };
    render(<AiPanel />);
    const titles = () => screen.queryAllByTestId("ai-model-option").map((b) => b.title);
    await user.click(screen.getByTestId("ai-model-switch"));
    await waitFor(() => expect(titles()).toEqual(["deepseek-chat", "Qwen/Qwen3.5-27B"]));
    await user.click(screen.getByTestId("ai-model-switch"));
    // Opened again: DeepSeek's key status answers at once, SiliconFlow's is held back, and its
    // group must not vanish meanwhile. Then its key turns out removed.
    let release = () => {};
    native.keyHeld.siliconflow = new Promise<void>((r) => (release = r));
    native.keyed.delete("siliconflow");
    native.calls = [];
    await user.click(screen.getByTestId("ai-model-switch"));
    await waitFor(() => expect(native.calls.filter(([c]) => c === "ai_key_status")).toHaveLength(5));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(titles()).toEqual(["deepseek-chat", "Qwen/Qwen3.5-27B"]);
    release();
    await waitFor(() => expect(titles()).toEqual(["deepseek-chat"]));
  });

  it("says so when no provider has a key", async () => {
    const user = userEvent.setup();
    useAiConfigStore.setState({ model: "" });
    render(<AiPanel />);
    expect(screen.getByTestId("ai-model-name").textContent).toBe("未设置模型");
    await user.click(screen.getByTestId("ai-model-switch"));
    await waitFor(() => expect(native.calls.filter(([c]) => c === "ai_key_status")).toHaveLength(5));
    expect(screen.getByTestId("ai-model-list").textContent).toContain("尚未配置服务商，点下方设置添加密钥。");
    await user.click(screen.getByText(/更多设置/));
    expect(useUiStore.getState().aiSettingsOpen).toBe(true);
  });
});
