import { useState } from "react";
import { RefreshCwIcon } from "lucide-react";
import { encode_path_segment } from "@/core/api";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Switch } from "@/core/ui/switch";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { cn } from "@/core/cn";
import {
  filter_skills,
  group_skills,
  layer_label,
  missing_tools_hint,
  platforms_text,
  skill_counts,
  tool_label,
  type Skill,
  type SkillIndex,
} from "./skills_logic";
import { use_loaded_list, use_switches } from "./use_loaded_list";

const CARD_DESCRIPTION =
  "按岗位归属（主理人 / 策划 / 创作 / 设计 / 质检 / 复盘）分组，归属只读、仅作展示； 停用后模型不可见、脚本不可调用；固定生成技能不可停用； 依赖联网搜索等工具的技能需先在「工具」标签开启对应工具。";
const LAYER_TIP = "Brume 流水线层（技能 frontmatter 的 layer），与岗位归属正交";

export function SkillsTab({ can_write }: { can_write: boolean }) {
  const list = use_loaded_list<SkillIndex>("/skills", "技能索引加载失败");
  const [filter, set_filter] = useState("");
  const [full, set_full] = useState(true);

  const skills = list.data?.items ?? [];
  const counts = skill_counts(skills);
  const groups = group_skills(filter_skills(skills, filter));

  const { switching, toggle } = use_switches<Skill, SkillIndex>(list, {
    key_of: (skill) => skill.name,
    path_of: (skill) => `/skills/${encode_path_segment(skill.name)}`,
    failure_text: "技能启停失败",
    success_text: (updated) => (updated.enabled ? `已启用「${updated.display_name}」` : `已停用「${updated.display_name}」`),
  });

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Badge variant="secondary" data-slot="skill-counts">
          技能 {counts.total} · 启用 {counts.enabled_total} · 带脚本 {counts.scripted_total}
        </Badge>
        <Button variant="outline" size="sm" onClick={list.reload} disabled={list.is_loading}>
          <RefreshCwIcon />
          刷新
        </Button>
      </div>
      {list.error_message ? <InlineAlert variant="error" message={list.error_message} /> : null}
      <Card>
        <CardHeader>
          <CardTitle>技能索引</CardTitle>
          <CardDescription>{CARD_DESCRIPTION}</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-4">
          <div className="flex flex-wrap items-center gap-4">
            <Input
              className="max-w-sm"
              placeholder="筛选技能名 / 层 / 描述"
              aria-label="筛选技能"
              value={filter}
              onChange={(e) => set_filter(e.target.value)}
            />
            <label className="flex items-center gap-2 text-sm text-fg-secondary">
              <Switch checked={full} onCheckedChange={set_full} aria-label="显示完整技能描述" />
              完整描述
            </label>
          </div>
          {list.is_loading ? (
            <SkeletonList rows={8} />
          ) : list.error_message ? null : groups.length === 0 ? (
            <EmptyState title="没有匹配的技能" description="换个关键词，或先执行 make skills 同步技能索引" />
          ) : (
            groups.map((group) => (
              <section key={group.stage} className="flex flex-col gap-2" aria-label={`${group.label}技能`}>
                <div className="flex flex-wrap items-center gap-2">
                  <h2 className="text-sm font-semibold text-fg">{group.label}</h2>
                  <Badge variant="secondary">{group.skills.length}</Badge>
                  <span className="text-xs text-fg-muted">{group.description}</span>
                </div>
                <Table>
                  <TableHeader>
                    <TableRow>
                      <TableHead className="w-[38%]">技能</TableHead>
                      <TableHead>
                        <Tooltip>
                          <TooltipTrigger asChild>
                            <span tabIndex={0} className="cursor-help underline decoration-dotted underline-offset-4">
                              流水线层
                            </span>
                          </TooltipTrigger>
                          <TooltipContent>{LAYER_TIP}</TooltipContent>
                        </Tooltip>
                      </TableHead>
                      <TableHead>平台</TableHead>
                      <TableHead>脚本</TableHead>
                      <TableHead>版本</TableHead>
                      <TableHead>启用</TableHead>
                    </TableRow>
                  </TableHeader>
                  <TableBody>
                    {group.skills.map((skill) => (
                      <SkillRow
                        key={skill.name}
                        skill={skill}
                        full={full}
                        can_write={can_write}
                        switching={switching.has(skill.name)}
                        onToggle={(enabled) => void toggle(skill, enabled)}
                      />
                    ))}
                  </TableBody>
                </Table>
              </section>
            ))
          )}
        </CardContent>
      </Card>
    </div>
  );
}

function SkillRow(props: {
  skill: Skill;
  full: boolean;
  can_write: boolean;
  switching: boolean;
  onToggle: (enabled: boolean) => void;
}) {
  const { skill } = props;
  const hint = missing_tools_hint(skill);
  const disabled = !props.can_write || props.switching || hint !== null;
  const control = (
    <Switch
      checked={skill.enabled}
      disabled={disabled}
      onCheckedChange={props.onToggle}
      aria-label={`${skill.display_name} 启用状态`}
    />
  );
  return (
    <TableRow data-skill={skill.name}>
      <TableCell className="align-top whitespace-normal">
        <div className="font-medium text-fg">{skill.display_name}</div>
        <div className="font-mono text-xs text-fg-muted">{skill.name}</div>
        <p
          data-slot="skill-description"
          className={cn("mt-1 whitespace-pre-line text-xs text-fg-secondary", props.full ? null : "line-clamp-2")}
        >
          {skill.description}
        </p>
        {skill.required_tools.length > 0 ? (
          <div className="mt-1.5 flex flex-wrap gap-1">
            {skill.required_tools.map((code) => {
              const missing = skill.missing_tools.includes(code);
              return (
                <Badge key={code} variant={missing ? "warning" : "outline"}>
                  依赖{tool_label(code)}
                  {missing ? "（未开启）" : null}
                </Badge>
              );
            })}
          </div>
        ) : null}
      </TableCell>
      <TableCell className="align-top">{layer_label(skill.layer)}</TableCell>
      <TableCell className="align-top whitespace-normal text-xs">{platforms_text(skill.platforms)}</TableCell>
      <TableCell className="align-top">
        <div className="flex flex-wrap gap-1">
          {skill.has_scripts ? (
            <Badge variant="success">脚本 {skill.script_count}</Badge>
          ) : (
            <Badge variant="secondary">纯 SOP</Badge>
          )}
          {skill.execution_channel === "local_executor" ? <Badge variant="warning">本机执行</Badge> : null}
          {skill.execution_channel === "manual" ? <Badge variant="outline">人工登记</Badge> : null}
        </div>
      </TableCell>
      <TableCell className="align-top tabular-nums">v{skill.version}</TableCell>
      <TableCell className="align-top">
        <div className="flex items-center gap-2">
          <span className="text-xs text-fg-secondary">{skill.enabled ? "启用" : "停用"}</span>
          {hint !== null ? (
            <Tooltip>
              <TooltipTrigger asChild>
                {/* A disabled switch takes no pointer or focus: the wrapper carries the tip. */}
                <span tabIndex={0} className="inline-flex rounded-full" data-slot="missing-tools">
                  {control}
                </span>
              </TooltipTrigger>
              <TooltipContent>{hint}</TooltipContent>
            </Tooltip>
          ) : (
            control
          )}
        </div>
      </TableCell>
    </TableRow>
  );
}
