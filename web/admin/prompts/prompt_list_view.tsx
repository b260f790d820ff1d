import { useEffect, useState } from "react";
import { RefreshCwIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { format_datetime } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { use_permissions } from "@/session/permissions";
import { PromptDialog } from "./prompt_dialog";
import {
  groups_for_scope,
  KIND_BADGES,
  kind_label,
  open_label,
  SCOPE_NOTES,
  short_digest_text,
  type PromptScope,
} from "./prompt_rules";
import type { PromptItem } from "./types";
import { use_prompt_items } from "./use_prompt_items";

export type { PromptScope };

export interface PromptListViewProps {
  scope: PromptScope;
  /** Key of the prompt to bring into view, for example "persona.copywriter". */
  focus_key?: string | null;
}

/** The anchor id of a prompt's card. */
export function prompt_anchor(key: string): string {
  return `prompt-${key}`;
}

/** The prompts of one scope, grouped, each opening its versions in `PromptDialog`. */
export function PromptListView({ scope, focus_key = null }: PromptListViewProps) {
  const { items, is_loading, error_message, reload } = use_prompt_items();
  const can_write = use_permissions().has("prompt:write");
  const [open_key, set_open_key] = useState<string | null>(null);
  const groups = groups_for_scope(items, scope);

  // Again whenever the key changes or the list fills, so a jump made before the list
  // arrives still lands on its card.
  useEffect(() => {
    if (!focus_key) return;
    const card = document.getElementById(prompt_anchor(focus_key));
    card?.scrollIntoView?.({ behavior: "smooth", block: "center" });
  }, [focus_key, items.length]);

  return (
    <div data-slot="prompt-list-view" data-scope={scope} className="flex flex-col gap-4">
      <div className="flex items-start gap-2">
        <InlineAlert variant="info" message={SCOPE_NOTES[scope]} className="flex-1" />
        <Button variant="outline" size="sm" onClick={reload} disabled={is_loading}>
          <RefreshCwIcon />
          刷新
        </Button>
      </div>
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {is_loading ? (
        <SkeletonList rows={8} />
      ) : groups.length === 0 ? (
        error_message ? null : (
          <EmptyState title="提示词视图不可用" description="后端未返回任何提示词来源；请确认服务已重启且来源文件存在" />
        )
      ) : (
        groups.map((group) => (
          <section key={group.key} data-prompt-group={group.key} aria-label={group.label} className="flex flex-col gap-2">
            <h2 className="text-sm font-semibold text-fg-secondary">
              {group.label}（{group.items.length}）
            </h2>
            {group.items.map((item) => (
              <PromptCard
                key={item.key}
                item={item}
                focused={item.key === focus_key}
                button_label={open_label(item, can_write)}
                onOpen={() => set_open_key(item.key)}
              />
            ))}
          </section>
        ))
      )}
      <PromptDialog
        prompt_key={open_key}
        onOpenChange={(open) => {
          if (!open) set_open_key(null);
        }}
        onChanged={reload}
      />
    </div>
  );
}

function PromptCard(props: { item: PromptItem; focused: boolean; button_label: string; onOpen: () => void }) {
  const { item } = props;
  return (
    <div
      id={prompt_anchor(item.key)}
      data-slot="prompt-card"
      data-focused={props.focused ? "true" : undefined}
      className={cn(
        "flex flex-wrap items-start justify-between gap-3 rounded-lg border border-line bg-card px-4 py-3",
        props.focused && "ring-2 ring-brand",
      )}
    >
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium text-fg">{item.subject}</span>
          <Badge variant={KIND_BADGES[item.kind] ?? "outline"}>{kind_label(item.kind)}</Badge>
          <code className="font-mono text-xs text-fg-muted">{item.key}</code>
          {!item.available ? <Badge variant="danger">来源缺失</Badge> : null}
          {item.overridden ? <Badge variant="info">库内第 {item.revision} 版</Badge> : null}
          {!item.editable ? <Badge variant="outline">只读</Badge> : null}
        </div>
        <div className="text-xs break-all text-fg-muted">
          {item.source} · {item.location}
        </div>
        {item.updated_at ? (
          <div className="text-xs text-fg-muted">
            最近修改：{format_datetime(item.updated_at)}（{item.updated_by || "未知"}）
          </div>
        ) : null}
        {item.gates.length > 0 ? (
          <ul className="flex flex-wrap gap-1" aria-label="门禁">
            {item.gates.map((gate) => (
              <li key={gate} className="rounded-full bg-muted px-2 py-0.5 text-xs text-fg-secondary">
                {gate}
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      <div className="flex shrink-0 items-center gap-3">
        <code className="font-mono text-xs text-fg-muted" title={item.version ?? undefined}>
          {short_digest_text(item.version)}
        </code>
        <Button variant="outline" size="sm" onClick={props.onOpen}>
          {props.button_label}
        </Button>
      </div>
    </div>
  );
}
