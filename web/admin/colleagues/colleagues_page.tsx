import { useState } from "react";
import { PromptListView } from "@/admin/prompts/prompt_list_view";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { persona_key } from "./colleague_rules";
import { RolesTab } from "./roles_tab";

type Tab = "roles" | "prompts";

/** The colleagues' display names and switches, and the prompts of the principal and its colleagues. */
export default function ColleaguesPage() {
  const permissions = use_permissions();
  const can_roles = permissions.has("subagent:read");
  const can_prompts = permissions.has("prompt:read");
  const [chosen, set_chosen] = useState<Tab>(can_roles ? "roles" : "prompts");
  const [focus_key, set_focus_key] = useState<string | null>(null);
  // A tab whose right has gone (roles changed while the page is open) gives way to the other.
  const tab: Tab = chosen === "roles" && !can_roles ? "prompts" : chosen === "prompts" && !can_prompts ? "roles" : chosen;

  const select = (next: string) => {
    if (next === "roles") set_focus_key(null);
    set_chosen(next as Tab);
  };

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="同事"
        description="岗位同事的显示名、启停与对应人格提示词在同一页维护；人格与软设定 / 红线可编辑，保存后下一轮会话生效、版本可回滚"
      />
      <Tabs value={tab} onValueChange={select}>
        <TabsList aria-label="同事视图">
          {can_roles ? <TabsTrigger value="roles">岗位</TabsTrigger> : null}
          {can_prompts ? <TabsTrigger value="prompts">提示词</TabsTrigger> : null}
        </TabsList>
        {can_roles ? (
          <TabsContent value="roles">
            <RolesTab
              can_write={permissions.has("subagent:write")}
              onOpenPrompt={
                can_prompts
                  ? (role_code) => {
                      set_focus_key(persona_key(role_code));
                      set_chosen("prompts");
                    }
                  : undefined
              }
            />
          </TabsContent>
        ) : null}
        {can_prompts ? (
          <TabsContent value="prompts">
            <PromptListView scope="colleagues" focus_key={focus_key} />
          </TabsContent>
        ) : null}
      </Tabs>
    </div>
  );
}
