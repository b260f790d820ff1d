import { useState } from "react";
import { PageHeader } from "@/layout/page_header";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { PromptListView } from "@/admin/prompts/prompt_list_view";
import { use_permissions } from "@/session/permissions";
import { SkillsTab } from "./skills_tab";
import { ToolsTab } from "./tools_tab";

const DESCRIPTION =
  "技能索引与启停、规划器与生成链提示词（源码常量，只读）以及运行时工具开关；固定生成技能不可停用，依赖工具未开启即禁止启用";

export default function GenerationPage() {
  const { has } = use_permissions();
  const can_read_skills = has("skill:read");
  const can_read_prompts = has("prompt:read");
  const can_write = has("skill:write");
  const [tab, set_tab] = useState<string | null>(null);
  const first = can_read_skills ? "skills" : "prompts";
  const current = tab ?? first;

  return (
    <div className="flex flex-col gap-4">
      <PageHeader title="技能/工具" description={DESCRIPTION} />
      <Tabs value={current} onValueChange={set_tab}>
        <TabsList aria-label="技能/工具分栏">
          {can_read_skills ? <TabsTrigger value="skills">技能索引</TabsTrigger> : null}
          {can_read_prompts ? <TabsTrigger value="prompts">提示词</TabsTrigger> : null}
          {can_read_skills ? <TabsTrigger value="tools">工具</TabsTrigger> : null}
        </TabsList>
        {can_read_skills ? (
          <TabsContent value="skills">
            <SkillsTab can_write={can_write} />
          </TabsContent>
        ) : null}
        {can_read_prompts ? (
          <TabsContent value="prompts">
            <PromptListView scope="pipeline" />
          </TabsContent>
        ) : null}
        {can_read_skills ? (
          <TabsContent value="tools">
            <ToolsTab can_write={can_write} />
          </TabsContent>
        ) : null}
      </Tabs>
    </div>
  );
}
