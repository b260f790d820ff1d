// /auth: SMS sign-in, sign-out, the profile and the avatar.
#include <filesystem>
#include <fstream>
#include <set>

#include "core/app.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/sms.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "routes/profile.h"

namespace orvane {

namespace {

// Handles SMS sign-in and the signed-in user's profile. A login code is sent, then verified before
// the user row is found or created and a token is issued, both in one transaction, and sign-out
// deletes the token with the current principal's hash. An avatar upload is checked for size, a
// supported declared type and matching leading bytes, then written to a .part file and renamed
// under files/avatars. The user's avatar_file is then replaced in a transaction and the old file
// removed. profile_json, declared outside the anonymous namespace, builds the profile from the
// users row plus the principal's roles and permissions.
std::string checked_phone(const json& body) {
  std::string phone = trim(require_string(body, "phone", "手机号"));
  if (!is_valid_phone(phone)) throw ApiError(422, "请输入正确的 11 位手机号");
  return phone;
}

// Image kinds the avatar picker offers, keyed by declared content type.
struct ImageKind {
  // mime is the form that base_mime's output is compared against, and ext is the extension given
  // to the stored file.
  const char* mime;
  const char* ext;
};
// upload_avatar scans this table, and a declared type not listed here is refused with 415.
const ImageKind kImageKinds[] = {{"image/jpeg", "jpg"}, {"image/png", "png"},
                                 {"image/webp", "webp"}, {"image/avif", "avif"},
                                 {"image/heic", "heic"}};

// What the bytes say the image is, or nothing.
std::set<std::string> sniff_image(const std::string& b) {
  // A set is returned because an ftyp file can list several brands and so match both AVIF and
  // HEIC.
  std::set<std::string> kinds;
  // Bytes are read as unsigned so comparisons with values such as 0xFF hold where char is signed.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) kinds.insert("image/jpeg");
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) kinds.insert("image/png");
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) {
    kinds.insert("image/webp");
  }
  // The first four bytes are the big-endian size of the ftyp box, capped at the buffer size so
  // brand reads never go past the end. The brands are the four bytes at offset 8 plus each
  // four-byte group from 16 up to the box end. For example, a 24-byte box adds groups at 16 and
  // 20, and a box under 16 bytes adds no brands.
  if (b.size() >= 16 && b.compare(4, 4, "ftyp") == 0) {
    std::size_t box = (std::size_t(at(0)) << 24) | (std::size_t(at(1)) << 16) |
                      (std::size_t(at(2)) << 8) | std::size_t(at(3));
    box = std::min(box, b.size());
    std::set<std::string> brands;
    if (box >= 16) {
      brands.insert(b.substr(8, 4));
      for (std::size_t i = 16; i + 4 <= box; i += 4) brands.insert(b.substr(i, 4));
    }
    for (const char* br : {"avif", "avis"}) {
      if (brands.count(br)) kinds.insert("image/avif");
    }
    for (const char* br : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
      if (brands.count(br)) kinds.insert("image/heic");
    }
  }
  return kinds;
}

// Drops parameters after ';', trims and lowercases, then folds image/jpg into image/jpeg and
// image/heif into image/heic. For example, "Image/JPG; q=1" becomes "image/jpeg".
std::string base_mime(std::string type) {
  auto semi = type.find(';');
  if (semi != std::string::npos) type.resize(semi);
  type = trim(type);
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == "image/jpg") type = "image/jpeg";
  if (type == "image/heif") type = "image/heic";
  return type;
}

// The code lifetime and the resend wait come back in whole seconds, with milliseconds divided by
// 1000 and truncated.
Reply request_code(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string phone = checked_phone(body);
  auto conn = ctx.app.db().acquire();
  send_sms_code(ctx.app, *conn, phone, "login");
  const auto& policy = ctx.app.config().sms;
  return json{{"phone", phone},
              {"expires_in", policy.code_ttl_ms / 1000},
              {"resend_after", policy.resend_interval_ms / 1000}};
}

// verify_sms_code runs before the transaction opens, so a wrong code throws before any user row is
// touched. A known phone whose status is not active gets 403, and an unknown phone creates an
// active user with no nickname. Issuing the token in the same transaction commits a new user and
// its first token together.
Reply sign_in(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string phone = checked_phone(body);
  std::string code = trim(require_string(body, "code", "验证码"));
  if (!is_digits(code, 6)) throw ApiError(422, "请输入 6 位数字验证码");
  App& app = ctx.app;
  auto conn = app.db().acquire();
  verify_sms_code(app, *conn, phone, "login", code);

  Transaction tx(*conn);
  std::string user_id;
  auto st = conn->query("SELECT id, status FROM users WHERE phone = ?", phone);
  if (st.step()) {
    user_id = st.text(0);
    if (st.text(1) != "active") throw ApiError(403, "账号已停用，请联系管理员");
  } else {
    user_id = new_id();
    conn->run("INSERT INTO users(id, phone, nickname, status, created_at) VALUES (?, ?, NULL, 'active', ?)",
              user_id, phone, app.now_ms());
    app.log().info("新用户注册 " + user_id);
  }
  IssuedToken token = issue_token(app, *conn, user_id);
  tx.commit();
  return json{{"access_token", token.token},
              {"token_type", "Bearer"},
              {"expires_at", iso_utc(token.expires_at_ms)},
              {"expires_in", (token.expires_at_ms - app.now_ms()) / 1000}};
}

// Only the token behind this request is deleted, matched by its hash; the same user's other tokens
// are left alone.
Reply sign_out(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  conn->run("DELETE FROM access_tokens WHERE token_hash = ?", me.token_hash);
  return json(nullptr);
}

Reply get_profile(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return profile_json(*conn, ctx.user());
}

Reply upload_avatar(RequestContext& ctx) {
  namespace fs = std::filesystem;
  const Principal& me = ctx.user();
  App& app = ctx.app;
  const UploadedFile* file = ctx.file("file");
  if (!file) throw ApiError(422, "请选择要上传的头像图片（表单字段 file）");
  if (file->content.empty()) throw ApiError(422, "头像图片为空");
  if (file->content.size() > app.config().max_avatar_bytes) {
    throw ApiError(413, "头像图片不能超过 " +
                            std::to_string(app.config().max_avatar_bytes >> 20) + " MB");
  }
  // The declared type must be a supported kind and must also be among the kinds the bytes sniff
  // as. For example, a PNG sent as image/jpeg fails the second check.
  std::string declared = base_mime(file->content_type);
  const ImageKind* kind = nullptr;
  for (const auto& k : kImageKinds) {
    if (declared == k.mime) kind = &k;
  }
  if (!kind) throw ApiError(415, "仅支持 JPEG、PNG、WebP、AVIF 或 HEIC 格式的图片");
  if (!sniff_image(file->content).count(declared)) {
    throw ApiError(415, "图片内容与声明的格式不符");
  }

  fs::path dir = fs::path(app.files_dir()) / "avatars";
  fs::create_directories(dir);
  // The stored name is random hex plus the kind's extension, never the uploaded name. The file
  // takes that name only after the write has been checked, and a failed write throws before the
  // rename.
  std::string name = random_hex(16) + "." + kind->ext;
  fs::path tmp = dir / (name + ".part");
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(file->content.data(), static_cast<std::streamsize>(file->content.size()));
    if (!out) throw std::runtime_error("writing avatar failed");
  }
  fs::rename(tmp, dir / name);

  auto conn = app.db().acquire();
  std::optional<std::string> old;
  {
    // The old name is read and the new one stored in one transaction. The old file is removed only
    // after the commit, and errors from the removal are absorbed through error_code.
    Transaction tx(*conn);
    auto st = conn->query("SELECT avatar_file FROM users WHERE id = ?", me.user_id);
    if (st.step()) old = st.opt_text(0);
    conn->run("UPDATE users SET avatar_file = ? WHERE id = ?", name, me.user_id);
    tx.commit();
  }
  if (old && !old->empty()) {
    std::error_code ec;
    fs::remove(dir / *old, ec);
  }
  return profile_json(*conn, me);
}

}  // namespace

// A principal whose user row is missing gets 401. avatar_url is a relative path under
// files/avatars/, or null when the column is NULL or empty. roles is passed as is, and permissions
// is rebuilt as a JSON array.
json profile_json(Connection& conn, const Principal& p) {
  auto st = conn.query(
      "SELECT id, phone, nickname, avatar_file, status, created_at FROM users WHERE id = ?",
      p.user_id);
  if (!st.step()) throw ApiError(401, "登录已失效，请重新登录");
  json avatar = nullptr;
  if (auto f = st.opt_text(3); f && !f->empty()) avatar = "files/avatars/" + *f;
  json permissions = json::array();
  for (const auto& code : p.permissions) permissions.push_back(code);
  return json{{"id", st.text(0)},
              {"phone", st.text(1)},
              {"nickname", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)},
              {"avatar_url", avatar},
              {"status", st.text(4)},
              {"created_at", iso_utc(st.int64(5))},
              {"roles", p.roles},
              {"permissions", permissions}};
}

void install_auth_routes(App& app) {
  Routes r = app.routes();
  // Requesting a code and signing in are open; sign-out, profile and avatar need a signed-in user.
  r.post("/auth/sms-codes", Guard::open(), request_code);
  r.post("/auth/sessions", Guard::open(), sign_in);
  r.del("/auth/sessions/current", Guard::user(), sign_out);
  r.get("/auth/profile", Guard::user(), get_profile);
  r.post("/auth/profile/avatar", Guard::user(), upload_avatar);
}

}  // namespace orvane
