import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The shell serves the page from its own scheme at the root, so absolute
  // asset paths ("/assets/...") resolve against the page's origin.
  base: "/",
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    // No module-preload polyfill: it would be an inline script, which the
    // page's security policy refuses.
    modulePreload: { polyfill: false },
    // Let the desktop shell's custom scheme rely on stable, flat names.
    assetsDir: "assets",
    target: "es2022",
  },
  test: {
    include: ["src/**/*.test.ts", "tests/**/*.test.ts"],
    environment: "node",
    // A busy machine can take many seconds over a test that takes milliseconds here.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
