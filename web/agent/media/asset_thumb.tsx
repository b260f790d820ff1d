import { useMemo } from "react";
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
      {url ? (
        <img src={url} alt={alt} className="size-full object-cover" draggable={false} />
      ) : (
        <div className="flex size-full items-center justify-center text-fg-muted" role="img" aria-label={alt}>
          {kind === "video" ? <Video className="size-6" aria-hidden /> : <ImageIcon className="size-6" aria-hidden />}
        </div>
      )}
    </div>
  );
}
