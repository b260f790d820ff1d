export type AdapterCategory = "content_platform" | "catch_channel";

export type RequiredAdapter = {
  category: AdapterCategory;
  key: string;
  registered: boolean;
  missing_capabilities: string[];
};

export type IndustryPack = {
  code: string;
  name: string;
  description: string;
  status: "enabled" | "disabled";
  version: number;
  previous_version: number | null;
  rollout_percent: number;
  is_ready: boolean;
  missing_adapters: string[];
  content_forms: string[];
  catch_channels: string[];
  attribution_focus: string;
  compliance_focus: string[];
  core_metrics: string[];
  attribution_window_days: number;
  required_adapters: RequiredAdapter[];
};

export type EventCategory = "base" | "industry";

export type EventDefinition = {
  code: string;
  name: string;
  category: EventCategory;
  industry_names: string[];
  key_fields: string[];
  description: string;
};

export type EventDictionary = {
  schema_version: number;
  supported_schema_versions: number[];
  events: EventDefinition[];
};
