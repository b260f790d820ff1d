import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

const web_root = fileURLToPath(new URL(".", import.meta.url));

// The index page lives in public/ (with the favicon under public/static, copied
// verbatim to the output root as /logo.png). Source folders sit beside it.
export default defineConfig({
  root: fileURLToPath(new URL("./public", import.meta.url)),
  publicDir: "static",
  base: "/",
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": web_root } },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
  },
  server: { host: "localhost", port: 5173, strictPort: true, fs: { allow: [web_root] } },
  test: {
    root: web_root,
    environment: "jsdom",
    include: ["{core,session,layout,agent,content,leads,planning,billing,admin}/**/*.test.{ts,tsx}"],
    setupFiles: ["./core/test_setup.ts"],
  },
});
