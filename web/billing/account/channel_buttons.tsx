import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { cn } from "@/core/cn";
import { CHANNEL_LABELS } from "../labels";
import type { Channel, PaymentChannel } from "../types";

const CHANNELS: readonly Channel[] = ["alipay", "wechat_pay"];

export function channel_state(channels: readonly PaymentChannel[] | null, channel: Channel): { available: boolean; reason: string } {
  const found = channels?.find((c) => c.channel === channel);
  if (!found || !found.available) return { available: false, reason: found?.reason || "渠道不可用" };
  return { available: true, reason: "" };
}

export function ChannelIcon({ channel, className }: { channel: Channel; className?: string }) {
  return (
    <span
      aria-hidden
      className={cn(
        "inline-flex size-5 items-center justify-center rounded-sm text-[11px] font-bold text-white",
        channel === "alipay" ? "bg-[#1677ff]" : "bg-[#07a35a]",
        className,
      )}
    >
      {channel === "alipay" ? "支" : "微"}
    </span>
  );
}

/** The Alipay and WeChat Pay choice; an unavailable channel is disabled and says why. */
export function ChannelButtons(props: { channels: readonly PaymentChannel[] | null; value: Channel | null; onChange: (c: Channel) => void }) {
  return (
    <div role="radiogroup" aria-label="支付方式" className="flex flex-wrap gap-3">
      {CHANNELS.map((channel) => {
        const state = channel_state(props.channels, channel);
        const chosen = props.value === channel;
        const button = (
          <button
            type="button"
            role="radio"
            aria-checked={chosen}
            aria-disabled={!state.available}
            onClick={() => {
              if (state.available) props.onChange(channel);
            }}
            className={cn(
              "flex h-10 min-w-36 items-center gap-2 rounded-md border px-4 text-sm font-medium",
              chosen && state.available ? "border-brand-accent bg-brand-accent/10 text-fg" : "border-line text-fg",
              state.available ? "hover:bg-muted" : "cursor-not-allowed opacity-50",
            )}
          >
            <ChannelIcon channel={channel} />
            {CHANNEL_LABELS[channel]}
          </button>
        );
        if (state.available) return <span key={channel}>{button}</span>;
        return (
          <Tooltip key={channel}>
            <TooltipTrigger asChild>{button}</TooltipTrigger>
            <TooltipContent>{state.reason}</TooltipContent>
          </Tooltip>
        );
      })}
    </div>
  );
}
