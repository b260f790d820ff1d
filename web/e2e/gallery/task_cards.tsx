// The task progress cards against the real service, for views (chat turns, publish
// flows) that are not built yet: /__gallery/?task_ids=a,b shows one strip of them.
import { useState } from "react";
import { Button } from "@/core/ui/button";
import { TaskProgressCard, TaskProgressStrip } from "@/planning/tasks";

export function TaskCardsGallery(props: { task_ids: string[] }) {
  const [shown, set_shown] = useState(true);
  return (
    <main className="flex h-full flex-col gap-4 overflow-y-auto p-5">
      <h1 className="text-xl font-semibold">任务进度卡片</h1>
      <div className="w-[640px]">{shown ? <TaskProgressStrip tasks={props.task_ids.map((task_id) => ({ task_id }))} /> : null}</div>
      <div className="w-[640px]">
        <h2 className="mb-2 text-sm text-fg-muted">空列表</h2>
        <TaskProgressStrip tasks={[]} />
      </div>
      <div className="w-[640px]">
        <h2 className="mb-2 text-sm text-fg-muted">不存在的任务</h2>
        <TaskProgressCard task_id="no-such-task" />
      </div>
      <div>
        <Button variant="outline" onClick={() => set_shown((v) => !v)}>
          {shown ? "收起卡片" : "显示卡片"}
        </Button>
      </div>
    </main>
  );
}
