#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

class App;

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
// Removes an asset's file and its cached thumbnails.
void remove_media_files(App& app, const std::string& asset_id, const std::filesystem::path& file);

}  // namespace orvane
