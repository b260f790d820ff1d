import { useEffect, useState } from "react";
import { useParams } from "react-router";
import { api_request } from "@/core/api";
import { format_datetime } from "@/core/format";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { MarkdownContent } from "@/agent/markdown_content";

export type LegalDocument = { code: string; title: string; content: string; updated_at: string };

export const LEGAL_DOCUMENT_CODES = ["user_agreement", "privacy_policy"] as const;

export function is_legal_document_code(code: string | undefined): boolean {
  return (LEGAL_DOCUMENT_CODES as readonly string[]).includes(code ?? "");
}

type Load = { code: string; document: LegalDocument | null; error: string | null };

/** `/legal/:code`: readable without signing in. */
export default function LegalDocumentPage() {
  const { code = "" } = useParams();
  const known = is_legal_document_code(code);
  const [load, set_load] = useState<Load | null>(null);

  useEffect(() => {
    if (!known) return;
    let current = true;
    api_request<LegalDocument>(`/legal/documents/${encodeURIComponent(code)}`, { silent: true, public_endpoint: true }).then(
      (document) => current && set_load({ code, document, error: null }),
      (error: unknown) => current && set_load({ code, document: null, error: error instanceof Error ? error.message : "" }),
    );
    return () => {
      current = false;
    };
  }, [code, known]);

  if (!known) {
    return <EmptyState title="协议不存在" description="请从登录弹窗或后台「配置 → 协议」进入" />;
  }
  if (!load || load.code !== code) return <SkeletonList rows={8} />;
  if (!load.document) return <EmptyState title="协议加载失败" description={load.error || undefined} />;
  return (
    <div className="mx-auto w-full max-w-3xl rounded-lg border border-line bg-card p-6">
      <p className="mb-4 text-xs text-fg-muted">最近更新：{format_datetime(load.document.updated_at)}</p>
      <MarkdownContent content={load.document.content} />
    </div>
  );
}
