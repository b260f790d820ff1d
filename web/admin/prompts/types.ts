export type PromptKind = "soul" | "redline" | "persona" | "planner" | "generation";

/** A row of the prompt list. */
export interface PromptItem {
  key: string;
  subject: string;
  /** One of PromptKind; an unknown kind from a newer service is shown as it comes. */
  kind: string;
  /** Whether its source exists. */
  available: boolean;
  /** Whether a stored version replaces the baseline. */
  overridden: boolean;
  /** Number of the stored version in effect. */
  revision: number | null;
  editable: boolean;
  /** Digest of the text in effect. */
  version: string | null;
  source: string;
  location: string;
  updated_at: string | null;
  updated_by: string | null;
  gates: string[];
}

export interface PromptVersion {
  version: number;
  is_current: boolean;
  digest: string;
  created_by: string | null;
  created_at: string;
}

export interface PromptDetail extends PromptItem {
  content: string | null;
  versions: PromptVersion[];
}
