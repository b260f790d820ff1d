// The media pieces other features use: the upload pipeline, the asset list hook,
// thumbnails, preview, the picker, the chat widgets, the generation options and
// the follow-and-save of a generation task.
export type { MediaAsset, MediaAssetParams, MediaKind, MediaKindFilter, UploadProgress, UploadScope } from "./types";
export { upload_kinds, upload_kind_of, file_extension, UPLOAD_ACCEPT, IMAGE_UPLOAD_ACCEPT, type UploadKind } from "./upload_kinds";
export { upload_media_file, UPLOAD_TEXTS, type ProgressHandler } from "./upload";
export {
  DEFAULT_THUMBNAIL_WIDTH,
  delete_media_asset,
  fetch_asset_content,
  fetch_asset_thumbnail,
  list_media_assets,
  save_media_asset,
} from "./media_api";
export { asset_title, download_name, format_asset_size, param_summary, KIND_LABELS } from "./media_format";
export { use_asset_content, use_media_assets, use_thumbnail_urls } from "./use_media";
export { AssetThumb, type AssetThumbProps } from "./asset_thumb";
export { AssetPreviewDialog, type AssetPreviewDialogProps } from "./asset_preview_dialog";
export { AssetPickerDialog, type AssetPickerDialogProps } from "./asset_picker_dialog";
export { MediaResultGrid, MediaResultTile, ReferenceThumbnails, type MediaResult } from "./chat_media";
export {
  image_size_options,
  image_ratio_options,
  video_resolution_options,
  video_ratio_options,
  MAX_REFERENCE_IMAGES,
  MAX_REFERENCE_VIDEOS,
  MAX_PROMPT_LENGTH,
  clamp_image_count,
  clamp_video_duration,
  type MediaOption,
} from "./media_options";
export {
  GenerationStatus,
  asset_ref,
  generated_asset_ids,
  generation_status_text,
  post_generation,
  use_generation_task,
  type GenerationFollow,
  type GenerationOutcome,
  type GenerationPhase,
  type GenerationRequest,
  type ImageGenerationRequest,
  type VideoGenerationRequest,
} from "./generation";
export { ImageEditorDialog, type ImageEditorDialogProps } from "./image_editor_dialog";
export { draw_caption, caption_layout, type Caption, type CaptionPosition } from "./image_edit";
export { post_image_edit } from "./media_api";
