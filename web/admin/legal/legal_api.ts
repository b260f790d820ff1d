import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { LegalDocument } from "@/session/legal_document_page";

export function fetch_legal_documents(): Promise<LegalDocument[]> {
  return api_request<LegalDocument[]>("/legal/documents", { silent: true });
}

export function save_legal_document(code: string, body: { title: string; content: string }): Promise<ApiResult<LegalDocument>> {
  return api_send<LegalDocument>(`/legal/documents/${encode_path_segment(code)}`, { method: "PUT", body });
}
