// /legal: the two agreement documents, read publicly and kept by administrators.
#include "core/app.h"
#include "core/audit.h"
#include "core/db.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"

namespace orvane {

namespace {

constexpr std::size_t kMaxTitleChars = 100;
// Far above any real agreement, low enough that one save cannot bloat every public read.
constexpr std::size_t kMaxContentChars = 100000;

// Shown in this order everywhere: the agreement first, then the privacy policy.
const char* const kCodes[] = {"user_agreement", "privacy_policy"};

std::optional<json> load_document(Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT code, title, content, updated_at FROM legal_documents WHERE code = ?", code);
  if (!st.step()) return std::nullopt;
  return json{{"code", st.text(0)},
              {"title", st.text(1)},
              {"content", st.text(2)},
              {"updated_at", iso_utc(st.int64(3))}};
}

bool is_known_code(const std::string& code) {
  for (const char* c : kCodes) {
    if (code == c) return true;
  }
  return false;
}

Reply get_document(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto doc = load_document(*conn, ctx.param("code"));
  if (!doc) throw ApiError(404, "协议不存在");
  return *doc;
}

Reply list_documents(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  for (const char* code : kCodes) {
    if (auto doc = load_document(*conn, code)) items.push_back(std::move(*doc));
  }
  return items;
}

std::string text_field(const json& body, const char* field, const char* missing) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) throw ApiError(400, missing);
  return it->get<std::string>();
}

Reply save_document(RequestContext& ctx) {
  const std::string code = ctx.param("code");
  if (!is_known_code(code)) throw ApiError(404, "协议不存在");
  json body = json_body(ctx);
  std::string title = trim(text_field(body, "title", "请填写协议标题"));
  if (title.empty()) throw ApiError(400, "请填写协议标题");
  if (code_points(title) > kMaxTitleChars) throw ApiError(400, "协议标题不能超过 100 个字符");
  // The body is kept as typed: Markdown gives leading spaces and blank lines meaning.
  std::string content = text_field(body, "content", "请填写协议正文");
  if (trim(content).empty()) throw ApiError(400, "请填写协议正文");
  if (code_points(content) > kMaxContentChars) throw ApiError(400, "协议正文不能超过 100000 个字符");

  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto before = load_document(*conn, code);
  if (!before) throw ApiError(404, "协议不存在");
  conn->run("UPDATE legal_documents SET title = ?, content = ?, updated_at = ? WHERE code = ?", title, content,
            ctx.app.now_ms(), code);
  // Titles and lengths only: the trail says what changed without copying whole documents.
  auto summary = [](const std::string& t, const std::string& c) {
    return json{{"title", t}, {"content_length", code_points(c)}};
  };
  record_audit(*conn, ctx,
               AuditEntry{"legal:write", "legal_document", code, true, std::nullopt, std::string("saved"),
                          summary((*before)["title"], (*before)["content"]), summary(title, content)});
  tx.commit();
  return *load_document(*conn, code);
}

}  // namespace

void install_legal_routes(App& app) {
  Routes r = app.routes();
  r.get("/legal/documents", Guard::needs("legal:read"), list_documents);
  r.put("/legal/documents/{code}", Guard::needs("legal:write"), save_document);
  r.get("/legal/documents/{code}", Guard::open(), get_document);
}

}  // namespace orvane
