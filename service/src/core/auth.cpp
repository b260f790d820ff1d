/*
 * Turns bearer tokens into principals: issue_token stores only a token's SHA-256 hash with an
 * expiry; authenticate hashes the presented token, looks it up together with its user's status,
 * then loads roles and permissions through load_principal.
 */
#include "core/auth.h"

#include <cctype>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

IssuedToken issue_token(App& app, Connection& conn, const std::string& user_id) {
  const std::int64_t now = app.now_ms();
  IssuedToken t{random_hex(32), now + app.config().token_ttl_ms};
  conn.run("INSERT INTO access_tokens(token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
           sha256_hex(t.token), user_id, now, t.expires_at_ms);
  // Expired tokens of this user are of no further use.
  conn.run("DELETE FROM access_tokens WHERE user_id = ? AND expires_at <= ?", user_id, now);
  return t;
}

std::optional<std::string> bearer_token(const RequestContext& ctx) {
  auto h = ctx.header("authorization");
  if (!h) return std::nullopt;
  const std::string& v = *h;
  // A present but malformed header gives an empty token rather than nothing, so authenticate()
  // answers 401 instead of treating the caller as anonymous; "Bearer  abc " gives "abc".
  if (v.size() < 7) return std::string();
  std::string scheme = v.substr(0, 7);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::string();
  std::string token = v.substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

Principal load_principal(Connection& conn, const std::string& user_id) {
  Principal p;
  p.user_id = user_id;
  auto u = conn.query("SELECT phone FROM users WHERE id = ?", user_id);
  if (u.step()) p.phone = u.text(0);
  auto roles = conn.query(
      "SELECT r.code FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ? "
      "ORDER BY r.code",
      user_id);
  while (roles.step()) p.roles.push_back(roles.text(0));
  // DISTINCT and the set collapse a permission granted through several roles into one entry.
  auto perms = conn.query(
      "SELECT DISTINCT rp.permission_code FROM user_roles ur "
      "JOIN role_permissions rp ON rp.role_id = ur.role_id WHERE ur.user_id = ?",
      user_id);
  while (perms.step()) p.permissions.insert(perms.text(0));
  return p;
}

std::optional<Principal> authenticate(App& app, const RequestContext& ctx) {
  auto token = bearer_token(ctx);
  if (!token) return std::nullopt;
  // An empty or oversized token is refused before any hashing or query.
  if (token->empty() || token->size() > 256) throw ApiError(401, "登录已失效，请重新登录");
  auto conn = app.db().acquire();
  std::string hash = sha256_hex(*token);
  auto st = conn->query(
      "SELECT t.user_id, t.expires_at, u.status FROM access_tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ?",
      hash);
  if (!st.step()) throw ApiError(401, "登录已失效，请重新登录");
  std::string user_id = st.text(0);
  // A token expiring exactly now counts as expired.
  if (st.int64(1) <= app.now_ms()) throw ApiError(401, "登录已失效，请重新登录");
  // A disabled account is refused even with a valid token.
  if (st.text(2) != "active") throw ApiError(401, "账号已停用，请联系管理员");
  Principal p = load_principal(*conn, user_id);
  p.token_hash = hash;
  return p;
}

const Principal& require_auth(const RequestContext& ctx) { return ctx.user(); }

void require_permission(const RequestContext& ctx, const std::string& code) {
  const Principal& p = ctx.user();
  if (!p.has(code)) throw ApiError(403, "没有访问权限");
}

std::string user_display_name(Connection& conn, const std::string& user_id) {
  // An empty nickname falls back to the phone; an unknown user gives an empty string.
  auto st = conn.query("SELECT COALESCE(NULLIF(nickname, ''), phone) FROM users WHERE id = ?", user_id);
  return st.step() ? st.text(0) : "";
}

}  // namespace orvane
