import { RefreshCwIcon } from "lucide-react";
import { use_subagent_roles } from "@/agent/colleagues/use_subagent_roles";
import { Button } from "@/core/ui/button";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { RoleCard } from "./role_card";

export interface RolesTabProps {
  can_write: boolean;
  /** Jumps to a role's persona prompt; absent without `prompt:read`. */
  onOpenPrompt?: (role_code: string) => void;
}

export function RolesTab({ can_write, onOpenPrompt }: RolesTabProps) {
  const { roles, is_loading, error_message, saving_role, reload, update } = use_subagent_roles();
  return (
    <div data-slot="roles-tab" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <p className="text-sm text-fg-secondary">
          5 位岗位同事以真子会话派活：可并行、可续聊，署名「显示名（岗位）」；岗位工具面是主理人的子集
        </p>
        <Button variant="outline" size="sm" onClick={reload} disabled={is_loading}>
          <RefreshCwIcon />
          刷新
        </Button>
      </div>
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {can_write ? null : (
        <InlineAlert
          variant="error"
          message="当前账号无「同事配置」权限：只能查看，修改请由管理员在配置 → 同事处理"
        />
      )}
      {is_loading ? (
        <SkeletonList rows={6} />
      ) : roles.length === 0 ? (
        error_message ? null : (
          <EmptyState
            title="同事配置不可用"
            description="后端初始化 5 位岗位后本页才有内容；配置缺失时不会派活"
          />
        )
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-2">
          {roles.map((role) => (
            <RoleCard
              key={role.role_code}
              role={role}
              can_write={can_write}
              saving={saving_role === role.role_code}
              update={update}
              onOpenPrompt={onOpenPrompt ? () => onOpenPrompt(role.role_code) : undefined}
            />
          ))}
        </div>
      )}
    </div>
  );
}
