import { useState } from "react";
import { MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { create_topic, select_topic } from "./content_api";
import { TOPIC_SOURCE_LABELS, label_of, topic_status_view } from "./labels";
import { run_change } from "./page_actions";
import type { ContentPageActions, Topic } from "./types";

export function TopicTab({ topics, loading, actions }: { topics: Topic[]; loading: boolean; actions: ContentPageActions }) {
  const [title, set_title] = useState("");
  const trimmed = title.trim();

  const add = async () => {
    if (trimmed === "" || actions.busy) return;
    if (await run_change(actions, () => create_topic(trimmed), "选题已创建")) set_title("");
  };

  return (
    <Card>
      <CardHeader>
        <CardTitle>
          <h2>选题库</h2>
        </CardTitle>
        <CardDescription>选题 → 选中后在会话里生成内容，生产前先确认内容方向</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <form
          className="flex gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            void add();
          }}
        >
          <Input
            aria-label="选题标题"
            placeholder="输入选题标题"
            value={title}
            maxLength={200}
            onChange={(event) => set_title(event.target.value)}
            className="max-w-md"
          />
          <Button type="submit" disabled={actions.busy || trimmed === ""}>
            新增选题
          </Button>
        </form>
        {loading ? (
          <SkeletonList rows={5} />
        ) : topics.length === 0 ? (
          <EmptyState
            title="暂无选题"
            description="输入一个选题开始内容生产；也可以在会话里说「帮我发现选题」，候选会带理由落到这里"
          />
        ) : (
          <Table className="whitespace-nowrap">
            <TableHeader>
              <TableRow>
                <TableHead>选题</TableHead>
                <TableHead>来源</TableHead>
                <TableHead>推荐理由</TableHead>
                <TableHead>评分</TableHead>
                <TableHead>状态</TableHead>
                <TableHead>优先级</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {topics.map((topic) => (
                <TopicRow key={topic.id} topic={topic} actions={actions} />
              ))}
            </TableBody>
          </Table>
        )}
      </CardContent>
    </Card>
  );
}

function TopicRow({ topic, actions }: { topic: Topic; actions: ContentPageActions }) {
  const status = topic_status_view(topic.status);
  const choosable = topic.status === "idea";
  const reason = topic.reason || MISSING;
  return (
    <TableRow data-topic-id={topic.id}>
      <TableCell className="max-w-64">
        <span className="block truncate" title={topic.title}>
          {topic.title}
        </span>
      </TableCell>
      <TableCell>{label_of(TOPIC_SOURCE_LABELS, topic.source)}</TableCell>
      <TableCell className="max-w-72">
        <span className="block truncate" title={topic.reason || undefined}>
          {reason}
        </span>
      </TableCell>
      <TableCell className="tabular-nums">{topic.score}</TableCell>
      <TableCell>
        <Badge variant={status.variant}>{status.label}</Badge>
      </TableCell>
      <TableCell className="tabular-nums">{topic.priority}</TableCell>
      <TableCell>
        <Tooltip>
          <TooltipTrigger asChild>
            {/* A disabled button takes no pointer or focus, so the wrapper carries the tip. */}
            <span className="inline-flex" tabIndex={choosable ? undefined : 0}>
              <Button
                size="xs"
                variant="outline"
                disabled={!choosable || actions.busy}
                onClick={() => void run_change(actions, () => select_topic(topic.id), "选题已选中")}
              >
                选中
              </Button>
            </span>
          </TooltipTrigger>
          <TooltipContent>{choosable ? "选中该选题，标记为进入内容生产" : "只有待选选题可以选中"}</TooltipContent>
        </Tooltip>
      </TableCell>
    </TableRow>
  );
}
