// Content records and publish records as the service sends them. The content page,
// its publish panel, the publish records and the calendar all read them from here.

export interface ContentOverview {
  topics: number;
  contents: number;
  pending_review: number;
  published_records: number;
}

export interface CodeName {
  code: string;
  name: string;
}

export interface ContentLanguage {
  code: string;
  label: string;
  market: string;
}

export interface ContentOptions {
  platforms: CodeName[];
  industry_packs: CodeName[];
  languages?: ContentLanguage[] | null;
}

export type TopicStatus = "idea" | "selected" | "generated" | "published";

export interface Topic {
  id: string;
  title: string;
  /** manual, decision, external, discovery; anything else is shown raw. */
  source: string;
  reason: string | null;
  score: number;
  status: TopicStatus | string;
  priority: number;
}

export type ContentType = "copy" | "image_text" | "video";
export type ContentStatus = "draft" | "pending_review" | "approved" | "rejected" | "published";

export interface GateIssue {
  check: string;
  /** blocking, warning; anything else is shown raw. */
  severity: string;
  message: string;
}

export interface GateReport {
  passed: boolean;
  manual_required: boolean;
  issues: GateIssue[];
}

/** A stored snapshot of the item (told apart by `artifact_id`). */
export interface SnapshotRef {
  artifact_id: string;
  /** Absent means 1. */
  version?: number;
  skill: string;
  path: string;
  sha256: string;
  created_at: string;
  size_bytes: number;
  mime: string;
}

/** An image or video the item uses, in display order. */
export interface MediaRef {
  type: string;
  source: string;
  prompt?: string;
  asset_id?: string;
}

export type MediaRefEntry = SnapshotRef | MediaRef;

export interface ContentItem {
  id: string;
  title: string;
  body: string;
  brief: string;
  platform_code: string;
  content_type: ContentType | string;
  industry_pack_code: string | null;
  target_language: string;
  version: number;
  status: ContentStatus | string;
  gate_report: GateReport | null;
  /** Media asset id of the cover image. */
  cover: string | null;
  factual_review_enabled: boolean;
  ai_generated: boolean;
  media_refs: MediaRefEntry[];
  created_at: string;
  approved_at: string | null;
}

export type ContentCodeStatus = "pending" | "active" | "expired" | "archived";

export interface ContentCode {
  status: ContentCodeStatus | string;
  target_url: string;
  /** A path on the service's origin. */
  short_url: string;
  utm_params: Record<string, string>;
}

export type PublishMode = "platform" | "local_executor" | "manual";
export type PublishStatus = "queued" | "running" | "published" | "failed" | "revoked" | "canceled";

export interface PublishMetrics {
  impressions?: number | null;
  likes?: number | null;
  replies?: number | null;
  reposts?: number | null;
  /** Absent until the first read-back. */
  fetched_at?: string;
}

export interface PublishRecord {
  id: string;
  content_id: string;
  platform: string;
  unique_code: string | null;
  /** A path on the service's origin. */
  short_link: string | null;
  platform_post_id: string | null;
  publish_url: string | null;
  publish_mode: PublishMode | string;
  snapshot_version: number | null;
  snapshot_artifact_id: string | null;
  status: PublishStatus | string;
  last_error: string | null;
  metrics: PublishMetrics;
  publish_time: string | null;
  scheduled_at: string | null;
}

export interface PublishResult {
  /** `queued`: a background publish task was created. */
  mode: string;
  task_id: string | null;
  record: Pick<PublishRecord, "unique_code"> | null;
}

export type CalendarStatus = "planned" | "published" | "canceled";

export interface CalendarEntry {
  id: string;
  /** `event`: a dated node that is not a publication; anything else is a publication. */
  kind: string;
  status: CalendarStatus | string;
  scheduled_at: string;
  title: string | null;
  platform_code: string | null;
  event_type: string | null;
}

/** What the content page shares with its tabs and panels. */
export interface ContentPageActions {
  /** One page-wide flag: while set, every button that starts a request is disabled. */
  busy: boolean;
  set_busy: (busy: boolean) => void;
  /** Reloads the page's whole snapshot (overview, topics, items, records, options). */
  reload: () => Promise<void>;
}
