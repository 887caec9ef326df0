import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is built into ui/dist and compiled into the desktop program as its built-in assets.
export default defineConfig({
  plugins: [react()],
  // Deployment settings, fixed when the page is built.
  define: { __TOVRA_WEBSITE__: JSON.stringify((globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.TOVRA_WEBSITE ?? "https://www.tovra.invalid") },
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The built-in assets are served from memory; no inline module preload polyfill.
    modulePreload: { polyfill: false },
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
