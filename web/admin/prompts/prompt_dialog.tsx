import { useEffect, useState } from "react";
import { api_request, api_send, encode_path_segment, unwrap_result } from "@/core/api";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { use_permissions } from "@/session/permissions";
import {
  check_prompt_text,
  dialog_description,
  digest_text,
  KIND_BADGES,
  kind_label,
  MAX_PROMPT_CHARS,
  read_only_note,
  revision_line,
  rolled_back_message,
  saved_message,
  short_digest_text,
} from "./prompt_rules";
import type { PromptDetail } from "./types";

const LOAD_FAILED = "提示词详情加载失败";

type Loaded = { key: string; detail: PromptDetail | null; error_message: string | null };

export interface PromptDialogProps {
  /** The prompt shown; null keeps the dialog closed. */
  prompt_key: string | null;
  onOpenChange: (open: boolean) => void;
  /** After a save or rollback, so the list behind can reload. */
  onChanged?: () => void;
}

function prompt_path(key: string): string {
  return `/prompts/${encode_path_segment(key)}`;
}

/** One prompt's text in effect and its versions; saving and rolling back with `prompt:write`. */
export function PromptDialog({ prompt_key, onOpenChange, onChanged }: PromptDialogProps) {
  const can_write = use_permissions().has("prompt:write");
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [busy, set_busy] = useState<"save" | "rollback" | null>(null);
  const [text, set_text] = useState("");

  useEffect(() => {
    if (prompt_key === null) return;
    let current = true;
    set_loaded(null);
    api_request<PromptDetail | null>(prompt_path(prompt_key), { silent: true }).then(
      (detail) => {
        if (current) set_loaded({ key: prompt_key, detail: detail ?? null, error_message: null });
      },
      (error: unknown) => {
        const message = error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED;
        if (current) set_loaded({ key: prompt_key, detail: null, error_message: message });
      },
    );
    return () => {
      current = false;
    };
  }, [prompt_key]);

  const fresh = loaded !== null && loaded.key === prompt_key ? loaded : null;
  const detail = fresh?.detail ?? null;

  // A new detail (another key, a saved or rolled-back revision) replaces what was typed.
  const detail_key = detail?.key;
  const detail_revision = detail?.revision;
  const detail_content = detail?.content;
  useEffect(() => {
    set_text(detail_content ?? "");
  }, [detail_key, detail_revision, detail_content]);

  const editable = detail?.editable === true;
  const writable = editable && can_write;

  const show_result = (next: PromptDetail) => {
    if (prompt_key !== null) set_loaded({ key: prompt_key, detail: next, error_message: null });
    onChanged?.();
  };

  const save = async () => {
    if (prompt_key === null || busy) return;
    const check = check_prompt_text(text);
    if (!check.ok) {
      notify.error(check.message);
      return;
    }
    set_busy("save");
    try {
      const next = unwrap_result(
        await api_send<PromptDetail>(prompt_path(prompt_key), { method: "PUT", body: { content: check.content } }),
      );
      show_result(next);
      notify.success(saved_message(next));
    } catch {
      // The refusal's notice has been shown; the dialog stays as it was.
    } finally {
      set_busy(null);
    }
  };

  const roll_back = async (version: number) => {
    if (prompt_key === null || busy) return;
    set_busy("rollback");
    try {
      const next = unwrap_result(
        await api_send<PromptDetail>(`${prompt_path(prompt_key)}/rollback`, { method: "POST", body: { version } }),
      );
      show_result(next);
      notify.success(rolled_back_message(version, next));
    } catch {
      // As for a save: the notice says why, nothing changes.
    } finally {
      set_busy(null);
    }
  };

  return (
    <Dialog
      open={prompt_key !== null}
      onOpenChange={(open) => {
        // A save or rollback on its way must finish before the dialog can go.
        if (!open && busy) return;
        onOpenChange(open);
      }}
    >
      <DialogContent className="max-w-3xl overflow-hidden" data-slot="prompt-dialog">
        <DialogHeader>
          <DialogTitle className="flex flex-wrap items-center gap-2">
            <span>{detail?.subject || "提示词"}</span>
            {detail ? <Badge variant={KIND_BADGES[detail.kind] ?? "outline"}>{kind_label(detail.kind)}</Badge> : null}
            {prompt_key ? <code className="font-mono text-xs font-normal text-fg-muted">{prompt_key}</code> : null}
          </DialogTitle>
          <DialogDescription>{dialog_description(detail, can_write)}</DialogDescription>
        </DialogHeader>

        {fresh === null ? (
          <SkeletonList rows={4} />
        ) : fresh.error_message ? (
          <InlineAlert variant="error" message={fresh.error_message} />
        ) : detail === null ? (
          <InlineAlert variant="error" message="提示词详情不可用" />
        ) : (
          // The body scrolls and the footer stays in view, so "保存新版本" is never below the fold.
          <div className="-mx-6 flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-6 pb-1">
            <div className="flex flex-col gap-1 text-xs text-fg-muted">
              <div className="break-all">
                {detail.source} · {detail.location}
              </div>
              <div data-slot="prompt-revision">{revision_line(detail)}</div>
              <code className="font-mono break-all">{digest_text(detail.version)}</code>
            </div>

            {editable ? (
              <div className="flex flex-col gap-1.5">
                <label htmlFor="prompt-dialog-text" className="text-sm font-medium text-fg">
                  生效正文
                </label>
                <Textarea
                  id="prompt-dialog-text"
                  rows={12}
                  maxLength={MAX_PROMPT_CHARS}
                  className="min-h-0 font-mono text-xs leading-5"
                  value={text}
                  disabled={!can_write || busy !== null}
                  onChange={(event) => set_text(event.target.value)}
                />
                <div className="self-end text-xs text-fg-muted" data-slot="prompt-counter">
                  {text.length} / {MAX_PROMPT_CHARS}
                </div>
              </div>
            ) : (
              <div className="flex flex-col gap-2">
                <InlineAlert variant="info" message={read_only_note(detail.kind)} />
                {detail.content !== null ? (
                  <pre
                    tabIndex={0}
                    aria-label="提示词正文"
                    className="max-h-72 overflow-auto rounded-md border border-line bg-page p-3 font-mono text-xs leading-5 whitespace-pre-wrap text-fg"
                  >
                    {detail.content}
                  </pre>
                ) : null}
              </div>
            )}

            <section aria-label="版本历史" className="flex flex-col gap-2">
              <h3 className="text-sm font-medium text-fg">版本历史（{detail.versions.length}）</h3>
              {detail.versions.length === 0 ? (
                <p className="text-sm text-fg-muted">暂无库内版本，当前正文来自仓库基线。</p>
              ) : (
                <ul tabIndex={0} aria-label="库内版本" className="flex max-h-56 flex-col divide-y divide-line overflow-y-auto rounded-md border border-line">
                  {detail.versions.map((v) => (
                    <li key={v.version} data-slot="prompt-version" className="flex flex-wrap items-center gap-x-3 gap-y-1 px-3 py-2 text-sm">
                      <span className="font-medium text-fg">第 {v.version} 版</span>
                      {v.is_current ? <Badge variant="success">生效中</Badge> : null}
                      <code className="font-mono text-xs text-fg-muted" title={v.digest}>
                        {short_digest_text(v.digest)}
                      </code>
                      <span className="text-xs text-fg-muted">
                        {v.created_by || "未知"} · {format_datetime(v.created_at)}
                      </span>
                      {!v.is_current && can_write ? (
                        <Button
                          variant="outline"
                          size="xs"
                          className="ml-auto"
                          disabled={busy !== null}
                          onClick={() => void roll_back(v.version)}
                        >
                          回滚到此版
                        </Button>
                      ) : null}
                    </li>
                  ))}
                </ul>
              )}
            </section>
          </div>
        )}

        <DialogFooter>
          <Button variant="outline" disabled={busy !== null} onClick={() => onOpenChange(false)}>
            关闭
          </Button>
          {writable ? (
            <Button disabled={busy !== null} onClick={() => void save()}>
              {busy === "save" ? "保存中…" : "保存新版本"}
            </Button>
          ) : null}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
