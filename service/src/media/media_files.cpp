/*
 * Maps upload file names to a kind and MIME type, stores media files the service makes together
 * with their database row, and deletes an asset's file along with its cached thumbnails. Asset
 * files live under the app's files directory in media/assets, named by asset id plus extension,
 * and thumbnails in media/thumbs are recognised by a name that starts with the asset id and a
 * dash.
 */
#include "media/media_files.h"

#include <algorithm>
#include <fstream>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {
// Takes the text after the last dot, so "a.tar.JPG" gives "jpg"; a name with no dot gives "".
std::string lower_extension(const std::string& filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = filename.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}
}  // namespace

std::optional<UploadType> upload_type_of(const std::string& filename) {
  static const UploadType kTypes[] = {
      {"jpg", "image", "image/jpeg"},  {"jpeg", "image", "image/jpeg"}, {"png", "image", "image/png"},
      {"webp", "image", "image/webp"}, {"avif", "image", "image/avif"}, {"heic", "image", "image/heic"},
      {"mp4", "video", "video/mp4"},   {"mov", "video", "video/quicktime"},
  };
  std::string ext = lower_extension(filename);
  for (const auto& t : kTypes) {
    if (t.ext == ext) return t;
  }
  return std::nullopt;
}

std::string extension_label(const std::string& filename) {
  // A name that ends in a dot yields "" rather than the unknown label; long extensions are cut to
  // 16 bytes.
  if (filename.rfind('.') == std::string::npos) return "未知";
  std::string ext = lower_extension(filename);
  return ext.size() > 16 ? ext.substr(0, 16) : ext;
}

fs::path media_file_path(App& app, const std::string& stored_name) {
  return fs::path(app.files_dir()) / "media" / "assets" / stored_name;
}

std::string add_media_asset(App& app, Connection& conn, const NewMediaAsset& a, const std::string& bytes) {
  std::string id = new_uuid();
  std::string stored = id + "." + a.ext;
  fs::path path = media_file_path(app, stored);
  // Directories are made on demand, so the first asset written into a fresh files directory
  // succeeds.
  fs::create_directories(path.parent_path());
  {
    // The inner scope closes the file before the row is inserted; a failed write throws, so no
    // record points at a partial file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("无法写入素材文件");
  }
  conn.run("INSERT INTO media_assets(id, user_id, kind, prompt, params, provider, model_id, size_bytes, "
           "mime_type, stored_file, in_library, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           id, a.user_id, a.kind, a.prompt, a.params.dump(), a.provider, a.model_id,
           static_cast<std::int64_t>(bytes.size()), a.mime, stored, a.in_library, a.created_at);
  return id;
}

void remove_media_files(App& app, const std::string& asset_id, const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  fs::path thumbs = fs::path(app.files_dir()) / "media" / "thumbs";
  if (!fs::exists(thumbs, ec)) return;
  // Errors go into ec and are ignored, so a missing file or thumbnail does not stop the rest of
  // the removal.
  for (const auto& entry : fs::directory_iterator(thumbs, ec)) {
    // Only names beginning with "<id>-" match, which leaves other assets' thumbnails in place.
    if (entry.path().filename().string().rfind(asset_id + "-", 0) == 0) fs::remove(entry.path(), ec);
  }
}

}  // namespace orvane
