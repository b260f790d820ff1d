import { useEffect, useState } from "react";
import type { SubagentRole, SubagentRolePatch } from "@/agent/colleagues/types";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Switch } from "@/core/ui/switch";
import { can_save_display_name, capability_list_text, MAX_DISPLAY_NAME_CHARS, switch_notice } from "./colleague_rules";

export interface RoleCardProps {
  role: SubagentRole;
  can_write: boolean;
  /** Shows "提示词" when the user may read prompts. */
  onOpenPrompt?: () => void;
  /** Another change of this role is on its way (from the list's hook). */
  saving: boolean;
  update: (role_code: string, patch: SubagentRolePatch) => Promise<SubagentRole>;
}

/** One colleague role: its switch, its display name and its read-only allow-lists. */
export function RoleCard({ role, can_write, onOpenPrompt, saving, update }: RoleCardProps) {
  const [draft, set_draft] = useState(role.display_name);
  const [pending, set_pending] = useState<"name" | "switch" | null>(null);
  const busy = pending !== null || saving;

  // The saved name (or one changed elsewhere and reloaded) replaces the field's text.
  useEffect(() => set_draft(role.display_name), [role.display_name]);

  const can_save = can_save_display_name(draft, role.display_name, { can_write, busy });

  const save_name = async () => {
    if (!can_save) return;
    set_pending("name");
    try {
      await update(role.role_code, { display_name: draft.trim() });
      notify.success("显示名已更新，历史汇报署名不变");
    } catch {
      // The service's refusal has been shown; the field keeps what was typed.
    } finally {
      set_pending(null);
    }
  };

  const toggle = async (enabled: boolean) => {
    set_pending("switch");
    try {
      await update(role.role_code, { enabled });
      notify.success(switch_notice(enabled));
    } catch {
      // Refused: the switch stays where the role still is.
    } finally {
      set_pending(null);
    }
  };

  return (
    <Card data-slot="role-card" data-role={role.role_code} className="gap-3 py-4">
      <CardHeader className="flex-row flex-wrap items-start justify-between gap-3 px-4">
        <div className="flex min-w-0 flex-col gap-1">
          <div className="flex flex-wrap items-center gap-2">
            <CardTitle>
              {role.display_name}（{role.label}）
            </CardTitle>
            <Badge variant={role.enabled ? "success" : "secondary"}>{role.enabled ? "启用" : "停用"}</Badge>
          </div>
          <div className="text-xs break-all text-fg-muted">
            派活工具 {role.tool_name} · {role.provider} · v{role.version}
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-2 text-sm text-fg-secondary">
          <span aria-hidden="true">派活</span>
          <Switch
            aria-label={`${role.display_name}启停`}
            checked={role.enabled}
            disabled={!can_write || busy}
            onCheckedChange={(checked) => void toggle(checked)}
          />
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-3 px-4">
        <div className="flex flex-wrap items-center gap-2">
          <Input
            aria-label={`${role.label}显示名`}
            className="h-8 w-48"
            maxLength={MAX_DISPLAY_NAME_CHARS}
            value={draft}
            disabled={!can_write || busy}
            onChange={(event) => set_draft(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                void save_name();
              }
            }}
          />
          <Button size="sm" disabled={!can_save} onClick={() => void save_name()}>
            {pending === "name" ? "保存中…" : "保存显示名"}
          </Button>
          {onOpenPrompt ? (
            <Button size="sm" variant="outline" onClick={onOpenPrompt}>
              提示词
            </Button>
          ) : null}
        </div>
        <div className="text-xs text-fg-muted">
          最近更新：{format_datetime(role.updated_at)}
          {role.updated_by ? ` · ${role.updated_by}` : null}
        </div>
        <CapabilityList title={`工具白名单（只读，共 ${role.tools.length} 项）`} text={capability_list_text(role.tools)} />
        <CapabilityList title={`技能白名单（只读，共 ${role.skills.length} 项）`} text={capability_list_text(role.skills)} />
      </CardContent>
    </Card>
  );
}

function CapabilityList({ title, text }: { title: string; text: string }) {
  return (
    <details className="group rounded-md border border-line px-3 py-2 text-xs">
      <summary className="cursor-pointer text-fg-secondary select-none">{title}</summary>
      <p className="mt-2 break-all text-fg-muted">{text || "—"}</p>
    </details>
  );
}
