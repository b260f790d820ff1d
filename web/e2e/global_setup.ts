// Starts a static server for web/dist and the local service (on free ports), and
// tells the tests where they are through ORVANE_E2E_* environment variables.
// The shared-views gallery (e2e/gallery) is built here too and served under
// GALLERY_PREFIX, so views that no finished screen shows yet are tested in the browser.
import { spawn, type ChildProcess } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import type { FullConfig } from "@playwright/test";
import { fileURLToPath } from "node:url";
// @ts-expect-error -- a plain module shared with the full-stack tests
import { xss_reply_scripts } from "./fixtures/xss_reply.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web_root = path.resolve(here, "..");
const dist = path.join(web_root, "dist");
const gallery_src = path.join(here, "gallery");
const gallery_out = path.join(web_root, "test-results", "gallery");
export const GALLERY_PREFIX = "/__gallery/";
const service_bin = process.env.ORVANE_SERVICE_BIN || path.resolve(web_root, "../service/build/orvane-service");
// The service's clock runs this many times faster than real time, so a task plan of a
// minute runs in a second or two. Sign-in codes (5 min) and resend intervals (60 s)
// run on the same clock: 7.5 s and 1.5 s of real time, ample for the tests.
export const SERVICE_TIME_SCALE = 40;

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".woff2": "font/woff2",
};

async function build_gallery(): Promise<void> {
  const [{ build }, { default: react }, { default: tailwindcss }] = await Promise.all([
    import("vite"),
    import("@vitejs/plugin-react"),
    import("@tailwindcss/vite"),
  ]);
  await build({
    configFile: false,
    logLevel: "warn",
    root: gallery_src,
    base: GALLERY_PREFIX,
    publicDir: false,
    plugins: [react(), tailwindcss()],
    resolve: { alias: { "@": web_root } },
    build: { outDir: gallery_out, emptyOutDir: true, target: "es2022", reportCompressedSize: false },
  });
}

function start_static_server(): Promise<{ server: http.Server; origin: string }> {
  const dist_root = fs.realpathSync(dist);
  const gallery_root = fs.realpathSync(gallery_out);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://localhost");
    const in_gallery = url.pathname.startsWith(GALLERY_PREFIX);
    const root = in_gallery ? gallery_root : dist_root;
    const relative = in_gallery ? url.pathname.slice(GALLERY_PREFIX.length - 1) : url.pathname;
    let file = path.resolve(root, "." + decodeURIComponent(relative));
    // Stay inside dist; anything else (and every unknown path) gets the index page.
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      file = path.join(root, "index.html");
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      if (!address || typeof address === "string") return reject(new Error("static server has no port"));
      resolve({ server, origin: `http://127.0.0.1:${address.port}` });
    });
  });
}

const CHAT_SCRIPTS = path.join(here, "fixtures", "chat_scripts.json");
const XSS_CORPUS = path.join(here, "fixtures", "xss_corpus.json");
export const XSS_KEYWORDS = { answer: "XSS语料回答", choice: "XSS语料选项" } as const;

/** The chat tests' own replies plus the XSS corpus as two replies, in one scripts file. */
function write_agent_scripts(data_dir: string): string {
  const corpus = JSON.parse(fs.readFileSync(XSS_CORPUS, "utf8"));
  const scripts = [...JSON.parse(fs.readFileSync(CHAT_SCRIPTS, "utf8")), ...xss_reply_scripts(corpus, XSS_KEYWORDS.answer, XSS_KEYWORDS.choice)];
  const file = path.join(data_dir, "agent-scripts.json");
  fs.writeFileSync(file, JSON.stringify(scripts));
  return file;
}

export const E2E_EXPORT_MAX_ROWS = 30;

// Small parts, so the browser tests take the multipart road with files of a few hundred KB.
export const E2E_UPLOAD_PART_SIZE = 64 * 1024;

function start_service(allow_origin: string, data_dir: string): Promise<{ child: ChildProcess; port: number; store_port: number }> {
  if (!fs.existsSync(service_bin)) {
    throw new Error(`local service not built: ${service_bin} (cmake -S service -B service/build && cmake --build service/build -j2)`);
  }
  const args = [
    "--port", "0", "--object-store-port", "0", "--upload-part-size", String(E2E_UPLOAD_PART_SIZE),
    "--data-dir", data_dir, "--allow-origin", allow_origin, "--time-scale", String(SERVICE_TIME_SCALE),
    // Replies stream without pauses; the extra scripts give the chat tests replies they can rely on.
    "--agent-pace", "0", "--agent-scripts", write_agent_scripts(data_dir),
    // Between the administrator's content rows of 7 days and of 90: the 7-day export
    // succeeds and the 90-day one fails, as a real over-large export would.
    "--export-max-rows", String(E2E_EXPORT_MAX_ROWS),
  ];
  const child = spawn(service_bin, args, {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not listen within 20 s:\n${output}`)), 20_000);
    const on_data = (chunk: Buffer) => {
      output += chunk.toString("utf8");
      const match = output.match(/^listening on http:\/\/127\.0\.0\.1:(\d+)/m);
      const store = output.match(/object store listening on http:\/\/127\.0\.0\.1:(\d+)/);
      if (match && store) {
        clearTimeout(timer);
        // Keep draining so a chatty log never blocks the service on a full pipe.
        child.stdout!.removeListener("data", on_data);
        child.stderr!.removeListener("data", on_data);
        child.stdout!.resume();
        child.stderr!.resume();
        resolve({ child, port: Number(match[1]), store_port: Number(store[1]) });
      }
    };
    child.stdout!.on("data", on_data);
    child.stderr!.on("data", on_data);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`service exited (${code ?? signal}) before listening:\n${output}`));
    });
  });
}

type RunningService = { child: ChildProcess; port: number; store_port: number; data_dir: string };

async function stop_service(service: RunningService): Promise<void> {
  await new Promise<void>((resolve) => {
    if (service.child.exitCode !== null) return resolve();
    service.child.once("exit", () => resolve());
    service.child.kill("SIGTERM");
    setTimeout(() => service.child.kill("SIGKILL"), 5_000).unref();
  });
  fs.rmSync(service.data_dir, { recursive: true, force: true });
}

/**
 * One service per worker: spec files that run side by side then never see each
 * other's changes, and each file meets the demo data as seeded or as changed by the
 * files that ran before it in the same lane. helpers.ts picks the lane's service by
 * the worker's parallel index.
 */
export default async function global_setup(config: FullConfig) {
  if (!fs.existsSync(path.join(dist, "index.html"))) throw new Error("web/dist is missing: run npm run build first");
  await build_gallery();
  const { server, origin } = await start_static_server();
  const lanes = Math.max(1, config.workers);
  const started = await Promise.allSettled(
    Array.from({ length: lanes }, async () => {
      const data_dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-e2e-service-"));
      try {
        return { ...(await start_service(origin, data_dir)), data_dir };
      } catch (error) {
        fs.rmSync(data_dir, { recursive: true, force: true });
        throw error;
      }
    }),
  );
  const services = started.flatMap((result) => (result.status === "fulfilled" ? [result.value] : []));
  const failure = started.find((result) => result.status === "rejected");
  if (failure) {
    await Promise.all(services.map(stop_service));
    server.close();
    throw (failure as PromiseRejectedResult).reason;
  }
  process.env.ORVANE_E2E_PAGE_ORIGIN = origin;
  services.forEach((service, lane) => {
    process.env[`ORVANE_E2E_API_BASE_${lane}`] = `http://127.0.0.1:${service.port}/api/v1`;
    process.env[`ORVANE_E2E_OBJECT_STORE_${lane}`] = `http://127.0.0.1:${service.store_port}`;
    process.env[`ORVANE_E2E_SERVICE_LOG_${lane}`] = path.join(service.data_dir, "service.log");
  });

  return async () => {
    await Promise.all(services.map(stop_service));
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  };
}
