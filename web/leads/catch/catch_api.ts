import { api_request, api_send, encode_path_segment, type ApiResult, type Paged } from "@/core/api";
import type { LeadPatch, NewAsset } from "./rules";
import type { CaptureAsset, CatchSummary, LandingCatalog, Lead, LeadStatus, QrView } from "./types";

export type LeadQuery = { page: number; page_size: number; status: LeadStatus | null; keyword: string };

export function fetch_leads(q: LeadQuery): Promise<Paged<Lead>> {
  return api_request<Paged<Lead>>("/leads", {
    silent: true,
    query: {
      page: q.page,
      page_size: q.page_size,
      status: q.status ?? undefined,
      keyword: q.keyword === "" ? undefined : q.keyword,
    },
  });
}

export function fetch_lead(id: string): Promise<Lead> {
  return api_request<Lead>(`/leads/${encode_path_segment(id)}`);
}

export function save_lead(id: string, patch: LeadPatch): Promise<ApiResult<Lead>> {
  return api_send<Lead>(`/leads/${encode_path_segment(id)}`, { method: "PATCH", body: patch });
}

export function fetch_summary(): Promise<CatchSummary> {
  return api_request<CatchSummary>("/catch/summary", { silent: true });
}

export function fetch_assets(): Promise<CaptureAsset[]> {
  return api_request<CaptureAsset[]>("/catch/assets", { silent: true });
}

export function fetch_catalog(): Promise<LandingCatalog> {
  return api_request<LandingCatalog>("/catch/landing-templates", { silent: true });
}

export function create_asset(asset: NewAsset): Promise<ApiResult<CaptureAsset>> {
  return api_send<CaptureAsset>("/catch/assets", { method: "POST", body: asset });
}

export type AssetPatch = { name: string; slug: string; status: string; config: Record<string, unknown> };

export function update_asset(id: string, patch: AssetPatch): Promise<ApiResult<CaptureAsset>> {
  return api_send<CaptureAsset>(`/catch/assets/${encode_path_segment(id)}`, { method: "PATCH", body: patch });
}

// The caller tells the user about a failure, with its own fallback text.
export function publish_asset(id: string): Promise<{ page_url: string }> {
  return api_request<{ page_url: string }>(`/catch/assets/${encode_path_segment(id)}/publish`, {
    method: "POST",
    silent: true,
  });
}

export function fetch_qr(id: string): Promise<QrView> {
  return api_request<QrView>(`/catch/assets/${encode_path_segment(id)}/qr`, { silent: true });
}
