import type { ReactNode } from "react";
import type { ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import { CardDescription, CardHeader, CardTitle } from "@/core/ui/card";

/** A tab card's heading, its description and the action beside them. */
export function CardTop({ title, description, action }: { title: string; description: string; action?: ReactNode }) {
  return (
    <CardHeader className="flex flex-row items-start justify-between gap-4">
      <div className="flex flex-col gap-1">
        <CardTitle>
          <h2>{title}</h2>
        </CardTitle>
        <CardDescription>{description}</CardDescription>
      </div>
      {action}
    </CardHeader>
  );
}

/** A row action's outcome as a notice; the list reloads after a success. */
export async function report_action(done: Promise<ApiResult>, success: string, reload: () => void): Promise<void> {
  const result = await done;
  if (!result.ok) {
    notify.error(result.message);
    return;
  }
  notify.success(success);
  reload();
}
