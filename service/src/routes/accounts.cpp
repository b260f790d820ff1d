// /accounts, /wechat, /zhihu, /x: the signed-in user's platform accounts, their health,
// and the authorisations behind them. The outside platforms are played by the
// "模拟授权" page at /mock-auth/{provider}/{token}, which the authorisation addresses
// point at: confirming it creates the authoriser and the account, as a real
// platform's callback would.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/crypto.h"
#include "core/html.h"
#include "core/stand_in_page.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"

namespace orvane {

namespace {

// Permission required by the routes that change accounts or authorisations; listing them, and the
// health recheck, only need a signed-in user.
constexpr const char* kWrite = "account:write";
// Authorisation links live ten minutes: 600 seconds, stored in milliseconds as expires_at = now +
// 600 × kSecondMs and reported to the caller as expires_in.
constexpr std::int64_t kLinkTtlSeconds = 600;
// Each sync call handles at most two remote authorisations; the caller keeps passing next_offset
// back until it returns 0.
constexpr std::int64_t kSyncPageSize = 2;
// The name limit is checked in bytes as this times three, 192, which fits 64 characters of
// three-byte UTF-8 such as Chinese.
constexpr std::size_t kMaxNameLength = 64;

// One outside platform that authorises through the service.
struct Provider {
  const char* key;            // path segment: wechat, zhihu, x
  const char* platform_code;  // accounts it creates
  const char* platform_name;
  const char* name_field;     // the authoriser's display-name field in answers
  // Prefilled on the authorisation page, and used instead when the submitted name is blank.
  const char* suggested_name;
};

// The lambdas registered in install_account_routes keep pointers into this array, which has static
// storage, so the pointers stay valid for the program's life.
const Provider kProviders[] = {
    {"wechat", "gzh", "微信公众号", "nick_name", "橙帆科技订阅号"},
    {"zhihu", "zhihu", "知乎", "nick_name", "知乎·增长实验室"},
    {"x", "x_twitter", "X", "username", "orvane_growth"},
};

// Linear match on the path segment; nullptr for an unknown provider, which the mock-auth pages
// turn into a 404 page.
const Provider* find_provider(const std::string& key) {
  for (const auto& p : kProviders) {
    if (key == p.key) return &p;
  }
  return nullptr;
}

// A NULL column becomes JSON null rather than an empty string.
json opt_text(const Statement& st, int col) {
  return st.is_null(col) ? json(nullptr) : json(st.text(col));
}

// account_json reads these columns by position; the LEFT JOIN with COALESCE shows the platform
// code as the name when the platform has no option row.
constexpr const char* kAccountColumns =
    "a.id, a.platform_code, COALESCE(o.name, a.platform_code), a.account_name, a.status, a.health, "
    "a.health_reason, a.last_checked_at, a.avatar_url, a.external_id, a.account_type, a.created_at";

// These indices follow kAccountColumns, so adding or reordering a column there must shift them
// too; timestamps are stored in milliseconds and rendered by iso_utc.
json account_json(const Statement& st) {
  return json{{"id", st.text(0)},
              {"platform_code", st.text(1)},
              {"platform_name", st.text(2)},
              {"account_name", st.text(3)},
              {"status", st.text(4)},
              {"health", st.text(5)},
              {"health_reason", opt_text(st, 6)},
              {"last_checked_at", st.is_null(7) ? json(nullptr) : json(iso_utc(st.int64(7)))},
              {"avatar_url", opt_text(st, 8)},
              {"external_id", opt_text(st, 9)},
              {"account_type", st.text(10)},
              {"created_at", iso_utc(st.int64(11))}};
}

// rowid breaks ties between accounts created in the same millisecond, keeping the list order
// stable.
json accounts_of(Connection& conn, const std::string& user_id) {
  auto st = conn.query(std::string("SELECT ") + kAccountColumns +
                           " FROM platform_accounts a LEFT JOIN platform_options o ON o.code = "
                           "a.platform_code WHERE a.user_id = ? ORDER BY a.created_at, a.rowid",
                       user_id);
  json items = json::array();
  while (st.step()) items.push_back(account_json(st));
  return items;
}

// Looks up by id alone, with no user filter; add_account passes the id it has just inserted for
// this user.
json account_by_id(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kAccountColumns +
                           " FROM platform_accounts a LEFT JOIN platform_options o ON o.code = "
                           "a.platform_code WHERE a.id = ?",
                       id);
  return st.step() ? account_json(st) : json(nullptr);
}

// A freshly authorised account: checked just now and found in order.
std::string insert_authorised_account(Connection& conn, std::int64_t now, const std::string& user_id,
                                      const std::string& platform_code, const std::string& name,
                                      const std::string& authorizer_id) {
  // Both health and check_health start as 'healthy' with last_checked_at now, so a later recheck,
  // which copies check_health over health, keeps the account healthy; external_id ties the account
  // to its authoriser, which is how unbind and sync find it.
  std::string id = new_id();
  conn.run("INSERT INTO platform_accounts(id, user_id, platform_code, account_name, account_type, "
           "status, health, last_checked_at, check_health, external_id, created_at) "
           "VALUES (?, ?, ?, ?, 'content', 'active', 'healthy', ?, 'healthy', ?, ?)",
           id, user_id, platform_code, name, now, authorizer_id, now);
  return id;
}

Reply list_accounts(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return accounts_of(*conn, ctx.user().user_id);
}

Reply list_platforms(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  // Accounts know two kinds: content platforms, and the others (lead-capture channels
  // and third parties alike), which cannot hold a publishing account.
  auto st = conn->query(
      "SELECT code, name, CASE category WHEN 'content_platform' THEN 'content_platform' ELSE 'third_party' END "
      "FROM platform_options ORDER BY sort_order, code");
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"code", st.text(0)}, {"name", st.text(1)}, {"category", st.text(2)}});
  }
  return items;
}

Reply add_account(RequestContext& ctx) {
  const Principal& me = ctx.user();
  json body = json_body(ctx);
  // Both fields are trimmed before any check, so a name of only spaces fails the empty check with
  // 422.
  std::string code = trim(require_string(body, "platform_code", "平台"));
  std::string name = trim(require_string(body, "account_name", "账号名称"));
  std::string type = optional_string(body, "account_type", "账号类型").value_or("content");
  auto external_id = optional_string(body, "external_id", "外部账号 ID");
  if (name.empty()) throw ApiError(422, "请填写账号名称");
  // The check counts bytes: 64 Chinese characters (192 bytes) pass, 65 (195 bytes) fail.
  if (name.size() > kMaxNameLength * 3) throw ApiError(422, "账号名称过长");
  auto conn = ctx.app.db().acquire();
  // The platform must be a registered option; unlike an account created through authorisation,
  // this one starts with health 'unknown' and no last_checked_at.
  if (conn->scalar("SELECT COUNT(*) FROM platform_options WHERE code = ?", code) == 0) {
    throw ApiError(422, "平台不存在或已下线");
  }
  std::string id = new_id();
  const std::int64_t now = ctx.app.now_ms();
  conn->run("INSERT INTO platform_accounts(id, user_id, platform_code, account_name, account_type, "
            "status, health, external_id, created_at) VALUES (?, ?, ?, ?, ?, 'active', 'unknown', ?, ?)",
            id, me.user_id, code, name, type, external_id, now);
  return account_by_id(*conn, id);
}

Reply delete_account(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  // Filtering on user_id too means another user's account id reports 404 exactly like a missing
  // one.
  int n = conn->run("DELETE FROM platform_accounts WHERE id = ? AND user_id = ?", ctx.param("id"),
                    ctx.user().user_id);
  if (n == 0) throw ApiError(404, "账号不存在");
  return json{{"id", ctx.param("id")}};
}

Reply check_health(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  // No platform is contacted: every account of the user has health and health_reason reset from
  // its stored check_health and check_reason, and last_checked_at stamped now.
  conn->run("UPDATE platform_accounts SET health = check_health, health_reason = check_reason, "
            "last_checked_at = ? WHERE user_id = ?",
            ctx.app.now_ms(), me.user_id);
  return accounts_of(*conn, me.user_id);
}

// The display-name key in each item is the provider's name_field, so X answers carry "username"
// and the others "nick_name"; unbound authorisers stay listed with status 'unbound'.
Reply list_authorizers(RequestContext& ctx, const Provider& p) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT id, status, authorized_at, display_name, platform_code, avatar_url "
                        "FROM platform_authorizers WHERE user_id = ? AND provider = ? "
                        "ORDER BY created_at, rowid",
                        ctx.user().user_id, std::string(p.key));
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"id", st.text(0)},
                         {"status", st.text(1)},
                         {"authorized_at", iso_utc(st.int64(2))},
                         {p.name_field, st.text(3)},
                         {"platform_code", st.text(4)},
                         {"avatar_url", opt_text(st, 5)}});
  }
  return items;
}

Reply authorization_url(RequestContext& ctx, const Provider& p) {
  // Only the SHA-256 of the token is stored; the raw token appears only in the returned address.
  std::string token = random_hex(32);
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  // Links nobody used are worth nothing once expired.
  conn->run("DELETE FROM authorization_links WHERE expires_at <= ? AND used_at IS NULL", now);
  conn->run("INSERT INTO authorization_links(token_hash, user_id, provider, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?)",
            sha256_hex(token), ctx.user().user_id, std::string(p.key), now,
            now + kLinkTtlSeconds * kSecondMs);
  // The address points at this service's own /mock-auth page, built from the configured host and
  // the listening port.
  std::string url = "http://" + ctx.app.config().host + ":" + std::to_string(ctx.app.port()) +
                    "/mock-auth/" + p.key + "/" + token;
  return json{{"url", url}, {"expires_in", kLinkTtlSeconds}};
}

// Marks the authoriser unbound and deletes the accounts whose external_id is its id, committing
// both together; the authoriser row itself is kept, so a WeChat sync can reactivate it.
Reply unbind(RequestContext& ctx, const Provider& p) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("external_id");
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  int n = conn->run("UPDATE platform_authorizers SET status = 'unbound' WHERE id = ? AND user_id = ? "
                    "AND provider = ?",
                    id, me.user_id, std::string(p.key));
  // 404 covers a missing id, another user's authoriser and one belonging to a different provider
  // alike.
  if (n == 0) throw ApiError(404, "授权账号不存在");
  conn->run("DELETE FROM platform_accounts WHERE user_id = ? AND external_id = ?", me.user_id, id);
  tx.commit();
  return json{{"id", id}};
}

// At most nine ASCII digits are accepted, so std::stoll cannot overflow (largest 999999999);
// absent or empty means 0, while "-1" or "2a" give 400.
std::int64_t parse_offset(const RequestContext& ctx) {
  auto v = ctx.query_value("offset");
  if (!v || v->empty()) return 0;
  bool ok = v->size() <= 9;
  for (char c : *v) ok = ok && c >= '0' && c <= '9';
  if (!ok) throw ApiError(400, "参数 offset 必须是非负整数");
  return std::stoll(*v);
}

// One page of WeChat-side authorisations: new ones become accounts, known ones are
// refreshed (and an account unbound here comes back).
Reply sync_wechat(RequestContext& ctx) {
  const Principal& me = ctx.user();
  std::int64_t offset = parse_offset(ctx);
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // Counted in the same transaction as the page read, so next_offset is judged against the same
  // rows.
  std::int64_t total =
      conn->scalar("SELECT COUNT(*) FROM wechat_remote_authorizations WHERE user_id = ?", me.user_id);
  struct Remote {
    std::string key, platform_code, nick_name;
    std::int64_t authorized_at;
  };
  std::vector<Remote> page;
  {
    // Ordering by sort_order then remote_key is stable, so successive offsets walk the list
    // without repeats or gaps while it is unchanged.
    auto st = conn->query("SELECT remote_key, platform_code, nick_name, authorized_at FROM "
                          "wechat_remote_authorizations WHERE user_id = ? ORDER BY sort_order, "
                          "remote_key LIMIT ? OFFSET ?",
                          me.user_id, kSyncPageSize, offset);
    while (st.step()) page.push_back({st.text(0), st.text(1), st.text(2), st.int64(3)});
  }
  int created = 0;
  int updated = 0;
  for (const auto& r : page) {
    std::string authorizer_id;
    auto found = conn->query("SELECT id FROM platform_authorizers WHERE user_id = ? AND provider = "
                             "'wechat' AND remote_key = ?",
                             me.user_id, r.key);
    // A known remote_key is reactivated, which undoes an earlier unbind, and takes the current
    // nickname.
    if (found.step()) {
      authorizer_id = found.text(0);
      conn->run("UPDATE platform_authorizers SET status = 'active', display_name = ? WHERE id = ?",
                r.nick_name, authorizer_id);
    } else {
      authorizer_id = new_id();
      conn->run("INSERT INTO platform_authorizers(id, user_id, provider, platform_code, display_name, "
                "status, authorized_at, remote_key, created_at) VALUES (?, ?, 'wechat', ?, ?, 'active', "
                "?, ?, ?)",
                authorizer_id, me.user_id, r.platform_code, r.nick_name, r.authorized_at, r.key, now);
    }
    // The account is found through external_id = authoriser id; when none matches, for instance
    // after unbind deleted it, a fresh account is inserted and counted as created.
    int refreshed = conn->run(
        "UPDATE platform_accounts SET account_name = ? WHERE user_id = ? AND external_id = ?",
        r.nick_name, me.user_id, authorizer_id);
    if (refreshed > 0) {
      ++updated;
    } else {
      insert_authorised_account(*conn, now, me.user_id, r.platform_code, r.nick_name, authorizer_id);
      ++created;
    }
  }
  tx.commit();
  // With 5 remote rows the offsets go 0, 2, 4; the call at 4 reads one row, so next is 5, which is
  // not below 5, and 0 is returned to mark the end.
  std::int64_t next = offset + static_cast<std::int64_t>(page.size());
  return json{{"created", created}, {"updated", updated}, {"next_offset", next < total ? next : 0}};
}

// ---------------------------------------------------------------- the 模拟授权 page

Reply html_page(int status, const std::string& heading, const std::string& body_html) {
  // Both helpers fix the page title; status, heading and content come from the caller.
  return stand_in_page(status, "模拟授权", heading, body_html);
}

Reply message_page(int status, const std::string& heading, const std::string& text, bool ok) {
  return stand_in_message(status, "模拟授权", heading, text, ok);
}

struct Link {
  std::string user_id;
  std::int64_t expires_at = 0;
  // True when used_at is set, whichever decision spent the link.
  bool used = false;
};

// The token is matched by its hash together with the provider, so a token issued for one provider
// is unknown under another provider's address.
std::optional<Link> find_link(Connection& conn, const Provider& p, const std::string& token) {
  auto st = conn.query("SELECT user_id, expires_at, used_at FROM authorization_links WHERE "
                       "token_hash = ? AND provider = ?",
                       sha256_hex(token), std::string(p.key));
  if (!st.step()) return std::nullopt;
  return Link{st.text(0), st.int64(1), !st.is_null(2)};
}

// The refusal page for a link that cannot be used (any more), or nothing when it can.
std::optional<Reply> link_refusal(const std::optional<Link>& link, std::int64_t now) {
  // Checks run in order: unknown (404), then used (410), then expired (410), so a spent link
  // reports used even after it has also expired.
  if (!link) return message_page(404, "授权链接无效", "该授权链接不存在，请回到 Orvane 重新生成。", false);
  if (link->used) {
    return message_page(410, "授权链接已使用", "该授权链接已经使用过，请回到 Orvane 重新生成。", false);
  }
  if (link->expires_at <= now) {
    return message_page(410, "授权链接已过期", "该授权链接已过期，请回到 Orvane 重新生成。", false);
  }
  return std::nullopt;
}

std::string requester_of(Connection& conn, const std::string& user_id) {
  auto st = conn.query("SELECT nickname, phone FROM users WHERE id = ?", user_id);
  if (!st.step()) return "未知用户";
  std::string phone = st.text(1);
  // Only an 11-character phone is masked, 13812345678 showing as 138****5678; any other length is
  // shown as stored.
  std::string masked = phone.size() == 11 ? phone.substr(0, 3) + "****" + phone.substr(7) : phone;
  // With a nickname the result reads nickname（masked phone）, without one just the masked phone; an
  // unknown user id gives 未知用户.
  return st.is_null(0) ? masked : st.text(0) + "（" + masked + "）";
}

Reply show_mock_auth(RequestContext& ctx) {
  const Provider* p = find_provider(ctx.param("provider"));
  if (!p) return message_page(404, "授权链接无效", "未知的授权平台。", false);
  auto conn = ctx.app.db().acquire();
  auto link = find_link(*conn, *p, ctx.param("token"));
  if (auto refusal = link_refusal(link, ctx.app.now_ms())) return *refusal;
  // X asks for a user name, the other providers for an account name.
  const bool is_x = std::string(p->key) == "x";
  // Every value from the database or the provider table passes through html_escape; the form has
  // no action, so it posts back to this same address, and formnovalidate lets the reject button
  // submit with the name field empty.
  std::string body =
      "<p class=\"note\">本页由本地服务扮演" + html_escape(p->platform_name) +
      "，代替真实平台完成授权。</p><dl><dt>平台</dt><dd>" + html_escape(p->platform_name) +
      "</dd><dt>申请应用</dt><dd>Orvane 内容运营 AI</dd><dt>请求用户</dt><dd>" +
      html_escape(requester_of(*conn, link->user_id)) +
      "</dd></dl><form method=\"post\"><label for=\"display_name\">" +
      (is_x ? "用户名" : "账号名称") +
      "</label><input id=\"display_name\" name=\"display_name\" maxlength=\"64\" required value=\"" +
      html_escape(p->suggested_name) +
      "\"><div class=\"actions\"><button class=\"reject\" type=\"submit\" name=\"decision\" "
      "value=\"reject\" formnovalidate>拒绝</button><button class=\"confirm\" type=\"submit\" "
      "name=\"decision\" value=\"confirm\">确认授权</button></div></form>";
  return html_page(200, "模拟授权", body);
}

// application/x-www-form-urlencoded fields.
std::map<std::string, std::string> parse_form(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // The <= lets the pair after the last & be read; an empty pair, from "&&" or a trailing &, is
  // skipped.
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      // '+' turns into a space before percent-decoding, so %2B still yields a literal plus; a pair
      // without '=' gets an empty value, one that fails to decode is dropped, and emplace keeps
      // the first of duplicate keys, e.g. "decision=confirm&display_name=a+b" gives display_name
      // "a b".
      std::replace(pair.begin(), pair.end(), '+', ' ');
      auto eq = pair.find('=');
      auto key = percent_decode_segment(pair.substr(0, eq));
      auto value = percent_decode_segment(eq == std::string::npos ? "" : pair.substr(eq + 1));
      if (key && value) out.emplace(*key, *value);
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

Reply submit_mock_auth(RequestContext& ctx) {
  const Provider* p = find_provider(ctx.param("provider"));
  if (!p) return message_page(404, "授权链接无效", "未知的授权平台。", false);
  auto form = parse_form(ctx.body);
  // operator[] yields an empty string for a missing field, which then fails this check with 400.
  const std::string decision = form["decision"];
  if (decision != "confirm" && decision != "reject") {
    return message_page(400, "无法完成授权", "请在授权页面上选择确认或拒绝。", false);
  }
  std::string name = trim(form["display_name"]);
  // For X a leading @ is dropped, so "@growth" and "growth" store the same name; the @ is added
  // back only in the success message.
  if (std::string(p->key) == "x" && !name.empty() && name[0] == '@') name = trim(name.substr(1));
  if (name.empty()) name = p->suggested_name;
  if (name.size() > kMaxNameLength * 3) name.resize(kMaxNameLength * 3);

  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // The link is looked up again inside the transaction that spends it, so the check and the
  // used_at write commit together.
  auto link = find_link(*conn, *p, ctx.param("token"));
  if (auto refusal = link_refusal(link, now)) return *refusal;
  // Single use: the link is spent whichever way the user decides.
  conn->run("UPDATE authorization_links SET used_at = ? WHERE token_hash = ?", now,
            sha256_hex(ctx.param("token")));
  if (decision == "reject") {
    tx.commit();
    return message_page(200, "已拒绝授权", "你已拒绝本次授权，Orvane 不会获得该账号的权限。", false);
  }
  // This authoriser gets no remote_key, so a WeChat sync never matches it; its account points back
  // to it through external_id.
  std::string authorizer_id = new_id();
  conn->run("INSERT INTO platform_authorizers(id, user_id, provider, platform_code, display_name, "
            "status, authorized_at, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?, ?)",
            authorizer_id, link->user_id, std::string(p->key), std::string(p->platform_code), name,
            now, now);
  insert_authorised_account(*conn, now, link->user_id, p->platform_code, name, authorizer_id);
  tx.commit();
  std::string shown = std::string(p->key) == "x" ? "@" + name : name;
  return message_page(200, "授权成功",
                      "已将" + std::string(p->platform_name) + "账号「" + shown + "」授权给 Orvane。",
                      true);
}

}  // namespace

void install_account_routes(App& app) {
  Routes r = app.routes();
  r.get("/accounts", Guard::user(), list_accounts);
  r.get("/accounts/platforms", Guard::user(), list_platforms);
  r.post("/accounts", Guard::needs(kWrite), add_account);
  r.del("/accounts/{id}", Guard::needs(kWrite), delete_account);
  // Rechecking changes nothing the user owns, so reading the list is permission enough.
  r.post("/accounts/health", Guard::user(), check_health);
  // Only WeChat has a remote list to sync; zhihu and x get just the three per-provider routes
  // registered below.
  r.post("/wechat/authorizers/sync", Guard::needs(kWrite), sync_wechat);
  for (const auto& p : kProviders) {
    const std::string base = std::string("/") + p.key;
    const Provider* provider = &p;
    r.get(base + "/authorizers", Guard::user(),
          [provider](RequestContext& ctx) { return list_authorizers(ctx, *provider); });
    r.post(base + "/authorization-url", Guard::needs(kWrite),
           [provider](RequestContext& ctx) { return authorization_url(ctx, *provider); });
    r.post(base + "/authorizers/{external_id}/unbind", Guard::needs(kWrite),
           [provider](RequestContext& ctx) { return unbind(ctx, *provider); });
  }
  // Open to anyone: the page is reached through the link, and the token alone decides which user
  // the authorisation goes to.
  r.root("GET", "/mock-auth/{provider}/{token}", Guard::open(), show_mock_auth);
  r.root("POST", "/mock-auth/{provider}/{token}", Guard::open(), submit_mock_auth);
}

}  // namespace orvane
