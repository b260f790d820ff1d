// The content page's publishing views against the real service, for the browser
// tests, before (and apart from) the page that hosts them. Opened as the gallery with
// "#publishing?view=panel&item={content id}", "#publishing?view=records" or
// "#publishing?view=calendar" after the test has put a token into the stand-in's vault.
import { useCallback, useEffect, useState } from "react";
import { api_request } from "@/core/api";
import { TooltipProvider } from "@/core/ui/tooltip";
import { load_profile, session_store } from "@/session/session_store";
import { ContentCalendarTab } from "@/content/publishing/content_calendar_tab";
import { PublishPanel } from "@/content/publishing/publish_panel";
import { PublishRecordsTab } from "@/content/publishing/publish_records_tab";
import type { ContentItem, ContentOptions, ContentPageActions, PublishRecord } from "@/content/types";

type Lists = { items: ContentItem[]; records: PublishRecord[]; options: ContentOptions | null };

function query(): URLSearchParams {
  return new URLSearchParams(location.hash.split("?")[1] ?? "");
}

export function PublishingGallery() {
  const session = session_store.useStore();
  const [lists, set_lists] = useState<Lists>({ items: [], records: [], options: null });
  const [loading, set_loading] = useState(true);
  const [busy, set_busy] = useState(false);
  const [panel_open, set_panel_open] = useState(true);
  const [reloads, set_reloads] = useState(0);

  const reload = useCallback(async () => {
    set_loading(true);
    const [items, records, options] = await Promise.all([
      api_request<ContentItem[]>("/content/items"),
      api_request<PublishRecord[]>("/content/publish-records"),
      api_request<ContentOptions>("/content/options"),
    ]);
    set_lists({ items, records, options });
    set_loading(false);
    set_reloads((n) => n + 1);
  }, []);

  useEffect(() => {
    void load_profile().catch(() => {});
  }, []);
  useEffect(() => {
    if (session.status === "authenticated") void reload();
  }, [session.status, reload]);

  if (session.status !== "authenticated") return <p>登录中…</p>;
  const actions: ContentPageActions = { busy, set_busy, reload };
  const view = query().get("view") ?? "records";
  const item = lists.items.find((i) => i.id === query().get("item"));

  return (
    <TooltipProvider delayDuration={200}>
      <main className="flex h-full flex-col gap-4 overflow-y-auto p-5" data-reloads={reloads} data-busy={busy}>
        <h1 className="text-xl font-semibold">发布视图</h1>
        {view === "panel" &&
          (item && panel_open ? (
            <PublishPanel item={item} options={lists.options} actions={actions} onClose={() => set_panel_open(false)} />
          ) : (
            <p data-testid="panel-closed">{item ? "发布面板已关闭" : "加载中…"}</p>
          ))}
        {(view === "panel" || view === "records") && (
          <PublishRecordsTab records={lists.records} loading={loading} actions={actions} />
        )}
        {view === "calendar" && <ContentCalendarTab items={lists.items} options={lists.options} actions={actions} />}
      </main>
    </TooltipProvider>
  );
}
