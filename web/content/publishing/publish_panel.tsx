import { useState } from "react";
import { InfoIcon } from "lucide-react";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { use_platform_accounts, type PlatformAccount } from "../accounts";
import type { ContentItem, ContentOptions, ContentPageActions } from "../types";
import { DateTimePicker } from "./date_time_picker";
import { confirm_publish, EMPTY_DRAFT, type PublishDraft } from "./publish_flow";

export interface PublishPanelProps {
  item: ContentItem;
  options: ContentOptions | null;
  actions: ContentPageActions;
  onClose: () => void;
}

/** Only the item's own platform, and only accounts that can publish now. */
export function usable_accounts(accounts: readonly PlatformAccount[], platform_code: string): PlatformAccount[] {
  return accounts.filter((a) => a.platform_code === platform_code && a.status === "active");
}

const MODES = [
  { value: "manual", label: "手工登记链接" },
  { value: "platform", label: "平台直发" },
] as const;

export function PublishPanel({ item, actions, onClose }: PublishPanelProps) {
  const { accounts } = use_platform_accounts();
  const [draft, set_draft] = useState<PublishDraft>(EMPTY_DRAFT);
  // Set while an immediate platform publication is being followed to its end.
  const [waiting, set_waiting] = useState(false);
  const usable = usable_accounts(accounts, item.platform_code);
  const account = usable.find((a) => a.id === draft.account_id) ?? usable[0] ?? null;
  const update = (change: Partial<PublishDraft>) => set_draft((d) => ({ ...d, ...change }));

  const blocked =
    actions.busy || waiting || (draft.mode === "manual" ? draft.publish_url.trim() === "" : account === null);

  const confirm = async () => {
    set_waiting(true);
    try {
      const done = await confirm_publish(item.id, draft, account?.id ?? "", actions.set_busy);
      if (!done) return;
      set_draft(EMPTY_DRAFT);
      onClose();
      await actions.reload();
    } finally {
      set_waiting(false);
    }
  };

  return (
    <section
      aria-label="发布"
      data-slot="publish-panel"
      className="flex flex-col gap-3 rounded-md border border-line bg-panel p-4"
    >
      <p className="text-sm font-medium">{`发布「${item.title}」：`}</p>
      <div className="flex flex-wrap items-center gap-3">
        <Select value={draft.mode} onValueChange={(mode) => update({ mode: mode as PublishDraft["mode"] })}>
          <SelectTrigger aria-label="发布方式" className="w-40">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {MODES.map((m) => (
              <SelectItem key={m.value} value={m.value}>
                {m.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        {draft.mode === "manual" ? (
          <Input
            aria-label="发布链接"
            placeholder="填写平台发布后的链接"
            value={draft.publish_url}
            onChange={(event) => update({ publish_url: event.target.value })}
            className="min-w-72 flex-1"
          />
        ) : usable.length === 0 ? (
          <p className="text-sm text-warning" role="note">
            该平台暂无可用账号，请先在「账号」完成授权
          </p>
        ) : (
          <Select value={account?.id ?? ""} onValueChange={(id) => update({ account_id: id })}>
            <SelectTrigger aria-label="发布账号" className="w-56 data-[placeholder]:text-fg-muted">
              <SelectValue placeholder="选择发布账号" />
            </SelectTrigger>
            <SelectContent>
              {usable.map((a) => (
                <SelectItem key={a.id} value={a.id}>
                  {a.account_name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </div>
      {draft.mode === "platform" && (
        <div className="flex flex-col gap-1.5">
          <span className="text-sm font-medium">定时</span>
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-sm text-fg-secondary">定时发布时间</span>
            <Tooltip>
              <TooltipTrigger asChild>
                <button type="button" aria-label="定时发布说明" className="text-fg-muted hover:text-fg">
                  <InfoIcon className="size-4" />
                </button>
              </TooltipTrigger>
              <TooltipContent>不填即立即发布；填写则到点自动发布（时间按本机时区解释）</TooltipContent>
            </Tooltip>
            <DateTimePicker label="定时发布时间" value={draft.scheduled} onChange={(scheduled) => update({ scheduled })} />
            {draft.scheduled === "" && <span className="text-xs text-fg-muted">不填＝立即发布</span>}
          </div>
        </div>
      )}
      <div className="flex gap-2">
        <Button size="sm" disabled={blocked} onClick={() => void confirm()}>
          确认发布
        </Button>
        <Button size="sm" variant="outline" onClick={onClose}>
          取消
        </Button>
      </div>
    </section>
  );
}
