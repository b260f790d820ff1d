import { useCallback, type ComponentProps, type Ref } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { XIcon } from "lucide-react";
import { cn } from "@/core/cn";

export function Dialog(props: ComponentProps<typeof DialogPrimitive.Root>) {
  return <DialogPrimitive.Root data-slot="dialog" {...props} />;
}

export function DialogTrigger(props: ComponentProps<typeof DialogPrimitive.Trigger>) {
  return <DialogPrimitive.Trigger data-slot="dialog-trigger" {...props} />;
}

export function DialogClose(props: ComponentProps<typeof DialogPrimitive.Close>) {
  return <DialogPrimitive.Close data-slot="dialog-close" {...props} />;
}

export function DialogOverlay({ className, ...props }: ComponentProps<typeof DialogPrimitive.Overlay>) {
  return (
    <DialogPrimitive.Overlay
      data-slot="dialog-overlay"
      className={cn("fixed inset-0 z-50 bg-black/50 backdrop-blur-sm", className)}
      {...props}
    />
  );
}

export type DialogContentProps = ComponentProps<typeof DialogPrimitive.Content> & {
  /** Hide the round close button (a flow that must be finished or cancelled explicitly). */
  hide_close?: boolean;
};

/**
 * Keeps a fixed panel centred on whole pixels. Centring by percentages (or by
 * flex/grid) puts a panel of odd free space on a half pixel, and its text is
 * then drawn blurred; so the offsets are computed, rounded, and kept up to
 * date as the panel or the window changes size.
 */
function use_whole_pixel_centre(forwarded: Ref<HTMLDivElement> | undefined) {
  return useCallback(
    (element: HTMLDivElement | null) => {
      if (typeof forwarded === "function") forwarded(element);
      else if (forwarded) forwarded.current = element;
      if (!element) return;
      const place = () => {
        const view = element.ownerDocument.documentElement;
        const { width, height } = element.getBoundingClientRect();
        element.style.left = `${Math.round((view.clientWidth - width) / 2)}px`;
        element.style.top = `${Math.round((view.clientHeight - height) / 2)}px`;
      };
      place();
      const window_of = element.ownerDocument.defaultView;
      const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
      observer?.observe(element);
      window_of?.addEventListener("resize", place);
      return () => {
        observer?.disconnect();
        window_of?.removeEventListener("resize", place);
        if (typeof forwarded === "function") forwarded(null);
        else if (forwarded) forwarded.current = null;
      };
    },
    [forwarded],
  );
}

/** A centred panel over a blurred overlay; Escape, the close button and the overlay close it. */
export function DialogContent({ className, children, hide_close = false, ref, ...props }: DialogContentProps) {
  const place_ref = use_whole_pixel_centre(ref);
  return (
    <DialogPrimitive.Portal>
      <DialogOverlay />
      <DialogPrimitive.Content
        data-slot="dialog-content"
        ref={place_ref}
        className={cn(
          "fixed z-50 flex max-h-[85vh] w-[calc(100%-2rem)] max-w-lg flex-col gap-4 overflow-y-auto rounded-lg border border-line bg-card p-6 text-fg shadow-2xl outline-none",
          className,
        )}
        {...props}
      >
        {children}
        {!hide_close && (
          <DialogPrimitive.Close
            aria-label="关闭"
            className="absolute top-4 right-4 flex size-7 items-center justify-center rounded-full bg-muted text-fg-muted transition-colors hover:bg-line-strong hover:text-fg focus-visible:ring-2 focus-visible:ring-brand/40 focus-visible:outline-none"
          >
            <XIcon className="size-4" />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

export function DialogHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="dialog-header" className={cn("flex flex-col gap-1.5 pr-8", className)} {...props} />;
}

export function DialogFooter({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="dialog-footer" className={cn("flex justify-end gap-2", className)} {...props} />;
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof DialogPrimitive.Title>) {
  return (
    <DialogPrimitive.Title data-slot="dialog-title" className={cn("text-lg font-semibold", className)} {...props} />
  );
}

export function DialogDescription({ className, ...props }: ComponentProps<typeof DialogPrimitive.Description>) {
  return (
    <DialogPrimitive.Description
      data-slot="dialog-description"
      className={cn("text-sm text-fg-muted", className)}
      {...props}
    />
  );
}
