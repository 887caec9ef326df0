import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

// The assistant providers' addresses that a deployment overrides (ui/assistant/presets.ts holds
// the defaults): API base URLs and the key guides' console pages.
const AI_ENDPOINT_VARS: Record<string, string> = {
  deepseekBaseUrl: "TOVRA_AI_DEEPSEEK_BASE_URL",
  qwenBaseUrl: "TOVRA_AI_QWEN_BASE_URL",
  openaiBaseUrl: "TOVRA_AI_OPENAI_BASE_URL",
  siliconflowBaseUrl: "TOVRA_AI_SILICONFLOW_BASE_URL",
  deepseekConsole: "TOVRA_AI_DEEPSEEK_CONSOLE",
  qwenConsole: "TOVRA_AI_QWEN_CONSOLE",
  openaiConsole: "TOVRA_AI_OPENAI_CONSOLE",
  siliconflowConsole: "TOVRA_AI_SILICONFLOW_CONSOLE",
};
const aiEndpoints = Object.fromEntries(Object.entries(AI_ENDPOINT_VARS).flatMap(([name, v]) => (env[v] ? [[name, env[v]]] : [])));

// The page is built into ui/dist and compiled into the desktop program as its built-in assets.
export default defineConfig({
  plugins: [react()],
  // Deployment settings, fixed when the page is built.
  define: {
    __TOVRA_WEBSITE__: JSON.stringify(env.TOVRA_WEBSITE ?? "https://www.tovra.invalid"),
    __TOVRA_AI_ENDPOINTS__: JSON.stringify(aiEndpoints),
  },
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The built-in assets are served from memory; no inline module preload polyfill.
    modulePreload: { polyfill: false },
    // The licences of the bundled packages, in dist/.vite/license.md: the installers' copyright
    // file carries them.
    license: true,
  },
  test: {
    globals: true,
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // Tests check behaviour, never speed: a loaded machine must not fail the property tests.
    testTimeout: 30000,
  },
});
