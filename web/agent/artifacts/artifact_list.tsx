// The report files a reply produced, under its answer: each can be opened in the
// system browser or saved.
import type { ReactNode } from "react";
import { Download, ExternalLink, FileText, Loader2 } from "lucide-react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import type { ReportArtifactRecord } from "@/agent/chat/types";
import { format_artifact_size, format_artifact_time } from "./artifact_format";
import { use_artifact_actions } from "./use_artifact_actions";

export function ArtifactList({ artifacts }: { artifacts: readonly ReportArtifactRecord[] }) {
  if (artifacts.length === 0) return null;
  return (
    <section data-slot="artifact-list" aria-label="产物" className="flex w-full min-w-0 flex-col gap-2.5 rounded-lg border border-line bg-card px-4 py-3">
      <header className="flex items-center justify-between gap-3 text-sm">
        <h3 className="font-semibold text-fg">产物</h3>
        <span className="text-xs text-fg-muted">{artifacts.length} 项文件变更</span>
      </header>
      <ul className="divide-y divide-line rounded-md border border-line">
        {artifacts.map((artifact) => (
          <ArtifactRow key={artifact.artifact_id} artifact={artifact} />
        ))}
      </ul>
    </section>
  );
}

function ArtifactRow({ artifact }: { artifact: ReportArtifactRecord }) {
  const { is_fetching, open_in_browser, download } = use_artifact_actions(artifact);
  return (
    <li data-slot="artifact-row" aria-busy={is_fetching} className="flex items-center gap-3 px-3 py-2.5">
      <FileText className="size-5 shrink-0 text-brand-accent" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <div className="flex min-w-0 items-center gap-2">
          <span className="truncate text-sm font-medium text-fg" title={artifact.file_name}>
            {artifact.file_name}
          </span>
          <Badge variant="success">新建</Badge>
        </div>
        <span className="text-xs text-fg-muted">
          {format_artifact_size(artifact.size_bytes)} · {format_artifact_time(artifact.created_at)} · Orvane
        </span>
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <IconAction tip="在浏览器中打开" label={`在浏览器中打开 ${artifact.file_name}`} disabled={is_fetching} onClick={open_in_browser}>
          {is_fetching ? <Loader2 className="animate-spin" aria-hidden /> : <ExternalLink aria-hidden />}
        </IconAction>
        <IconAction tip="下载" label={`下载 ${artifact.file_name}`} disabled={is_fetching} onClick={download}>
          <Download aria-hidden />
        </IconAction>
      </div>
    </li>
  );
}

function IconAction(props: { tip: string; label: string; disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon-sm" aria-label={props.label} disabled={props.disabled} onClick={props.onClick}>
          {props.children}
        </Button>
      </TooltipTrigger>
      <TooltipContent>{props.tip}</TooltipContent>
    </Tooltip>
  );
}
