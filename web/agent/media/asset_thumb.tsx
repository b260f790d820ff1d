import { useMemo, useState } from "react";
import { Image as ImageIcon, Video } from "lucide-react";
import { cn } from "@/core/cn";
import { use_thumbnail_urls } from "./use_media";
import type { MediaKind } from "./types";

export type AssetThumbProps = { asset_id: string; kind: MediaKind; alt: string; className?: string };

/** The image's thumbnail cropped to fill; an icon on a muted square until then and for videos. */
export function AssetThumb({ asset_id, kind, alt, className }: AssetThumbProps) {
  const sources = useMemo(() => [{ id: asset_id, kind }], [asset_id, kind]);
  const url = use_thumbnail_urls(sources)[asset_id];
  return (
    <div data-slot="asset-thumb" className={cn("relative overflow-hidden rounded-md bg-muted", className)}>
      <ThumbImage url={url} kind={kind} alt={alt} />
    </div>
  );
}

/**
 * Fills its positioned parent with the thumbnail, or with the kind's icon while there
 * is none or when the browser cannot draw what came back.
 */
export function ThumbImage({ url, kind, alt }: { url: string | undefined; kind: MediaKind; alt: string }) {
  const [broken, set_broken] = useState<string | null>(null);
  if (url && broken !== url) {
    return <img src={url} alt={alt} className="absolute inset-0 size-full object-cover" draggable={false} onError={() => set_broken(url)} />;
  }
  return (
    <span className="absolute inset-0 flex items-center justify-center text-fg-muted" role={alt ? "img" : undefined} aria-label={alt || undefined}>
      {kind === "video" ? <Video className="size-6" aria-hidden /> : <ImageIcon className="size-6" aria-hidden />}
    </span>
  );
}
