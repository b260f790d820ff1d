import { useState } from "react";
import { cn } from "@/core/cn";
import { avatar_initial } from "@/layout/avatar";

/** An address on plain http is asked for over https instead. */
export function secure_avatar_url(url: string | null | undefined): string | null {
  if (!url) return null;
  return url.replace(/^http:\/\//i, "https://");
}

/** The platform's avatar, sent no referrer; the name's first character on the gradient disc otherwise. */
export function AccountAvatar(props: { name: string; avatar_url: string | null; className?: string }) {
  const src = secure_avatar_url(props.avatar_url);
  const [failed_src, set_failed_src] = useState<string | null>(null);
  const show_image = src !== null && failed_src !== src;
  return (
    <span
      data-slot="account-avatar"
      className={cn(
        "inline-flex size-6 shrink-0 items-center justify-center overflow-hidden rounded-full bg-avatar-gradient text-xs font-semibold text-white",
        props.className,
      )}
    >
      {show_image ? (
        <img
          src={src}
          alt=""
          referrerPolicy="no-referrer"
          className="size-full object-cover"
          onError={() => set_failed_src(src)}
        />
      ) : (
        avatar_initial(props.name)
      )}
    </span>
  );
}
