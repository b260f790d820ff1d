#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

class App;
class Connection;

// What an uploaded file's extension (after the last ".", any case) makes of it.
struct UploadType {
  std::string ext;   // lower case, as stored
  std::string kind;  // image or video
  std::string mime;
};

std::optional<UploadType> upload_type_of(const std::string& filename);
// The extension for messages: lower case, or "未知" when the name has none.
std::string extension_label(const std::string& filename);

// Where an asset's file lives, by its stored name.
std::filesystem::path media_file_path(App& app, const std::string& stored_name);
// An asset made by the service itself (a generation, an edit, the demo): its file is
// written under a new UUID and its record inserted on `conn`. Returns the new id.
struct NewMediaAsset {
  std::string user_id;
  std::string kind;  // image or video
  std::optional<std::string> prompt;
  nlohmann::json params = nlohmann::json::object();
  std::string provider;
  std::string model_id;
  std::string ext;  // of the stored file
  std::string mime;
  bool in_library = true;
  std::int64_t created_at = 0;
};
std::string add_media_asset(App& app, Connection& conn, const NewMediaAsset& asset, const std::string& bytes);

// Removes an asset's file and its cached thumbnails.
void remove_media_files(App& app, const std::string& asset_id, const std::filesystem::path& file);

}  // namespace orvane
