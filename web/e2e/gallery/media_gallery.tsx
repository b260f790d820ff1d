// The shared media views no finished screen shows yet (the picker, the chat's
// reference thumbnails and generated results), against the real service.
// Opened as the gallery with "#media?results=id,id&refs=id" after the test has
// put a token into the shell stand-in's vault.
import { useEffect, useState } from "react";
import { Button } from "@/core/ui/button";
import { TooltipProvider } from "@/core/ui/tooltip";
import { load_profile, session_store } from "@/session/session_store";
import { AssetPickerDialog, MediaResultGrid, ReferenceThumbnails, type MediaKind } from "@/agent/media";

function ids_of(name: string): string[] {
  const query = new URLSearchParams(location.hash.split("?")[1] ?? "");
  return (query.get(name) ?? "").split(",").filter((id) => id !== "");
}

export function MediaGallery() {
  const session = session_store.useStore();
  const [picker, set_picker] = useState<null | { single: boolean }>(null);
  const [chosen, set_chosen] = useState<string[]>([]);
  useEffect(() => {
    void load_profile().catch(() => {});
  }, []);
  if (session.status !== "authenticated") return <p>登录中…</p>;
  const kind: MediaKind = (new URLSearchParams(location.hash.split("?")[1] ?? "").get("kind") as MediaKind) ?? "image";
  return (
    <TooltipProvider delayDuration={300}>
      <main className="flex h-full flex-col gap-6 overflow-y-auto p-5">
        <h1 className="text-xl font-semibold">素材视图</h1>
        <section className="flex flex-col gap-2" aria-label="素材选择">
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => set_picker({ single: false })}>
              选择多个素材
            </Button>
            <Button variant="outline" onClick={() => set_picker({ single: true })}>
              选择一个素材
            </Button>
          </div>
          <p data-testid="chosen">已确认：{chosen.join(",")}</p>
        </section>
        <section className="flex flex-col gap-2" aria-label="参考图">
          <ReferenceThumbnails reference_asset_ids={ids_of("refs")} />
        </section>
        <section className="max-w-3xl" aria-label="生成结果">
          <MediaResultGrid result={{ kind, asset_ids: ids_of("results") }} />
        </section>
        <AssetPickerDialog
          open={picker !== null}
          single={picker?.single ?? false}
          preselected_ids={chosen}
          onOpenChange={(open) => !open && set_picker(null)}
          onConfirm={async (ids) => {
            // Long enough for a test on a busy machine to see the saving state.
            await new Promise((resolve) => setTimeout(resolve, 1500));
            set_chosen(ids);
            set_picker(null);
          }}
        />
      </main>
    </TooltipProvider>
  );
}
