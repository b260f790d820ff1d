import { encode_path_segment } from "@/core/api";
import { MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Switch } from "@/core/ui/switch";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { dependent_skills_hint, tool_counts, type Tool, type ToolList } from "./skills_logic";
import { use_loaded_list, use_switches } from "./use_loaded_list";

const CARD_DESCRIPTION =
  "运行时能力与生成模型的全局开关；关闭联网检索时模型看不到该工具， 关闭图片 / 视频生成时对应任务提交即被拒绝。技能依赖工具时须先开启工具， 关闭工具前须先停用依赖它的技能。";

export function ToolsTab({ can_write }: { can_write: boolean }) {
  const list = use_loaded_list<ToolList>("/tools", "工具列表读取失败");
  const tools = list.data?.items ?? [];
  const counts = tool_counts(tools);

  const { switching, toggle } = use_switches<Tool, ToolList>(list, {
    key_of: (tool) => tool.code,
    path_of: (tool) => `/tools/${encode_path_segment(tool.code)}`,
    failure_text: "工具开关失败",
    success_text: (updated) =>
      updated.enabled ? `已开启「${updated.display_name}」，下一轮会话即可调用` : `已关闭「${updated.display_name}」`,
  });

  return (
    <div className="flex flex-col gap-4">
      {list.error_message ? <InlineAlert variant="error" message={list.error_message} /> : null}
      <Card>
        <CardHeader>
          <div className="flex flex-wrap items-center justify-between gap-2">
            <CardTitle>工具</CardTitle>
            <Badge variant="secondary" data-slot="tool-counts">
              工具 {counts.total} · 开启 {counts.enabled_total}
            </Badge>
          </div>
          <CardDescription>{CARD_DESCRIPTION}</CardDescription>
        </CardHeader>
        <CardContent>
          {list.is_loading ? (
            <SkeletonList rows={4} />
          ) : list.error_message ? null : tools.length === 0 ? (
            <EmptyState title="没有可用工具" description="服务端未登记任何工具；接入 provider 后需在 domain/tools 登记" />
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead className="w-[30%]">工具</TableHead>
                  <TableHead>类别</TableHead>
                  <TableHead>能力</TableHead>
                  <TableHead>依赖</TableHead>
                  <TableHead>依赖技能</TableHead>
                  <TableHead>版本</TableHead>
                  <TableHead>启用</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {tools.map((tool) => (
                  <ToolRow
                    key={tool.code}
                    tool={tool}
                    can_write={can_write}
                    switching={switching.has(tool.code)}
                    onToggle={(enabled) => void toggle(tool, enabled)}
                  />
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
    </div>
  );
}

function ToolRow(props: { tool: Tool; can_write: boolean; switching: boolean; onToggle: (enabled: boolean) => void }) {
  const { tool } = props;
  const hint = dependent_skills_hint(tool);
  const enabled_names = new Set(tool.enabled_dependent_display_names);
  const control = (
    <Switch
      checked={tool.enabled}
      disabled={!props.can_write || props.switching}
      onCheckedChange={props.onToggle}
      aria-label={`${tool.display_name} 开启状态`}
    />
  );
  return (
    <TableRow data-tool={tool.code}>
      <TableCell className="align-top whitespace-normal">
        <div className="font-medium text-fg">{tool.display_name}</div>
        <div className="font-mono text-xs text-fg-muted">
          {tool.code}
          {tool.model_id ? ` · ${tool.model_id}` : null}
        </div>
        <p className="mt-1 text-xs text-fg-secondary">{tool.description}</p>
      </TableCell>
      <TableCell className="align-top">
        <Badge variant="outline">{tool.category}</Badge>
      </TableCell>
      <TableCell className="align-top">
        {tool.capabilities.length === 0 ? (
          MISSING
        ) : (
          <div className="flex flex-wrap gap-1">
            {tool.capabilities.map((c) => (
              <Badge key={c} variant="secondary">
                {c}
              </Badge>
            ))}
          </div>
        )}
      </TableCell>
      <TableCell className="align-top text-xs">
        {tool.credential_env === null ? (
          <span className="text-fg-secondary">取自模型登记</span>
        ) : (
          <Badge variant="outline" className="font-mono">
            复用 {tool.credential_env}
          </Badge>
        )}
      </TableCell>
      <TableCell className="align-top">
        {tool.required_by_display_names.length === 0 ? (
          MISSING
        ) : (
          <div className="flex flex-wrap gap-1">
            {tool.required_by_display_names.map((name) => {
              const active = enabled_names.has(name);
              return (
                <Tooltip key={name}>
                  <TooltipTrigger asChild>
                    <span tabIndex={0} className="inline-flex rounded-sm">
                      <Badge variant={active ? "warning" : "outline"}>{name}</Badge>
                    </span>
                  </TooltipTrigger>
                  <TooltipContent>
                    {active ? "该技能已启用，关闭工具前需先停用它" : "该技能当前停用，不阻止关闭工具"}
                  </TooltipContent>
                </Tooltip>
              );
            })}
          </div>
        )}
      </TableCell>
      <TableCell className="align-top tabular-nums">v{tool.version}</TableCell>
      <TableCell className="align-top">
        <div className="flex items-center gap-2">
          <span className="text-xs text-fg-secondary">{tool.enabled ? "开启" : "关闭"}</span>
          {hint !== null ? (
            <Tooltip>
              <TooltipTrigger asChild>
                <span className="inline-flex rounded-full" data-slot="dependent-skills">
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
