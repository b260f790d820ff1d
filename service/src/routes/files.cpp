// Uploaded files served at the service origin (outside the API base), e.g. avatars
// that the page shows as api_origin + "/" + avatar_url.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app.h"
#include "routes/families.h"

namespace orvane {

namespace {

const char* content_type_for(const std::string& ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "avif") return "image/avif";
  if (ext == "heic") return "image/heic";
  return nullptr;
}

// Stored names are 32 hex digits and a known extension; nothing else can name a file.
const char* stored_name_type(const std::string& name) {
  auto dot = name.find('.');
  if (dot != 32) return nullptr;
  for (std::size_t i = 0; i < 32; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return nullptr;
  }
  return content_type_for(name.substr(33));
}

Reply get_avatar(RequestContext& ctx) {
  const std::string& name = ctx.param("name");
  const char* type = stored_name_type(name);
  if (!type) throw ApiError(404, "文件不存在");
  std::filesystem::path p = std::filesystem::path(ctx.app.files_dir()) / "avatars" / name;
  std::ifstream in(p, std::ios::binary);
  if (!in) throw ApiError(404, "文件不存在");
  std::ostringstream buf;
  buf << in.rdbuf();
  Reply r = Reply::raw_body(buf.str(), type);
  r.header("Cache-Control", "public, max-age=31536000, immutable");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace

void install_file_routes(App& app) {
  app.routes().root("GET", "/files/avatars/{name}", Guard::open(), get_avatar);
}

}  // namespace orvane
