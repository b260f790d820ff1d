import { useId, useState } from "react";
import { ShieldAlert } from "lucide-react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { tool_display_name } from "@/agent/chat/group_stream_items";
import type { ApprovalRequest } from "@/agent/chat/types";

export interface ToolConfirmCardProps {
  pending_approval: ApprovalRequest | null;
  is_deciding_approval: boolean;
  onDecide: (outcome: string, remember?: boolean) => void;
}

/**
 * The running reply asking whether one tool call may run. Only the tool and the
 * service's reason are shown, never the call's arguments.
 */
export function ToolConfirmCard({ pending_approval, is_deciding_approval, onDecide }: ToolConfirmCardProps) {
  // The tick belongs to one request: a new request starts unticked.
  const [remembered_for, set_remembered_for] = useState<string | null>(null);
  const title_id = useId();
  const remember_id = useId();
  if (!pending_approval) return null;
  const { approval_id, rememberable, reason } = pending_approval;
  const remember = rememberable && remembered_for === approval_id;
  const tool = tool_display_name(pending_approval.tool_name);
  return (
    <section
      data-slot="tool-confirm-card"
      aria-labelledby={title_id}
      className="flex flex-col gap-3 rounded-lg border border-warning/40 bg-warning/5 p-4 text-sm"
    >
      <div className="flex items-center gap-2">
        <ShieldAlert className="size-4 shrink-0 text-warning" aria-hidden />
        <span className="font-medium text-fg">需要你的确认</span>
        <Badge variant="warning">会话级</Badge>
      </div>
      <h3 id={title_id} className="break-words text-base font-semibold text-fg">
        请求执行 <span className="font-mono">{tool}</span>
      </h3>
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1.5">
        <dt className="text-fg-muted">动作</dt>
        <dd className="min-w-0 break-all font-mono text-fg">{tool}</dd>
        <dt className="text-fg-muted">范围</dt>
        <dd className="min-w-0 text-fg">
          本次调用{rememberable ? "；勾选记住后本会话 12 小时内不再询问" : ""}
        </dd>
        <dt className="text-fg-muted">风险</dt>
        <dd className="min-w-0 break-words text-fg">{reason ?? "未经你确认不会执行；不决定则由服务端按超时拒绝"}</dd>
      </dl>
      {rememberable && (
        <div className="flex items-center gap-2">
          <Checkbox
            id={remember_id}
            checked={remember}
            disabled={is_deciding_approval}
            onCheckedChange={(value) => set_remembered_for(value === true ? approval_id : null)}
          />
          <label htmlFor={remember_id} className="text-fg-secondary select-none">
            本会话记住（12 小时内不再询问该工具）
          </label>
        </div>
      )}
      <div className="flex flex-wrap gap-2">
        <Button size="sm" disabled={is_deciding_approval} onClick={() => onDecide("allowed-once", remember)}>
          {is_deciding_approval ? "处理中…" : "允许一次"}
        </Button>
        <Button size="sm" variant="outline" disabled={is_deciding_approval} onClick={() => onDecide("rejected", false)}>
          拒绝
        </Button>
      </div>
      <p className="text-xs text-fg-muted">不确认不会执行；只展示工具名与后端理由，不展示参数。</p>
    </section>
  );
}
