export type ComplianceRules = {
  version: number;
  enabled: boolean;
  updated_at: string | null;
  updated_by: string | null;
  ad_law_patterns: string[];
  allowed_media_sources: string[];
  ai_label_required_types: string[];
  ai_label_terms: string[];
  manual_content_types: string[];
  manual_industries: string[];
};

/** The six lists a save replaces. */
export type ComplianceLists = Pick<
  ComplianceRules,
  | "ad_law_patterns"
  | "allowed_media_sources"
  | "ai_label_required_types"
  | "ai_label_terms"
  | "manual_content_types"
  | "manual_industries"
>;

export type PolicyValue = "approval" | "auto";
export type RiskValue = "low" | "medium" | "high" | "*";

export type PublishPolicyRule = {
  id?: string;
  platform_code: string;
  content_type: string;
  channel: string;
  account_risk: string;
  policy: string;
  enabled: boolean;
  version?: number;
};

export type PublishPolicyDocument = {
  version?: number;
  default_policy: string;
  rules: PublishPolicyRule[];
  updated_at: string | null;
  updated_by: string | null;
};

export type IndustryPackSummary = { code: string; name: string };

export type PlatformSummary = { code: string; name: string; category: string; sort_order?: number };
