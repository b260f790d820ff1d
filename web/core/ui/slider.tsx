import type { ComponentProps } from "react";
import { Slider as SliderPrimitive } from "radix-ui";
import { cn } from "@/core/cn";

/** A single-value slider; `thumb_label` names the thumb for assistive technology. */
export function Slider({
  className,
  thumb_label,
  ...props
}: ComponentProps<typeof SliderPrimitive.Root> & { thumb_label: string }) {
  return (
    <SliderPrimitive.Root
      data-slot="slider"
      className={cn(
        "relative flex w-full touch-none select-none items-center py-2 data-[disabled]:cursor-not-allowed data-[disabled]:opacity-50",
        className,
      )}
      {...props}
    >
      <SliderPrimitive.Track
        data-slot="slider-track"
        className="relative h-1.5 w-full grow overflow-hidden rounded-full bg-line-strong"
      >
        <SliderPrimitive.Range data-slot="slider-range" className="absolute h-full bg-brand-solid" />
      </SliderPrimitive.Track>
      <SliderPrimitive.Thumb
        data-slot="slider-thumb"
        aria-label={thumb_label}
        className="block size-4 rounded-full border-2 border-brand-solid bg-fg shadow outline-none transition-colors focus-visible:ring-2 focus-visible:ring-brand/40"
      />
    </SliderPrimitive.Root>
  );
}
