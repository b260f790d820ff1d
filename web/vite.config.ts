import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

const web_root = fileURLToPath(new URL(".", import.meta.url));

// index.html sits in public/ (the dev server's root) and loads ../core/main.tsx, which
// the browser would ask for as /core/main.tsx under that root. In development point it
// at the file itself, so the entry has one URL and is never evaluated twice.
function dev_entry_outside_root(): Plugin {
  return {
    name: "orvane-dev-entry-outside-root",
    apply: "serve",
    transformIndexHtml: {
      order: "pre",
      handler: (html) => html.replace(/(src|href)="\.\.\//g, `$1="/@fs${web_root}`),
    },
  };
}

// The index page lives in public/ (with the favicon under public/static, copied
// verbatim to the output root as /logo.png). Source folders sit beside it.
export default defineConfig({
  root: fileURLToPath(new URL("./public", import.meta.url)),
  publicDir: "static",
  base: "/",
  plugins: [dev_entry_outside_root(), react(), tailwindcss()],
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
