// /media-assets: the signed-in user's images and videos, their files and thumbnails,
// and uploads through presigned addresses of the object store.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app.h"
#include "core/crypto.h"
#include "core/object_store.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "media/generation.h"
#include "media/image.h"
#include "media/media_files.h"
#include "routes/families.h"
#include "seed/media_demo.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Every route in `install_media_routes` is guarded by this one permission.
constexpr const char* kPermission = "media:read";
// Column order is fixed: `asset_json` reads indexes 0 to 8 and `find_asset` reads the stored file
// name at 9, so a change here must move those indexes with it.
constexpr const char* kColumns =
    "id, kind, prompt, params, provider, model_id, size_bytes, mime_type, created_at, stored_file";
// Upload rows expire one day after `presign`; `sweep_uploads` then removes them with their objects
// and parts.
constexpr std::int64_t kUploadTtlMs = kDayMs;
// At most 100 part addresses are signed per request.
constexpr std::size_t kMaxPartsPerBatch = 100;
// An edited picture arrives inline as a PNG data URL.
constexpr std::size_t kMaxEditBytes = std::size_t{20} << 20;
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
// Room for the base64 of the largest edit and the JSON around it.
constexpr std::size_t kMaxEditBody = kMaxEditBytes / 3 * 4 + 64 * 1024;

// A `params` text that fails to parse, or parses to something other than an object, is answered as
// `{}`. The stored file name at column 9 is left out of the reply.
json asset_json(const Statement& st) {
  json params = json::parse(st.text(3), nullptr, false);
  if (!params.is_object()) params = json::object();
  return json{{"id", st.text(0)},
              {"kind", st.text(1)},
              {"prompt", st.is_null(2) ? json(nullptr) : json(st.text(2))},
              {"params", params},
              {"provider", st.text(4)},
              {"model_id", st.text(5)},
              {"size_bytes", st.int64(6)},
              {"mime_type", st.text(7)},
              {"created_at", iso_utc(st.int64(8))}};
}

struct StoredAsset {
  // The row as it is sent to clients.
  json record;
  // Where the asset's bytes live on disk.
  fs::path file;
};

// Reads one asset by the `id` path parameter, scoped to the signed-in user, and resolves its
// stored file path.
StoredAsset find_asset(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(std::string("SELECT ") + kColumns +
                            " FROM media_assets WHERE id = ? AND user_id = ?",
                        ctx.param("id"), ctx.user().user_id);
  // Another user's asset answers exactly like one that does not exist.
  if (!st.step()) throw ApiError(404, "素材不存在");
  return {asset_json(st), media_file_path(ctx.app, st.text(9))};
}

// Reads the whole file into memory; a file that cannot be opened answers 404.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw ApiError(404, "素材文件不存在");
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// An empty `kind` lists both kinds: it is bound twice so `? = ''` matches every row. Only rows
// kept in the library are listed, and the total uses the same filter so paging stays consistent.
Reply list_assets(RequestContext& ctx) {
  const Principal& me = ctx.user();
  Paging paging = parse_paging(ctx);
  std::string kind = ctx.query_value("kind").value_or("");
  if (!kind.empty() && kind != "image" && kind != "video") throw ApiError(400, "素材类型只能是 image 或 video");
  auto conn = ctx.app.db().acquire();
  std::int64_t total = conn->scalar(
      "SELECT COUNT(*) FROM media_assets WHERE user_id = ? AND in_library = 1 AND (? = '' OR kind = ?)",
      me.user_id, kind, kind);
  auto st = conn->query(std::string("SELECT ") + kColumns +
                            " FROM media_assets WHERE user_id = ? AND in_library = 1 "
                            "AND (? = '' OR kind = ?) ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                        me.user_id, kind, kind, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) items.push_back(asset_json(st));
  return paged(std::move(items), total);
}

// The bytes are served with the stored MIME type, uncached, and with sniffing off so the browser
// keeps to that type.
Reply asset_content(RequestContext& ctx) {
  StoredAsset a = find_asset(ctx);
  Reply r = Reply::raw_body(read_file(a.file), a.record["mime_type"].get<std::string>());
  r.header("Cache-Control", "private, no-store");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

// Videos have no thumbnail.
Reply asset_thumbnail(RequestContext& ctx) {
  StoredAsset a = find_asset(ctx);
  if (a.record["kind"] != "image") throw ApiError(404, "视频没有缩略图");
  int width = 480;
  if (auto w = ctx.query_value("width")) {
    // Up to four digits are accepted and then clamped to 16–2048, so "9999" gives 2048 and "8"
    // gives 16.
    if (!is_digits(*w, w->size()) || w->empty() || w->size() > 4) throw ApiError(400, "缩略图宽度不正确");
    width = std::clamp(std::stoi(*w), 16, 2048);
  }
  std::string mime = a.record["mime_type"];
  bool jpeg = mime == "image/jpeg";
  // Cache file per asset and width, for example `{id}-480.png`; JPEG sources stay JPEG and every
  // other image is scaled into PNG.
  fs::path cached = fs::path(ctx.app.files_dir()) / "media" / "thumbs" /
                    (a.record["id"].get<std::string>() + "-" + std::to_string(width) + (jpeg ? ".jpg" : ".png"));
  std::string body;
  std::string type = mime;
  if (fs::exists(cached)) {
    body = read_file(cached);
    type = jpeg ? "image/jpeg" : "image/png";
  } else if (auto scaled = scaled_image(a.file.string(), width, jpeg)) {
    body = std::move(*scaled);
    type = jpeg ? "image/jpeg" : "image/png";
    fs::create_directories(cached.parent_path());
    // The scaled result is written to the cache so the next request at this width reads the file
    // instead of scaling again.
    std::ofstream(cached, std::ios::binary | std::ios::trunc) << body;
  } else {
    // Already small enough, or a format we cannot decode here: the image itself.
    body = read_file(a.file);
  }
  Reply r = Reply::raw_body(std::move(body), type);
  r.header("Cache-Control", "private, no-store");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

// Only the presence and integer type are checked here; `presign` refuses zero and negative sizes
// after the name and format checks.
std::int64_t require_size(const json& body) {
  if (!body.contains("size_bytes") || !body["size_bytes"].is_number_integer()) {
    throw ApiError(422, "缺少文件大小");
  }
  return body["size_bytes"].get<std::int64_t>();
}

// Part size is the configured base, multiplied up just enough to keep the part count within
// `upload_max_parts`. Example: base 5, max 3 parts, size 32: 7 base parts are needed, ceil(7/3) =
// 3, so parts are 15 bytes and 32 bytes take 3 parts. A max below 1 is treated as 1.
std::int64_t upload_part_size_for(const ServiceConfig& cfg, std::int64_t size) {
  std::int64_t base = cfg.upload_part_size;
  std::int64_t parts = (size + base - 1) / base;
  std::int64_t max_parts = std::max<std::int64_t>(cfg.upload_max_parts, 1);
  return base * ((parts + max_parts - 1) / max_parts);
}

// Validation order: kind, name, size present; name length 1–255; a supported format whose kind
// matches; positive size; size within the configured maximum.
Reply presign(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  std::string kind = require_string(body, "kind", "素材类型");
  std::string filename = trim(require_string(body, "filename", "文件名"));
  std::int64_t size = require_size(body);
  if (filename.empty() || filename.size() > 255) throw ApiError(422, "文件名长度需在 1 到 255 个字符之间");
  auto type = upload_type_of(filename);
  if (!type) throw ApiError(422, "不支持的文件格式：" + extension_label(filename));
  if (type->kind != kind) throw ApiError(422, "文件格式与素材类型不符");
  if (size <= 0) throw ApiError(422, "文件为空，无法上传");
  const ServiceConfig& cfg = ctx.app.config();
  if (size > cfg.max_upload_bytes) {
    throw ApiError(413, "文件过大：单个素材不能超过 " + std::to_string(cfg.max_upload_bytes >> 20) + " MB");
  }

  // The object key is a fresh id plus the format's extension.
  std::string object_key = new_id() + "." + type->ext;
  // The raw token goes back to the client once; only its SHA-256 is stored, and `find_upload`
  // compares hashes.
  std::string upload_token = random_hex(24);
  std::int64_t now = ctx.app.now_ms();
  // Above the threshold the upload is split: the reply carries the upload id, part size and part
  // count, and part addresses come later from `part_addresses`. A single upload gets one presigned
  // PUT address here instead.
  bool multipart = size > cfg.upload_multipart_threshold;
  std::optional<std::string> upload_id;
  std::optional<std::int64_t> part_size;
  std::optional<std::int64_t> total_parts;
  if (multipart) {
    upload_id = new_id();
    part_size = upload_part_size_for(cfg, size);
    total_parts = (size + *part_size - 1) / *part_size;
  }
  auto conn = ctx.app.db().acquire();
  conn->run("INSERT INTO media_uploads(object_key, user_id, token_hash, upload_id, kind, filename, "
            "mime_type, size_bytes, part_size, total_parts, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            object_key, me.user_id, sha256_hex(upload_token), upload_id, kind, filename,
            type->mime, size, part_size, total_parts, now, now + kUploadTtlMs);
  json answer{{"mode", multipart ? "multipart" : "single"},
              {"object_key", object_key},
              {"upload_token", upload_token},
              {"upload_url", nullptr},
              {"upload_id", upload_id ? json(*upload_id) : json(nullptr)},
              {"part_size", part_size ? json(*part_size) : json(nullptr)},
              {"total_parts", total_parts ? json(*total_parts) : json(nullptr)}};
  if (!multipart) {
    answer["upload_url"] = ctx.app.object_store().presign_put(object_key, 0, size, now + cfg.upload_url_ttl_ms);
  }
  return answer;
}

// An unexpired upload row as `find_upload` reads it; `part_size` and `total_parts` are 0 for a
// single upload.
struct PendingUpload {
  std::string object_key;
  std::optional<std::string> upload_id;
  std::string kind;
  std::string filename;
  std::string mime;
  std::int64_t size = 0;
  std::int64_t part_size = 0;
  std::int64_t total_parts = 0;

  // Byte length of 1-based part `n`; only the last part can be short. Example: size 32, part size
  // 15: parts 1 and 2 are 15 bytes, part 3 is min(15, 32 − 30) = 2.
  std::int64_t part_length(std::int64_t n) const {
    return std::min(part_size, size - (n - 1) * part_size);
  }
};

// The caller's pending upload named by object_key and upload_token (and upload_id for parts).
PendingUpload find_upload(RequestContext& ctx, const json& body) {
  std::string object_key = require_string(body, "object_key", "对象键");
  std::string token = require_string(body, "upload_token", "上传凭证");
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(
      "SELECT upload_id, kind, filename, mime_type, size_bytes, part_size, total_parts, token_hash "
      "FROM media_uploads WHERE object_key = ? AND user_id = ? AND expires_at > ?",
      object_key, ctx.user().user_id, ctx.app.now_ms());
  // A missing row, an expired row, another user's row and a wrong token all give the same 404. The
  // hashes are compared in constant time.
  if (!st.step() || !equal_constant_time(st.text(7), sha256_hex(token))) {
    throw ApiError(404, "上传任务不存在或已过期，请重新上传");
  }
  PendingUpload u{object_key, st.opt_text(0), st.text(1), st.text(2), st.text(3), st.int64(4),
                  st.opt_int64(5).value_or(0), st.opt_int64(6).value_or(0)};
  return u;
}

void require_upload_id(const PendingUpload& u, const json& body) {
  auto given = optional_string(body, "upload_id", "分片上传编号");
  // A single upload has no upload id, so any part request against it is refused.
  if (!u.upload_id || given != u.upload_id) throw ApiError(404, "分片上传任务不存在，请重新上传");
}

// Every number must be an integer from 1 to `total_parts`; one bad number fails the whole batch.
// Each address is signed for that part's exact length.
Reply part_addresses(RequestContext& ctx) {
  json body = json_body(ctx);
  PendingUpload u = find_upload(ctx, body);
  require_upload_id(u, body);
  const json& numbers = body.contains("part_numbers") ? body["part_numbers"] : json();
  if (!numbers.is_array() || numbers.empty() || numbers.size() > kMaxPartsPerBatch) {
    throw ApiError(422, "分片编号需为 1 到 100 个的列表");
  }
  std::int64_t expires = ctx.app.now_ms() + ctx.app.config().upload_url_ttl_ms;
  json parts = json::array();
  for (const auto& n : numbers) {
    if (!n.is_number_integer() || n.get<std::int64_t>() < 1 || n.get<std::int64_t>() > u.total_parts) {
      throw ApiError(422, "分片编号超出范围");
    }
    int part = n.get<int>();
    parts.push_back({{"part_number", part},
                     {"upload_url", ctx.app.object_store().presign_put(u.object_key, part,
                                                                       u.part_length(part), expires)}});
  }
  return json{{"parts", parts}};
}

// Strips one pair of surrounding double quotes, so quoted and bare ETags compare equal.
std::string unquoted(std::string etag) {
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
  return etag;
}

// Joins the uploaded parts, in order, into the asset's file.
void assemble_parts(App& app, const PendingUpload& u, const json& body, const fs::path& target) {
  require_upload_id(u, body);
  const json& given = body.contains("parts") ? body["parts"] : json();
  if (!given.is_array()) throw ApiError(422, "缺少分片列表");
  // Keyed by part number, so a repeated number keeps its last ETag.
  std::map<std::int64_t, std::string> etags;
  for (const auto& p : given) {
    if (!p.is_object() || !p.contains("part_number") || !p["part_number"].is_number_integer() ||
        !p.contains("etag") || !p["etag"].is_string()) {
      throw ApiError(422, "分片列表格式不正确");
    }
    etags[p["part_number"].get<std::int64_t>()] = p["etag"].get<std::string>();
  }
  ObjectStore& store = app.object_store();
  for (std::int64_t n = 1; n <= u.total_parts; ++n) {
    auto stored = store.etag_of(store.part_path(u.object_key, static_cast<int>(n)));
    auto it = etags.find(n);
    if (it == etags.end() || !stored) throw ApiError(422, "分片 " + std::to_string(n) + " 缺失，请重新上传");
    if (unquoted(it->second) != unquoted(*stored)) {
      throw ApiError(422, "分片 " + std::to_string(n) + " 的 ETag 不匹配，请重新上传");
    }
    if (static_cast<std::int64_t>(fs::file_size(store.part_path(u.object_key, static_cast<int>(n)))) !=
        u.part_length(n)) {
      throw ApiError(422, "分片 " + std::to_string(n) + " 大小不正确，请重新上传");
    }
  }
  if (static_cast<std::int64_t>(etags.size()) != u.total_parts) throw ApiError(422, "分片编号超出范围");
  fs::path tmp = target;
  tmp += ".assembling";
  // Parts are joined into a temporary file beside the target and renamed only on success, so the
  // target path never holds a partial file.
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw ApiError(500, "合并分片失败");
  bool ok = true;
  // The kernel copies from file to file (or shares the blocks where the file system can):
  // the bytes never pass through this process.
  for (std::int64_t n = 1; ok && n <= u.total_parts; ++n) {
    int in = ::open(store.part_path(u.object_key, static_cast<int>(n)).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      ok = false;
      break;
    }
    for (std::int64_t left = u.part_length(n); ok && left > 0;) {
      ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
      // Some file systems refuse it; sendfile copies in the kernel all the same.
      if (copied < 0) copied = ::sendfile(out, in, nullptr, static_cast<std::size_t>(left));
      // A zero or negative count from both calls fails the merge; the temporary file is then
      // removed and a 500 is raised.
      if (copied <= 0) ok = false;
      else left -= copied;
    }
    ::close(in);
  }
  if (::close(out) != 0) ok = false;
  if (!ok) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw ApiError(500, "合并分片失败");
  }
  fs::rename(tmp, target);
}

// Finishes an upload from either mode. The kind must match the one given at `presign`. The scope
// decides `in_library`: `conversation` uploads stay out of the listing until `save_asset`.
Reply complete_upload(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  PendingUpload u = find_upload(ctx, body);
  std::string kind = require_string(body, "kind", "素材类型");
  std::string scope = require_string(body, "scope", "上传范围");
  if (kind != u.kind) throw ApiError(422, "素材类型与上传时不一致");
  if (scope != "library" && scope != "conversation") throw ApiError(422, "上传范围只能是 library 或 conversation");

  std::string id = new_uuid();
  // The stored name is the new uuid joined to the object key's tail after its first 33 characters.
  std::string stored = id + "." + u.object_key.substr(33);
  fs::path target = media_file_path(ctx.app, stored);
  fs::create_directories(target.parent_path());
  ObjectStore& store = ctx.app.object_store();
  if (u.upload_id) {
    assemble_parts(ctx.app, u, body, target);
  } else {
    // Single mode: the object must exist and have the declared size before it is moved into place.
    fs::path object = store.object_path(u.object_key);
    if (!store.etag_of(object)) throw ApiError(422, "文件尚未上传，请重新上传");
    if (static_cast<std::int64_t>(fs::file_size(object)) != u.size) {
      throw ApiError(422, "上传的文件大小与声明不符，请重新上传");
    }
    fs::rename(object, target);
    store.remove_object(u.object_key);
  }
  std::error_code ec;
  // Both modes are checked once more against the declared size; on a mismatch the file is deleted.
  if (static_cast<std::int64_t>(fs::file_size(target, ec)) != u.size) {
    fs::remove(target, ec);
    throw ApiError(422, "上传的文件大小与声明不符，请重新上传");
  }
  store.remove_parts(u.object_key);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // The upload row is removed and the asset is inserted in one transaction, so a completed upload
  // cannot be completed twice.
  conn->run("DELETE FROM media_uploads WHERE object_key = ?", u.object_key);
  conn->run("INSERT INTO media_assets(id, user_id, kind, prompt, params, provider, model_id, size_bytes, "
            "mime_type, stored_file, in_library, created_at) VALUES (?, ?, ?, NULL, ?, 'user_upload', '', ?, ?, ?, ?, ?)",
            id, me.user_id, u.kind, json{{"filename", u.filename}}.dump(), u.size, u.mime, stored,
            scope == "library", ctx.app.now_ms());
  tx.commit();
  auto st = conn->query(std::string("SELECT ") + kColumns + " FROM media_assets WHERE id = ?", id);
  st.step();
  return asset_json(st);
}

// Puts an owned asset into the library, for example one uploaded with `conversation` scope. The
// reply is the record as read before the update.
Reply save_asset(RequestContext& ctx) {
  StoredAsset a = find_asset(ctx);
  auto conn = ctx.app.db().acquire();
  conn->run("UPDATE media_assets SET in_library = 1 WHERE id = ?", a.record["id"].get<std::string>());
  return a.record;
}

// Hands the whole request body to `submit_generation` and replies with its task id.
Reply generate(RequestContext& ctx) {
  return json{{"task_id", submit_generation(ctx.app, ctx.user().user_id, json_body(ctx))}};
}

struct PngSize {
  std::int64_t width;
  std::int64_t height;
};

// The size from the IHDR chunk, which a PNG file must open with right after its signature.
std::optional<PngSize> png_size(const std::string& bytes) {
  // A PNG must hold at least 33 bytes: the 8-byte signature, then the first chunk's 4-byte length,
  // 4-byte type and 13-byte IHDR data, then its 4-byte CRC.
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 33 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  // Reads a big-endian 32-bit value at the given offset.
  auto u32 = [&bytes](std::size_t at) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  PngSize size{u32(16), u32(20)};
  // The IHDR length field must be 13, and a zero width or height is refused.
  if (u32(8) != 13 || size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

// The file name an edit is saved under: after the original's name (without its
// extension), or the start of its id when it had none.
std::string edit_filename(const json& original) {
  // Example: a filename of "photo.v2.jpg" gives "编辑-photo.v2.png". A leading-dot name such as
  // ".env" keeps its dot and gives "编辑-.env.png". Without a filename, the first 8 characters of
  // the id are used.
  std::string base = original["id"].get<std::string>().substr(0, 8);
  const json& params = original["params"];
  if (params.contains("filename") && params["filename"].is_string() && !params["filename"].get<std::string>().empty()) {
    base = params["filename"].get<std::string>();
    auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
  }
  return "编辑-" + base + ".png";
}

Reply save_edit(RequestContext& ctx) {
  StoredAsset original = find_asset(ctx);
  if (original.record["kind"] != "image") throw ApiError(404, "素材不存在");
  json body = json_body(ctx);
  const char* kNotPng = "编辑结果须为 PNG 图片";
  auto mime = body.find("mime_type");
  // `mime_type` may be omitted or null; any other value must be `image/png`.
  if (mime != body.end() && !mime->is_null() && *mime != "image/png") throw ApiError(400, kNotPng);
  auto data_url = body.find("image_base64");
  if (data_url == body.end() || !data_url->is_string()) throw ApiError(400, kNotPng);
  std::string_view url = data_url->get_ref<const std::string&>();
  if (!url.starts_with(kPngDataUrl)) throw ApiError(400, kNotPng);
  std::string_view encoded = url.substr(kPngDataUrl.size());
  // Refused on its length alone, before anything is decoded.
  auto size = base64_decoded_size(encoded);
  if (!size) throw ApiError(400, kNotPng);
  // The decoded size comes from the base64 length alone, so input over 20 MB is refused with 413
  // before anything is decoded.
  if (*size > kMaxEditBytes) throw ApiError(413, "编辑结果过大（上限 20 MB）");
  auto bytes = base64_decode(encoded);
  if (!bytes) throw ApiError(400, kNotPng);
  // The decoded bytes must open with a PNG header holding a non-zero size; the size is recorded in
  // the edit's params.
  auto dims = png_size(*bytes);
  if (!dims) throw ApiError(400, kNotPng);

  // The edit is a new library image that keeps the original's prompt and records its source id,
  // size and derived file name; the original is left untouched.
  NewMediaAsset edit{ctx.user().user_id,
                     "image",
                     original.record["prompt"].is_string() ? std::optional<std::string>(original.record["prompt"])
                                                           : std::nullopt,
                     json{{"edited_from", original.record["id"]},
                          {"width", dims->width},
                          {"height", dims->height},
                          {"filename", edit_filename(original.record)}},
                     "image_edit",
                     "图片编辑",
                     "png",
                     "image/png",
                     true,
                     ctx.app.now_ms()};
  auto conn = ctx.app.db().acquire();
  std::string id = add_media_asset(ctx.app, *conn, edit, *bytes);
  auto st = conn->query(std::string("SELECT ") + kColumns + " FROM media_assets WHERE id = ?", id);
  st.step();
  return asset_json(st);
}

// Removes the caller's row, then its files; `find_asset` has already answered 404 for an asset
// that is missing or owned by someone else.
Reply delete_asset(RequestContext& ctx) {
  StoredAsset a = find_asset(ctx);
  const std::string id = a.record["id"];
  auto conn = ctx.app.db().acquire();
  conn->run("DELETE FROM media_assets WHERE id = ? AND user_id = ?", id, ctx.user().user_id);
  remove_media_files(ctx.app, id, a.file);
  return json(nullptr);
}

// Uploads never completed: their parts and objects go after a day.
void sweep_uploads(App& app) {
  auto conn = app.db().acquire();
  auto st = conn->query("SELECT object_key FROM media_uploads WHERE expires_at <= ?", app.now_ms());
  // Keys are collected first, so the query has finished before the same connection deletes rows.
  std::vector<std::string> keys;
  while (st.step()) keys.push_back(st.text(0));
  // For each expired upload, its parts and object are removed from the store before its row is
  // deleted.
  for (const auto& k : keys) {
    app.object_store().remove_parts(k);
    app.object_store().remove_object(k);
    conn->run("DELETE FROM media_uploads WHERE object_key = ?", k);
  }
}

}  // namespace

void install_media_routes(App& app) {
  Routes r = app.routes();
  r.get("/media-assets", Guard::needs(kPermission), list_assets);
  r.get("/media-assets/{id}/content", Guard::needs(kPermission), asset_content);
  r.get("/media-assets/{id}/thumbnail", Guard::needs(kPermission), asset_thumbnail);
  r.post("/media-assets/uploads/presign", Guard::needs(kPermission), presign);
  r.post("/media-assets/uploads/parts", Guard::needs(kPermission), part_addresses);
  r.post("/media-assets/uploads/complete", Guard::needs(kPermission), complete_upload);
  r.post("/media-assets/{id}/save", Guard::needs(kPermission), save_asset);
  r.post("/media-assets/generate", Guard::needs(kPermission), generate);
  // Edit uploads get the larger body limit `kMaxEditBody`, so a 20 MB PNG fits as base64.
  r.post("/media-assets/{id}/edits", Guard::needs(kPermission), save_edit, kMaxEditBody);
  r.del("/media-assets/{id}", Guard::needs(kPermission), delete_asset);
  app.on_start(seed_media_demo);
  install_generation_hooks(app);
  // Expired uploads are swept in the app's maintenance runs.
  app.on_maintenance(sweep_uploads);
}

}  // namespace orvane
