export type LeadStatus = "new" | "following" | "converted" | "lost";
export type ScoreGrade = "high" | "medium" | "low";

export type ScoreReason = { code: string; label: string; points: number };
export type LeadEvent = { event_type: string; content_id: string | null; code: string | null; occurred_at: string };

export type Lead = {
  id: string;
  customer_id: string;
  name: string | null;
  phone_masked: string | null;
  phone?: string | null;
  source_content_id: string | null;
  source_code: string | null;
  channel: string;
  status: LeadStatus;
  score: number;
  score_grade: ScoreGrade;
  score_reasons: ScoreReason[];
  assigned_to: string | null;
  tags: string[];
  unsubscribed_at: string | null;
  events?: LeadEvent[];
  created_at: string;
};

export type CatchSummary = {
  leads_total: number;
  leads_new: number;
  leads_following: number;
  leads_converted: number;
  assets: number;
};

export type AssetType = "wecom" | "landing_page" | "mini_program" | "phone" | "qr_code";
export type AssetStatus = "active" | "draft" | "paused";

export type CaptureAsset = {
  id: string;
  name: string;
  type: AssetType | string;
  slug: string | null;
  status: AssetStatus | string;
  config: Record<string, unknown>;
  page_hash: string | null;
};

export type CatalogEntry = { key: string; label: string };
export type LandingCatalog = { templates: CatalogEntry[]; fields: CatalogEntry[] };

export type QrView = {
  image_data_url: string;
  scan_url: string;
  targets: { url: string; used: number; limit: number }[];
};
