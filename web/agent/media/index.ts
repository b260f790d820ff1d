// The media pieces other features use: the upload pipeline, the asset list hook,
// thumbnails, preview, the picker and the chat widgets.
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
