import { useState } from "react";
import { api_origin } from "@/core/api";
import { cn } from "@/core/cn";
import { display_name, type Profile } from "@/session/session_store";

export function avatar_initial(name: string): string {
  return name ? Array.from(name)[0].toUpperCase() : "?";
}

export function avatar_src(avatar_url: string | null | undefined): string | null {
  if (!avatar_url) return null;
  return `${api_origin}/${avatar_url.replace(/^\/+/, "")}`;
}

export function UserAvatar(props: { profile: Profile | null; className?: string }) {
  const src = avatar_src(props.profile?.avatar_url);
  // Remember which address failed, so a new avatar_url gets a fresh try.
  const [failed_src, set_failed_src] = useState<string | null>(null);
  const name = display_name(props.profile);
  const show_image = src !== null && failed_src !== src;
  return (
    <span
      data-slot="avatar"
      className={cn(
        "inline-flex size-8 shrink-0 items-center justify-center overflow-hidden rounded-full bg-avatar-gradient text-sm font-semibold text-white",
        props.className,
      )}
    >
      {show_image ? (
        <img src={src} alt="" className="size-full object-cover" onError={() => set_failed_src(src)} />
      ) : (
        avatar_initial(name)
      )}
    </span>
  );
}
