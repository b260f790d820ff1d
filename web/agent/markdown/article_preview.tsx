import { useEffect, useState } from "react";
import { LoaderCircle, Newspaper } from "lucide-react";
import { fetch_asset_thumbnail } from "@/agent/media/media_api";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { article_asset_ids, article_frame_document, sanitize_article_html, substitute_assets } from "./article";

export const ARTICLE_IMAGE_WIDTH = 960;

export type ArticlePreviewState = { html: string; is_loading: boolean; failed_images: number };

function read_as_data_url(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("empty")));
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(blob);
  });
}

// A streamed reply hands finished blocks over to a new place in the tree, which
// mounts the preview again: the prepared article is kept per text, so its images
// are still fetched once. A few texts are enough for the replies on screen.
const prepared = new Map<string, { promise: Promise<ArticlePreviewState>; settled: ArticlePreviewState | null }>();
const PREPARED_LIMIT = 16;

function prepare(source: string, html: string, ids: string[]) {
  const known = prepared.get(source);
  if (known) return known;
  const entry: { promise: Promise<ArticlePreviewState>; settled: ArticlePreviewState | null } = { promise: Promise.resolve(null!), settled: null };
  entry.promise = Promise.allSettled(
    ids.map(async (id) => [id, await read_as_data_url(await fetch_asset_thumbnail(id, undefined, ARTICLE_IMAGE_WIDTH))] as const),
  ).then((results) => {
    const loaded = new Map<string, string>();
    for (const result of results) if (result.status === "fulfilled") loaded.set(result.value[0], result.value[1]);
    entry.settled = { html: substitute_assets(html, loaded), is_loading: false, failed_images: ids.length - loaded.size };
    return entry.settled;
  });
  prepared.set(source, entry);
  if (prepared.size > PREPARED_LIMIT) prepared.delete(prepared.keys().next().value!);
  return entry;
}

/**
 * The article ready for the frame: sanitised at once, then with its asset images
 * inlined as data URLs (the frame has a unique origin and cannot fetch them with
 * the user's token). Answers for an earlier text are dropped.
 */
export function use_article_preview(source: string): ArticlePreviewState {
  const [state, set_state] = useState<ArticlePreviewState & { source: string | null }>({
    source: null,
    html: "",
    is_loading: true,
    failed_images: 0,
  });
  useEffect(() => {
    const html = sanitize_article_html(source);
    const ids = article_asset_ids(html);
    if (ids.length === 0) {
      set_state({ source, html, is_loading: false, failed_images: 0 });
      return;
    }
    const entry = prepare(source, html, ids);
    if (entry.settled) {
      set_state({ source, ...entry.settled });
      return;
    }
    set_state({ source, html, is_loading: true, failed_images: 0 });
    let live = true;
    void entry.promise.then((settled) => {
      if (live) set_state({ source, ...settled });
    });
    return () => {
      live = false;
    };
  }, [source]);
  if (state.source !== source) {
    const settled = prepared.get(source)?.settled;
    return settled ?? { html: sanitize_article_html(source), is_loading: true, failed_images: 0 };
  }
  return state;
}

export function ArticlePreview({ html }: { html: string }) {
  const preview = use_article_preview(html);
  return (
    <div data-slot="article-preview" className="my-3 overflow-hidden rounded-md border border-line bg-card">
      <Tabs defaultValue="preview" className="gap-0">
        <header className="flex flex-wrap items-center gap-2 border-b border-line px-3 py-2">
          <Newspaper aria-hidden className="size-4 text-fg-muted" />
          <span className="text-sm font-medium">公众号排版预览</span>
          <span className="ml-auto flex items-center gap-3">
            {preview.failed_images > 0 && <span className="text-xs text-warning">{preview.failed_images} 张图片未加载</span>}
            <TabsList>
              <TabsTrigger value="preview">预览</TabsTrigger>
              <TabsTrigger value="source">源码</TabsTrigger>
            </TabsList>
          </span>
        </header>
        <TabsContent value="preview" className="relative m-0">
          <iframe
            title="公众号排版预览"
            sandbox=""
            srcDoc={article_frame_document(preview.html)}
            className="block h-[560px] w-full border-0 bg-white"
          />
          {preview.is_loading && (
            <div role="status" className="absolute inset-0 flex items-center justify-center gap-2 bg-white text-sm text-neutral-600">
              <LoaderCircle aria-hidden className="size-4 animate-spin" />
              加载正文图片…
            </div>
          )}
        </TabsContent>
        <TabsContent value="source" className="m-0">
          <pre className="max-h-[560px] overflow-auto p-3 font-mono text-xs leading-5 whitespace-pre-wrap break-all">{html}</pre>
        </TabsContent>
      </Tabs>
    </div>
  );
}
