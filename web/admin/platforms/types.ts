export type PlatformCategory = "content_platform" | "catch_channel" | "third_party";

export type PresetField = { key: string; label: string; required: boolean; secret: boolean };

export type PlatformRecord = {
  id: string;
  code: string;
  name: string;
  category: PlatformCategory;
  sort_order: number;
  updated_at: string;
  credential_fields: PresetField[];
};

export type CredentialField = { key: string; value: string | null; secret: boolean; has_value: boolean };

export type CredentialStatus = "active" | "disabled";

export type CredentialRecord = {
  id: string;
  name: string;
  platform_code: string;
  platform_name: string;
  fields: CredentialField[];
  status: CredentialStatus;
  rotated_at: string | null;
  /** A rotation, revocation or deletion waiting for its approval. */
  pending_change?: { kind: string; approval_id: string } | null;
  applied?: boolean;
};
