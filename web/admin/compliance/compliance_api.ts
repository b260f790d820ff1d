import { api_request, api_send, unwrap_result } from "@/core/api";
import type {
  ComplianceLists,
  ComplianceRules,
  IndustryPackSummary,
  PlatformSummary,
  PublishPolicyDocument,
  PublishPolicyRule,
} from "./types";

function items_of<T>(data: unknown): T[] {
  if (Array.isArray(data)) return data as T[];
  const items = (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

export const load_compliance_rules = () => api_request<ComplianceRules | null>("/compliance", { silent: true });

export const load_industry_packs = async () =>
  items_of<IndustryPackSummary>(await api_request("/industry/packs", { silent: true }));

/** Shows its own notice when it fails (the page shows an alert as well). */
export const load_platforms = async () => items_of<PlatformSummary>(await api_request("/platforms"));

export const load_publish_policies = () =>
  api_request<PublishPolicyDocument | null>("/publish-policies", { silent: true });

export const save_compliance_rules = async (lists: ComplianceLists) =>
  unwrap_result(await api_send<ComplianceRules>("/compliance", { method: "PUT", body: lists }));

export const save_publish_policies = async (rules: PublishPolicyRule[]) =>
  unwrap_result(await api_send<PublishPolicyDocument>("/publish-policies", { method: "PUT", body: { rules } }));
