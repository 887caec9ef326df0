// The built-in providers of the assistant, their model allow-lists, the base-URL migration and the
// step-by-step guides to an API key. The providers' hosts and console pages are deployment
// settings: fixed when the page is built (see vite.config.ts), with the public endpoints as
// defaults. Pure.

/** Deployment overrides of the providers' addresses, set when the page is built. */
declare const __TOVRA_AI_ENDPOINTS__: Record<string, string> | undefined;

/** The providers' addresses: API base URLs and key-console pages. */
export interface AiEndpoints {
  deepseekBaseUrl: string;
  qwenBaseUrl: string;
  openaiBaseUrl: string;
  siliconflowBaseUrl: string;
  deepseekConsole: string;
  qwenConsole: string;
  openaiConsole: string;
  siliconflowConsole: string;
}

const DEFAULT_ENDPOINTS: AiEndpoints = {
  deepseekBaseUrl: "https://api.deepseek.com/v1",
  qwenBaseUrl: "https://dashscope.aliyuncs.com/api/v1",
  openaiBaseUrl: "https://api.openai.com/v1",
  siliconflowBaseUrl: "https://api.siliconflow.cn/v1",
  deepseekConsole: "https://platform.deepseek.com/",
  qwenConsole: "https://bailian.console.aliyun.com/",
  openaiConsole: "https://platform.openai.com/api-keys",
  siliconflowConsole: "https://cloud.siliconflow.cn/",
};

/** The defaults with the build's overrides (only texts for known names count). */
export function resolveEndpoints(overrides: Record<string, unknown> | undefined): AiEndpoints {
  const out = { ...DEFAULT_ENDPOINTS };
  if (overrides && typeof overrides === "object") {
    for (const name of Object.keys(DEFAULT_ENDPOINTS) as (keyof AiEndpoints)[]) {
      const v = Object.hasOwn(overrides, name) ? overrides[name] : undefined;
      if (typeof v === "string" && v.trim() !== "") out[name] = v.trim();
    }
  }
  return out;
}

export const aiEndpoints: AiEndpoints = resolveEndpoints(typeof __TOVRA_AI_ENDPOINTS__ === "object" ? __TOVRA_AI_ENDPOINTS__ : undefined);

export interface ProviderPreset {
  id: string;
  name: string;
  baseUrl: string;
  /** True only for the entry whose base URL the user types. */
  custom: boolean;
}

export const CUSTOM_PROVIDER = "custom";

/** The presets in the order the picker shows them; the first is the default. */
export const providerPresets: readonly ProviderPreset[] = [
  { id: "deepseek", name: "DeepSeek", baseUrl: aiEndpoints.deepseekBaseUrl, custom: false },
  { id: "qwen", name: "通义千问", baseUrl: aiEndpoints.qwenBaseUrl, custom: false },
  { id: "openai", name: "OpenAI", baseUrl: aiEndpoints.openaiBaseUrl, custom: false },
  { id: "siliconflow", name: "硅基流动", baseUrl: aiEndpoints.siliconflowBaseUrl, custom: false },
  { id: CUSTOM_PROVIDER, name: "自定义", baseUrl: "", custom: true },
];

/** The preset of a provider id, if there is one. */
export function providerById(id: string): ProviderPreset | undefined {
  return providerPresets.find((p) => p.id === id);
}

/** A provider's display name: its preset's name, else its id. */
export function providerName(id: string): string {
  return providerById(id)?.name ?? id;
}

/** The DashScope compatible-mode address on the native API's host. */
function compatibleModeUrl(nativeUrl: string): string | null {
  try {
    return new URL(nativeUrl).origin + "/compatible-mode/v1";
  } catch {
    return null;
  }
}

/** Old base URLs of a provider mapped to the current one. */
export const baseUrlMigrations: Readonly<Record<string, Readonly<Record<string, string>>>> = (() => {
  const old = compatibleModeUrl(aiEndpoints.qwenBaseUrl);
  return { qwen: old ? { [old]: aiEndpoints.qwenBaseUrl } : {} };
})();

/** The current base URL for a stored one: mapped when the provider has an entry for exactly it. */
export function migrateBaseUrl(provider: string, url: string): string {
  const map = Object.hasOwn(baseUrlMigrations, provider) ? baseUrlMigrations[provider] : undefined;
  return map && Object.hasOwn(map, url) ? map[url] : url;
}

/** The chat models offered for two providers, whatever else their services list. */
export const modelAllowLists: Readonly<Record<string, readonly string[]>> = {
  qwen: ["qwen3.7-max", "qwen3.7-plus", "qwen3.6-plus", "qwen3.6-flash", "qwen3.5-omni-plus"],
  siliconflow: [
    "deepseek-ai/DeepSeek-V4-Pro",
    "deepseek-ai/DeepSeek-V4-Flash",
    "Qwen/Qwen3.6-35B-A3B",
    "Qwen/Qwen3.5-122B-A10B",
    "Qwen/Qwen3.5-27B",
    "zai-org/GLM-5.2",
    "moonshotai/Kimi-K2.7-Code",
    "MiniMaxAI/MiniMax-M2.5",
    "meituan-longcat/LongCat-2.0",
    "stepfun-ai/Step-3.5-Flash",
    "inclusionAI/Ling-flash-2.0",
  ],
};

/** The names the provider's allow-list admits, in the order given; all names without a list. */
export function allowedModels(provider: string, names: readonly string[]): string[] {
  const allow = Object.hasOwn(modelAllowLists, provider) ? modelAllowLists[provider] : undefined;
  return allow ? names.filter((n) => allow.includes(n)) : [...names];
}

export type GuideIconName = "globe" | "key" | "plus" | "copy";

export interface KeyGuideStep {
  icon: GuideIconName;
  title: string;
  /** Text in which <b>…</b> marks the bold parts. */
  desc: string;
  link?: { label: string; url: string };
}

export interface KeyGuide {
  brand: string;
  steps: KeyGuideStep[];
}

export const keyGuides: Readonly<Record<string, KeyGuide>> = {
  deepseek: {
    brand: "DeepSeek",
    steps: [
      { icon: "globe", title: "打开 DeepSeek 开放平台", desc: "点下方按钮打开官网，用<b>手机号或邮箱注册 / 登录</b>一个账号。新用户通常有免费额度。", link: { label: "打开 DeepSeek 官网", url: aiEndpoints.deepseekConsole } },
      { icon: "key", title: "进入 API keys 页面", desc: "登录后，点左侧菜单里的<b>「API keys」</b>。" },
      { icon: "plus", title: "创建一个新的 API Key", desc: "点<b>「创建 API key」</b>，随便起个名字（比如 Tovra），确认创建。" },
      { icon: "copy", title: "复制，粘回 Tovra", desc: "复制生成的密钥（<b>只显示这一次</b>，记得马上复制），回到 Tovra 粘进上面的 API Key 输入框。" },
    ],
  },
  qwen: {
    brand: "通义千问",
    steps: [
      { icon: "globe", title: "打开阿里云百炼平台", desc: "点下方按钮打开百炼控制台，用<b>阿里云账号注册 / 登录</b>（通义千问的密钥在这里获取）。", link: { label: "打开阿里云百炼", url: aiEndpoints.qwenConsole } },
      { icon: "key", title: "进入 API-KEY 管理", desc: "在百炼控制台里找到<b>「API-KEY」</b>入口（通常在右上角头像菜单或左侧栏）。" },
      { icon: "plus", title: "创建一个新的 API Key", desc: "点<b>「创建我的 API-KEY」</b>，按提示创建。" },
      { icon: "copy", title: "复制，粘回 Tovra", desc: "复制生成的密钥，回到 Tovra 粘进上面的 API Key 输入框。" },
    ],
  },
  siliconflow: {
    brand: "硅基流动",
    steps: [
      { icon: "globe", title: "打开硅基流动控制台", desc: "点下方按钮打开官网，用<b>手机号注册 / 登录</b>。新用户通常有一笔赠送额度。", link: { label: "打开硅基流动", url: aiEndpoints.siliconflowConsole } },
      { icon: "key", title: "进入 API 密钥页面", desc: "登录后，点左侧栏的<b>「API 密钥」</b>（在「账户管理」下面）。" },
      { icon: "plus", title: "新建一个密钥", desc: "点<b>「新建 API 密钥」</b>，描述随便填（比如 Tovra），确认创建。" },
      { icon: "copy", title: "复制，粘回 Tovra", desc: "复制生成的密钥，回到 Tovra 粘进上面的 API Key 输入框。<b>账户余额为 0 时所有模型都会调用失败</b>，记得先充值或领取赠送额度。" },
    ],
  },
  openai: {
    brand: "OpenAI",
    steps: [
      { icon: "globe", title: "打开 OpenAI 平台", desc: "点下方按钮打开 OpenAI 平台官网，<b>注册 / 登录</b>账号。国内网络通常需要先在下方设置代理才能访问。", link: { label: "打开 OpenAI 平台", url: aiEndpoints.openaiConsole } },
      { icon: "key", title: "进入 API keys 页面", desc: "打开左侧或顶部的<b>「API keys」</b>页面。" },
      { icon: "plus", title: "创建新的 Secret Key", desc: "点<b>「Create new secret key」</b>，起名后创建。" },
      { icon: "copy", title: "复制，粘回 Tovra", desc: "复制生成的密钥（<b>只显示一次</b>），粘回 Tovra。注意 OpenAI 需先<b>绑定支付方式</b>才能调用。" },
    ],
  },
};

/** Whether the provider has a key guide. */
export function hasKeyGuide(provider: string): boolean {
  return Object.hasOwn(keyGuides, provider);
}
