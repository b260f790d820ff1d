import { useEffect, useState } from "react";
import { unwrap_result } from "@/core/api";
import { cn } from "@/core/cn";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { use_session_user } from "@/core/use_resource";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import type { LegalDocument } from "@/session/legal_document_page";
import { use_permissions } from "@/session/permissions";
import { fetch_legal_documents, save_legal_document } from "./legal_api";
import { can_save, draft_values, LEGAL_DOCUMENTS, replace_document, type LegalCode, type LegalDraft } from "./legal_rules";

type Load = { user: string | null; documents: LegalDocument[] | null; error: string | null };

export default function LegalAdminPage() {
  const user = use_session_user();
  const { has } = use_permissions();
  const can_write = has("legal:write");
  const [load, set_load] = useState<Load | null>(null);
  const [selected, set_selected] = useState<LegalCode>("user_agreement");
  const [draft, set_draft] = useState<LegalDraft>({});
  const [saving, set_saving] = useState(false);

  useEffect(() => {
    if (user === null) return;
    let current = true;
    fetch_legal_documents().then(
      (documents) => current && set_load({ user, documents: Array.isArray(documents) ? documents : [], error: null }),
      (error: unknown) =>
        current &&
        set_load({ user, documents: null, error: error instanceof Error && error.message !== "" ? error.message : "协议加载失败" }),
    );
    return () => {
      current = false;
    };
  }, [user]);

  const select = (code: LegalCode) => {
    // Another document starts clean: edits of the previous one are dropped without asking.
    set_selected(code);
    set_draft({});
  };

  let body;
  if (load === null || load.user !== user) {
    body = <SkeletonList rows={8} />;
  } else if (load.documents === null) {
    body = <EmptyState title="协议加载失败" description={load.error ?? undefined} />;
  } else {
    const stored = load.documents.find((doc) => doc.code === selected);
    if (!stored) {
      body = <EmptyState title="协议不存在" description="请确认后端已初始化协议种子文档" />;
    } else {
      const values = draft_values(stored, draft);
      const enabled = can_save({ can_write, saving, stored, draft });
      const save = async () => {
        set_saving(true);
        try {
          const saved = unwrap_result(
            await save_legal_document(stored.code, { title: values.title.trim(), content: values.content }),
          );
          set_load((prev) => (prev && prev.documents ? { ...prev, documents: replace_document(prev.documents, saved) } : prev));
          set_draft({});
          notify.success("协议已保存，公开页面即时生效");
        } catch {
          // The service's message is on screen; the edits stay for another try.
        } finally {
          set_saving(false);
        }
      };
      body = (
        <div className="flex min-w-0 flex-1 flex-col gap-4" data-legal-code={stored.code}>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="legal-title" className="text-sm font-medium text-fg">
              标题
            </label>
            <Input
              id="legal-title"
              value={values.title}
              disabled={!can_write}
              maxLength={100}
              onChange={(event) => set_draft((d) => ({ ...d, title: event.target.value }))}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="legal-content" className="text-sm font-medium text-fg">
              正文（Markdown）
            </label>
            <Textarea
              id="legal-content"
              rows={22}
              value={values.content}
              disabled={!can_write}
              spellCheck={false}
              className="min-h-[420px] font-mono text-xs leading-5"
              onChange={(event) => set_draft((d) => ({ ...d, content: event.target.value }))}
            />
          </div>
          <div className="flex flex-wrap items-center justify-between gap-3">
            <p className="text-xs text-fg-muted">
              最近更新：{format_datetime(stored.updated_at)}
              {can_write ? null : "（当前账号无修改权限）"}
            </p>
            <Button disabled={!enabled} onClick={() => void save()}>
              {saving ? "保存中…" : "保存"}
            </Button>
          </div>
        </div>
      );
    }
  }

  return (
    <div data-slot="legal-admin-page" className="flex flex-col">
      <Card>
        <CardHeader>
          <CardTitle>
            <h1>协议配置</h1>
          </CardTitle>
          <CardDescription>
            维护《用户协议》与《隐私政策》正文（Markdown）；保存即生效，登录弹窗与公开页面同步更新。
          </CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-4 md:flex-row">
          <nav aria-label="协议文档" className="flex shrink-0 flex-row gap-1 md:w-40 md:flex-col">
            {LEGAL_DOCUMENTS.map((doc) => {
              const current = doc.code === selected;
              return (
                <button
                  key={doc.code}
                  type="button"
                  aria-current={current ? "true" : undefined}
                  onClick={() => select(doc.code)}
                  className={cn(
                    "rounded-sm px-3 py-2 text-left text-sm outline-none transition-colors focus-visible:ring-2 focus-visible:ring-brand/60",
                    current ? "bg-brand-soft font-medium text-fg hover:bg-brand-soft-hover" : "text-fg-secondary hover:bg-muted hover:text-fg",
                  )}
                >
                  {doc.name}
                </button>
              );
            })}
          </nav>
          {body}
        </CardContent>
      </Card>
    </div>
  );
}
