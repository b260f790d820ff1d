// /users, /roles and /permissions: the administration of who may sign in and what
// their roles let them do. Roles are the only source of permissions.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/permissions.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/users_demo.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Serves the user, role and permission administration endpoints on a connection acquired from the
// app's database. Each handler checks its JSON body or query first, then does its reads and writes
// inside one Transaction, and answers with JSON from user_json or role_json, which run one more
// query per row for roles or permissions. Owner, built-in and protected rows are refused with
// ApiError before any write. Both assigning a role and granting permissions are limited to what
// the calling Principal holds. install_user_routes puts each handler behind a Guard permission and
// registers the users demo seed to run at start.
constexpr const char* kOwnerRole = "owner";
constexpr std::size_t kMaxNicknameChars = 64;
constexpr std::size_t kMaxRoleCodeChars = 64;
constexpr std::size_t kMaxRoleNameChars = 64;
constexpr std::size_t kMaxDescriptionChars = 255;
constexpr std::size_t kMaxKeywordChars = 64;

// SQLite extended result codes keep the primary code in the low byte, so masking with 0xff matches
// every constraint variant, such as unique or foreign key, against SQLITE_CONSTRAINT.
bool is_constraint_failure(const DbError& e) { return (e.code & 0xff) == SQLITE_CONSTRAINT; }

// ---- users ---------------------------------------------------------------

struct UserRow {
  std::string id;
  std::string phone;
  std::optional<std::string> nickname;
  std::string status;
  bool is_protected = false;
  std::int64_t created_at = 0;
  std::optional<std::string> avatar_file;
};

// The column order must match the indexes read_user reads, from 0 for id to 6 for avatar_file.
constexpr const char* kUserColumns = "id, phone, nickname, status, is_protected, created_at, avatar_file";

// is_protected is stored as an integer, and any nonzero value reads as true.
UserRow read_user(const Statement& st) {
  return {st.text(0), st.text(1), st.opt_text(2), st.text(3), st.int64(4) != 0, st.int64(5), st.opt_text(6)};
}

// Returns nullopt when no row has this id; require_user turns that into a 404.
std::optional<UserRow> find_user(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

// The codes are sorted, so the roles array in user_json has a stable alphabetical order. A user
// with no bindings gets an empty array.
std::vector<std::string> role_codes_of(Connection& conn, const std::string& user_id) {
  std::vector<std::string> codes;
  auto st = conn.query(
      "SELECT r.code FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ? ORDER BY r.code",
      user_id);
  while (st.step()) codes.push_back(st.text(0));
  return codes;
}

// The update, status and delete handlers each refuse any user for whom this returns true.
bool holds_owner_role(Connection& conn, const std::string& user_id) {
  return conn.scalar("SELECT COUNT(*) FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
                     "WHERE ur.user_id = ? AND r.code = ?",
                     user_id, std::string(kOwnerRole)) > 0;
}

// Issues one more query per user for the roles array. created_at is stored from now_ms and
// rendered by iso_utc. avatar_file is read but left out of the output.
json user_json(Connection& conn, const UserRow& u) {
  return json{{"id", u.id},
              {"phone", u.phone},
              {"nickname", u.nickname ? json(*u.nickname) : json(nullptr)},
              {"roles", role_codes_of(conn, u.id)},
              {"status", u.status},
              {"is_protected", u.is_protected},
              {"created_at", iso_utc(u.created_at)}};
}

UserRow require_user(Connection& conn, const std::string& id) {
  auto u = find_user(conn, id);
  if (!u) throw ApiError(404, "用户不存在");
  return *u;
}

// LIKE treats % and _ as wildcards; a keyword means exactly what was typed.
std::string like_pattern(const std::string& text) {
  // Example: 50%_off becomes %50\%\_off%. With ESCAPE '\' this matches that literal text anywhere
  // in the column.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Blank status or keyword values count as absent. Status must be active or disabled, and the
// keyword may be at most 64 code points. The count and the page query share one WHERE text, so
// total always matches the filtered set.
Reply list_users(RequestContext& ctx) {
  Paging paging = parse_paging(ctx);
  std::optional<std::string> status;
  if (auto s = ctx.query_value("status"); s && !trim(*s).empty()) {
    status = trim(*s);
    if (*status != "active" && *status != "disabled") throw ApiError(400, "状态只能是启用或停用");
  }
  std::optional<std::string> pattern;
  if (auto k = ctx.query_value("keyword"); k && !trim(*k).empty()) {
    std::string keyword = trim(*k);
    if (code_points(keyword) > kMaxKeywordChars) throw ApiError(400, "关键词不能超过 64 个字符");
    pattern = like_pattern(keyword);
  }
  auto conn = ctx.app.db().acquire();
  // ?1 and ?2 are numbered parameters, and a null value disables its clause. ?2 is tried against
  // the nickname, with NULL treated as empty, and against the phone.
  const char* where =
      " FROM users WHERE (?1 IS NULL OR status = ?1) AND (?2 IS NULL OR COALESCE(nickname, '') LIKE ?2 "
      "ESCAPE '\\' OR phone LIKE ?2 ESCAPE '\\')";
  // Binds only ?1 and ?2. The page query adds ?3 for the limit and ?4 for the offset.
  std::int64_t total = conn->scalar(std::string("SELECT COUNT(*)") + where, status, pattern);
  // created_at DESC followed by id DESC gives a total order, so rows with equal timestamps keep
  // their place between pages.
  auto st = conn->query(std::string("SELECT ") + kUserColumns + where +
                            " ORDER BY created_at DESC, id DESC LIMIT ?3 OFFSET ?4",
                        status, pattern, paging.page_size, paging.offset());
  // All rows are collected before user_json issues its role queries on the same connection.
  std::vector<UserRow> rows;
  while (st.step()) rows.push_back(read_user(st));
  json items = json::array();
  for (const auto& u : rows) items.push_back(user_json(*conn, u));
  return paged(std::move(items), total);
}

// The value is trimmed before the checks, so whitespace-only input is rejected as empty. The limit
// counts code points, not bytes, so 64 CJK characters pass.
std::string checked_nickname(const json& body) {
  std::string nickname = trim(require_string(body, "nickname", "显示名"));
  if (nickname.empty()) throw ApiError(422, "请填写显示名");
  if (code_points(nickname) > kMaxNicknameChars) throw ApiError(422, "显示名不能超过 64 个字符");
  return nickname;
}

struct RoleRef {
  std::string id;
  std::string code;
};

// The one role a user is given. Exactly one id that exists; never the owner role,
// which belongs to the workspace's owner alone; and never a role granting more than
// the caller holds, so managing users cannot be turned into gaining permissions.
RoleRef checked_role(Connection& conn, const json& body, const Principal& caller) {
  // role_ids must be an array holding exactly one string. [], ["a","b"] and [5] all get a 422.
  auto it = body.find("role_ids");
  if (it == body.end() || !it->is_array() || it->size() != 1 || !(*it)[0].is_string()) {
    throw ApiError(422, "请选择一个角色");
  }
  std::string id = (*it)[0].get<std::string>();
  // An id that doesn't exist is a 422 about the body, not a 404.
  auto st = conn.query("SELECT id, code FROM roles WHERE id = ?", id);
  if (!st.step()) throw ApiError(422, "所选角色不存在，请刷新后重试");
  RoleRef role{st.text(0), st.text(1)};
  if (role.code == kOwnerRole) throw ApiError(403, "所有者角色不可分配");
  // Every permission of the role must pass caller.has, so a role with no permissions can be
  // assigned by anyone who reaches this point.
  auto perms = conn.query("SELECT permission_code FROM role_permissions WHERE role_id = ?", role.id);
  while (perms.step()) {
    if (!caller.has(perms.text(0))) throw ApiError(403, "不能分配超出自身权限的角色");
  }
  return role;
}

// Phone and nickname are checked before a connection is taken. The role check and the phone
// uniqueness check run inside the transaction, and commit is reached only after both inserts. New
// users start active and unprotected.
Reply create_user(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string phone = require_string(body, "phone", "手机号");
  if (!is_valid_phone(phone)) throw ApiError(422, "请输入正确的 11 位手机号");
  std::string nickname = checked_nickname(body);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  RoleRef role = checked_role(*conn, body, ctx.user());
  // A duplicate phone is reported as 409 from this count, because the insert below does not catch
  // constraint errors.
  if (conn->scalar("SELECT COUNT(*) FROM users WHERE phone = ?", phone) > 0) {
    throw ApiError(409, "该手机号已注册");
  }
  std::string id = new_id();
  conn->run("INSERT INTO users(id, phone, nickname, status, is_protected, created_at) "
            "VALUES (?, ?, ?, 'active', 0, ?)",
            id, phone, nickname, ctx.app.now_ms());
  conn->run("INSERT INTO user_roles(user_id, role_id) VALUES (?, ?)", id, role.id);
  tx.commit();
  ctx.app.log().info("管理员 " + ctx.user().user_id + " 新建用户 " + id);
  // Re-read after commit so the response carries the stored row and its role list.
  return user_json(*conn, require_user(*conn, id));
}

// Either field may be sent alone. Presence is tested with contains, and commit is reached only
// after every sent field passes its checks.
Reply update_user(RequestContext& ctx) {
  json body = json_body(ctx);
  bool has_nickname = body.contains("nickname");
  bool has_roles = body.contains("role_ids");
  if (!has_nickname && !has_roles) throw ApiError(422, "没有需要保存的修改");
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  UserRow u = require_user(*conn, ctx.param("id"));
  // The owner is refused before any field is written.
  if (holds_owner_role(*conn, u.id)) throw ApiError(403, "所有者账号不可修改");
  if (has_nickname) {
    conn->run("UPDATE users SET nickname = ? WHERE id = ?", checked_nickname(body), u.id);
  }
  if (has_roles) {
    RoleRef role = checked_role(*conn, body, ctx.user());
    // Removes all existing bindings before inserting the new one, so the user ends up with exactly
    // one role whatever it held before.
    conn->run("DELETE FROM user_roles WHERE user_id = ?", u.id);
    conn->run("INSERT INTO user_roles(user_id, role_id) VALUES (?, ?)", u.id, role.id);
  }
  tx.commit();
  return user_json(*conn, require_user(*conn, u.id));
}

// The status comes from the body and is checked before a connection is taken. The owner can't be
// changed at all, and the caller may disable others but not itself.
Reply change_status(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string status = require_string(body, "status", "状态");
  if (status != "active" && status != "disabled") throw ApiError(422, "状态只能是启用或停用");
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  UserRow u = require_user(*conn, ctx.param("id"));
  if (holds_owner_role(*conn, u.id)) throw ApiError(403, "所有者账号不可停用");
  // Disabling one's own account is refused, but re-enabling oneself is not blocked here.
  if (status == "disabled" && u.id == ctx.user().user_id) throw ApiError(403, "不能停用当前登录的账号");
  conn->run("UPDATE users SET status = ? WHERE id = ?", status, u.id);
  // A disabled account is signed out everywhere; enabling it again needs a fresh sign-in.
  if (status == "disabled") conn->run("DELETE FROM access_tokens WHERE user_id = ?", u.id);
  tx.commit();
  ctx.app.log().info("用户 " + u.id + (status == "disabled" ? " 已停用" : " 已启用"));
  return user_json(*conn, require_user(*conn, u.id));
}

// File paths are gathered inside the transaction and removed only after it commits and the
// connection's scope ends. A refused or failed delete therefore never removes files.
Reply delete_user(RequestContext& ctx) {
  const std::string id = ctx.param("id");
  std::vector<fs::path> files;
  {
    auto conn = ctx.app.db().acquire();
    Transaction tx(*conn);
    UserRow u = require_user(*conn, id);
    if (holds_owner_role(*conn, u.id)) throw ApiError(403, "所有者账号不可删除");
    if (u.is_protected) throw ApiError(403, "系统管理员不可删除");
    if (u.id == ctx.user().user_id) throw ApiError(403, "不能删除当前登录的账号");
    if (u.avatar_file && !u.avatar_file->empty()) {
      // filename() keeps only the last path component of the stored name, so "a/b.png" becomes
      // avatars/b.png under files_dir.
      files.push_back(fs::path(ctx.app.files_dir()) / "avatars" / fs::path(*u.avatar_file).filename());
    }
    auto ex = conn->query("SELECT stored_file FROM export_jobs WHERE user_id = ? AND stored_file IS NOT NULL", id);
    while (ex.step()) {
      // Export files live under config().data_dir, not files_dir.
      files.push_back(fs::path(ctx.app.config().data_dir) / "exports" / fs::path(ex.text(0)).filename());
    }
    // SMS codes are kept by phone, not by user, so nothing cascades to them.
    conn->run("DELETE FROM sms_codes WHERE phone = ?", u.phone);
    try {
      // Role bindings, tokens and everything the user owns go with the row.
      conn->run("DELETE FROM users WHERE id = ?", id);
    } catch (const DbError& e) {
      // Only constraint failures become a 409; any other database error is rethrown unchanged.
      if (!is_constraint_failure(e)) throw;
      throw ApiError(409, "该用户仍被其他记录引用，暂不能删除，可先停用");
    }
    tx.commit();
  }
  // The error_code overload of remove does not throw, so a missing or locked file is skipped
  // without failing the request.
  for (const auto& f : files) {
    std::error_code ec;
    fs::remove(f, ec);
  }
  ctx.app.log().info("管理员 " + ctx.user().user_id + " 删除用户 " + id);
  return json(nullptr);
}

// ---- roles ---------------------------------------------------------------

struct RoleRow {
  std::string id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  bool is_builtin = false;
  std::int64_t created_at = 0;
};

// The column order must match the indexes read_role reads.
constexpr const char* kRoleColumns = "id, code, name, description, is_builtin, created_at";

RoleRow read_role(const Statement& st) {
  return {st.text(0), st.text(1), st.text(2), st.opt_text(3), st.int64(4) != 0, st.int64(5)};
}

// Ordered by the catalogue's sort_order. The inner join drops any stored code that has no row in
// permissions.
std::vector<std::string> permissions_of_role(Connection& conn, const std::string& role_id) {
  std::vector<std::string> codes;
  auto st = conn.query(
      "SELECT rp.permission_code FROM role_permissions rp JOIN permissions p ON p.code = rp.permission_code "
      "WHERE rp.role_id = ? ORDER BY p.sort_order",
      role_id);
  while (st.step()) codes.push_back(st.text(0));
  return codes;
}

// Runs one permissions query per role.
json role_json(Connection& conn, const RoleRow& r) {
  return json{{"id", r.id},
              {"code", r.code},
              {"name", r.name},
              {"description", r.description ? json(*r.description) : json(nullptr)},
              {"is_builtin", r.is_builtin},
              {"permissions", permissions_of_role(conn, r.id)},
              {"created_at", iso_utc(r.created_at)}};
}

RoleRow require_role(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kRoleColumns + " FROM roles WHERE id = ?", id);
  if (!st.step()) throw ApiError(404, "角色不存在");
  return read_role(st);
}

// The code must start with a lowercase letter and contain only lowercase letters, digits and
// underscores, at most 64 bytes in all. "ops_2" passes; "2ops" and "Ops" fail.
bool is_role_code(const std::string& code) {
  if (code.empty() || code.size() > kMaxRoleCodeChars) return false;
  if (code[0] < 'a' || code[0] > 'z') return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string checked_role_name(const json& body) {
  std::string name = trim(require_string(body, "name", "角色名"));
  if (name.empty()) throw ApiError(422, "请填写角色名");
  if (code_points(name) > kMaxRoleNameChars) throw ApiError(422, "角色名不能超过 64 个字符");
  return name;
}

// Absent, null and blank all mean "no description".
std::optional<std::string> checked_description(const json& body) {
  auto d = optional_string(body, "description", "描述");
  if (!d) return std::nullopt;
  std::string text = trim(*d);
  // The length is checked on the trimmed text, and trimmed empty text becomes nullopt, so the
  // column stores NULL.
  if (code_points(text) > kMaxDescriptionChars) throw ApiError(422, "描述不能超过 255 个字符");
  if (text.empty()) return std::nullopt;
  return text;
}

Reply list_roles(RequestContext& ctx) {
  Paging paging = parse_paging(ctx);
  auto conn = ctx.app.db().acquire();
  // Counts all roles, because this listing has no filters.
  std::int64_t total = conn->scalar("SELECT COUNT(*) FROM roles");
  // Built-in roles come first, then the oldest, with code breaking ties between equal timestamps.
  auto st = conn->query(std::string("SELECT ") + kRoleColumns +
                            " FROM roles ORDER BY is_builtin DESC, created_at, code LIMIT ? OFFSET ?",
                        paging.page_size, paging.offset());
  std::vector<RoleRow> rows;
  while (st.step()) rows.push_back(read_role(st));
  json items = json::array();
  for (const auto& r : rows) items.push_back(role_json(*conn, r));
  return paged(std::move(items), total);
}

// The code is validated as sent, without trimming, so surrounding spaces fail is_role_code.
// Duplicates are caught by a count inside the transaction. A new role has no permissions and is
// never built in.
Reply create_role(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string code = require_string(body, "code", "角色代码");
  if (!is_role_code(code)) {
    throw ApiError(422, "角色代码仅支持小写字母、数字和下划线，以小写字母开头，不超过 64 个字符");
  }
  std::string name = checked_role_name(body);
  auto description = checked_description(body);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  if (conn->scalar("SELECT COUNT(*) FROM roles WHERE code = ?", code) > 0) {
    throw ApiError(409, "角色代码「" + code + "」已存在");
  }
  std::string id = new_id();
  conn->run("INSERT INTO roles(id, code, name, description, is_builtin, created_at) VALUES (?, ?, ?, ?, 0, ?)",
            id, code, name, description, ctx.app.now_ms());
  tx.commit();
  return role_json(*conn, require_role(*conn, id));
}

// The name is required on every update, and the description is always overwritten, so leaving it
// out clears it. The code can't be changed. Built-in roles are refused.
Reply update_role(RequestContext& ctx) {
  json body = json_body(ctx);
  std::string name = checked_role_name(body);
  auto description = checked_description(body);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  RoleRow r = require_role(*conn, ctx.param("id"));
  if (r.is_builtin) throw ApiError(403, "内置角色由代码定义，不可修改");
  conn->run("UPDATE roles SET name = ?, description = ? WHERE id = ?", name, description, r.id);
  tx.commit();
  return role_json(*conn, require_role(*conn, r.id));
}

Reply delete_role(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  RoleRow r = require_role(*conn, ctx.param("id"));
  if (r.is_builtin) throw ApiError(403, "内置角色由代码定义，不可删除");
  // Deletion is refused while any user holds the role, and the error reports how many do.
  std::int64_t holders = conn->scalar("SELECT COUNT(*) FROM user_roles WHERE role_id = ?", r.id);
  if (holders > 0) {
    throw ApiError(409, "角色「" + r.name + "」仍被 " + std::to_string(holders) +
                            " 个用户持有，请先为这些用户更换角色后再删除");
  }
  conn->run("DELETE FROM roles WHERE id = ?", r.id);
  tx.commit();
  ctx.app.log().info("角色已删除 " + r.code);
  return json(nullptr);
}

// A set removes duplicates and sorts the codes, so ["b","a","a"] stores two rows. An empty array
// clears every permission of the role.
Reply replace_permissions(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("permission_codes");
  if (it == body.end() || !it->is_array()) throw ApiError(422, "权限列表须为数组");
  std::set<std::string> wanted;
  for (const auto& v : *it) {
    if (!v.is_string()) throw ApiError(422, "权限代码须为文本");
    wanted.insert(v.get<std::string>());
  }
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  RoleRow r = require_role(*conn, ctx.param("id"));
  if (r.is_builtin) throw ApiError(403, "内置角色的权限由代码定义，不可调整");
  // Every code must exist in the catalogue. The first unknown code in sorted order is named in the
  // 422.
  for (const auto& code : wanted) {
    if (conn->scalar("SELECT COUNT(*) FROM permissions WHERE code = ?", code) == 0) {
      throw ApiError(422, "未知的权限代码：" + code);
    }
  }
  // Granting is limited to what the caller holds; taking away is always allowed.
  auto held = permissions_of_role(*conn, r.id);
  std::set<std::string> before(held.begin(), held.end());
  const Principal& caller = ctx.user();
  // Example: if the role holds {x, y} and the request wants {y, z}, y is kept without a check, z
  // requires caller.has(z), and dropping x needs nothing.
  for (const auto& code : wanted) {
    if (!before.count(code) && !caller.has(code)) {
      throw ApiError(403, "不能授予自身未持有的权限：" + code);
    }
  }
  // All rows for the role are deleted, then the wanted set is inserted, inside the same
  // transaction.
  conn->run("DELETE FROM role_permissions WHERE role_id = ?", r.id);
  for (const auto& code : wanted) {
    conn->run("INSERT INTO role_permissions(role_id, permission_code) VALUES (?, ?)", r.id, code);
  }
  tx.commit();
  ctx.app.log().info("角色 " + r.code + " 的权限已更新，共 " + std::to_string(wanted.size()) + " 项");
  // r was read before the update. Its name and description are unchanged anyway, and the
  // permissions are queried again, so the response shows the new set.
  return role_json(*conn, r);
}

// ---- permission catalogue --------------------------------------------------

Reply list_permissions(RequestContext& ctx) {
  // Groups the catalogue rows by module. index maps each module to its position in modules, so
  // each module appears once, placed by its first row, and later rows for it join that entry even
  // if they are not adjacent.
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT code, name, module, module_name FROM permissions ORDER BY sort_order, code");
  json modules = json::array();
  std::map<std::string, std::size_t> index;
  while (st.step()) {
    std::string module = st.text(2);
    auto found = index.find(module);
    if (found == index.end()) {
      index.emplace(module, modules.size());
      // module_name is taken from the module's first row in sort order.
      modules.push_back(json{{"module", module}, {"module_name", st.text(3)}, {"permissions", json::array()}});
      found = index.find(module);
    }
    modules[found->second]["permissions"].push_back(json{{"code", st.text(0)}, {"name", st.text(1)}});
  }
  return modules;
}

}  // namespace

// Read routes require the :read permission and every mutating route requires user:write or
// role:write. seed_users_demo is queued with on_start rather than run here.
void install_user_routes(App& app) {
  Routes r = app.routes();
  r.get("/users", Guard::needs("user:read"), list_users);
  r.post("/users", Guard::needs("user:write"), create_user);
  r.patch("/users/{id}", Guard::needs("user:write"), update_user);
  r.del("/users/{id}", Guard::needs("user:write"), delete_user);
  r.post("/users/{id}/status", Guard::needs("user:write"), change_status);
  r.get("/roles", Guard::needs("role:read"), list_roles);
  r.post("/roles", Guard::needs("role:write"), create_role);
  r.patch("/roles/{id}", Guard::needs("role:write"), update_role);
  r.del("/roles/{id}", Guard::needs("role:write"), delete_role);
  r.put("/roles/{id}/permissions", Guard::needs("role:write"), replace_permissions);
  r.get("/permissions", Guard::needs("permission:read"), list_permissions);
  app.on_start(seed_users_demo);
}

}  // namespace orvane
