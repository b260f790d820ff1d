// The media asset record as the service answers it.
export type MediaKind = "image" | "video";
export type MediaKindFilter = "all" | MediaKind;
export type UploadScope = "conversation" | "library";

export type MediaAssetParams = {
  size?: unknown;
  resolution?: unknown;
  ratio?: unknown;
  duration?: unknown;
  count?: unknown;
  filename?: unknown;
  [key: string]: unknown;
};

export type MediaAsset = {
  id: string;
  kind: MediaKind;
  prompt: string | null;
  params: MediaAssetParams;
  provider: string;
  model_id: string;
  size_bytes: number;
  mime_type: string;
  created_at: string;
};

export type UploadProgress = { uploaded_bytes: number; total_bytes: number; percent: number };
