export type ModelRole = "main" | "generation" | "embedding";

export type ModelProvider = { provider: string; label: string };

export type StoredField = { key: string; value: string | null; secret: boolean; has_value: boolean };

export type ModelConfig = {
  temperature?: number;
  max_output_tokens?: number | null;
  thinking?: boolean;
  reasoning_effort?: string;
  timeout_seconds?: number;
  max_length?: number;
  dimensions?: number;
  encoding_format?: string;
  instructions?: string;
  sparse_embedding?: string;
};

export type ModelRecord = {
  id: string;
  name: string;
  provider: string;
  model_id: string;
  model_role: ModelRole;
  capabilities: string[];
  enabled: boolean;
  is_default: boolean;
  has_api_key: boolean;
  extra_fields: StoredField[];
  config: ModelConfig | null;
};
