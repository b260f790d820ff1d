// /platforms and /credentials: the registry of external platforms (content platforms,
// lead-capture channels, third parties) and the application credentials held for the
// third parties. Rotating a secret, revoking or restoring a credential and deleting one
// wait for an approval; everything else applies at once.
#include <algorithm>
#include <cmath>
#include <memory>

#include "approvals/forms.h"
#include "core/app.h"
#include "core/audit.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/secret_box.h"
#include "core/validation.h"
#include "models/model_store.h"
#include "platforms/credential_store.h"
#include "routes/families.h"
#include "seed/platforms_demo.h"

namespace orvane {

namespace {

constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxFieldKeyChars = 64;
constexpr std::size_t kMaxFieldValueChars = 4096;
constexpr std::size_t kMaxFields = 32;
// parse_sort_order accepts values from 0 up to and including this bound.
constexpr std::int64_t kMaxSortOrder = 1000000;

// Validation failures here use 422, and the limit applies to the trimmed name.
std::string required_name(const json& body, const std::string& missing) {
  auto it = body.find("name");
  if (it == body.end() || !it->is_string()) throw ApiError(422, missing);
  std::string value = trim(it->get<std::string>());
  if (value.empty()) throw ApiError(422, missing);
  if (code_points(value) > kMaxNameChars) throw ApiError(422, "名称不能超过 64 个字符");
  return value;
}

// Works byte by byte. ASCII controls, space and DEL fail, while bytes of 0x80 and above pass.
bool has_control_or_space(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// ---- platforms ----

struct PlatformInput {
  // credential_fields stays empty when the body omitted it or sent null. update_platform then
  // keeps the stored presets.
  std::string code, name, category;
  std::int64_t sort_order = 0;
  std::optional<std::vector<PresetField>> credential_fields;
};

std::int64_t parse_sort_order(const json& body) {
  auto it = body.find("sort_order");
  if (it == body.end()) return 0;
  const json& v = *it;
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= kMaxSortOrder) {
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d <= kMaxSortOrder) return static_cast<std::int64_t>(d);
  }
  throw ApiError(422, "展示顺序需为大于等于 0 的整数");
}

// label falls back to the key when it is absent, not a string, or blank after trimming. required
// is true only for a boolean true. secret is forced on when is_secret_field_key matches, whatever
// was sent. Example: {"key":"x"} yields label "x", required false.
std::vector<PresetField> parse_presets_input(const json& value) {
  if (!value.is_array()) throw ApiError(400, "预置字段须为列表");
  if (value.size() > kMaxFields) throw ApiError(422, "预置字段不能超过 32 个");
  std::vector<PresetField> out;
  for (const auto& row : value) {
    // A non-object row, or one without a string key, fails with 400; bad key content fails with
    // 422.
    if (!row.is_object() || !row.contains("key") || !row["key"].is_string()) throw ApiError(400, "预置字段缺少键名");
    PresetField f;
    f.key = trim(row["key"].get<std::string>());
    if (f.key.empty() || code_points(f.key) > kMaxFieldKeyChars || has_control_or_space(f.key)) {
      throw ApiError(422, "预置字段键名不能为空、不能含空白且不超过 64 个字符");
    }
    for (const auto& seen : out) {
      if (seen.key == f.key) throw ApiError(422, "预置字段重复：" + f.key);
    }
    f.label = row.contains("label") && row["label"].is_string() ? trim(row["label"].get<std::string>()) : f.key;
    if (f.label.empty()) f.label = f.key;
    f.required = row.contains("required") && row["required"].is_boolean() && row["required"].get<bool>();
    f.secret = (row.contains("secret") && row["secret"].is_boolean() && row["secret"].get<bool>()) ||
               is_secret_field_key(f.key);
    out.push_back(std::move(f));
  }
  return out;
}

PlatformInput parse_platform(const json& body) {
  PlatformInput p;
  auto code = body.find("code");
  // The code is trimmed before is_platform_code checks it, so " ab " is stored as "ab".
  if (code == body.end() || !code->is_string() || trim(code->get<std::string>()).empty()) {
    throw ApiError(422, "请填写平台代码");
  }
  p.code = trim(code->get<std::string>());
  if (!is_platform_code(p.code)) {
    throw ApiError(422, "平台代码需以小写字母开头，只含小写字母、数字和下划线，共 2–32 个字符");
  }
  p.name = required_name(body, "请填写平台名称");
  auto category = body.find("category");
  if (category == body.end() || !category->is_string() || !is_platform_category(category->get<std::string>())) {
    throw ApiError(422, "类别只能是内容平台、承接通道或第三方");
  }
  p.category = category->get<std::string>();
  p.sort_order = parse_sort_order(body);
  // A null credential_fields is treated like an absent one.
  if (auto it = body.find("credential_fields"); it != body.end() && !it->is_null()) {
    p.credential_fields = parse_presets_input(*it);
  }
  return p;
}

// The audit entries record this as their before and after values.
json platform_audit_view(const PlatformRecord& p) {
  return {{"code", p.code}, {"name", p.name}, {"category", p.category}, {"sort_order", p.sort_order},
          {"credential_fields", preset_fields_json(p.credential_fields)}};
}

PlatformRecord require_platform(Connection& conn, const std::string& id) {
  auto p = load_platform_by_id(conn, id);
  if (!p) throw ApiError(404, "平台不存在");
  return *p;
}

// Credentials refer to platforms by code, not id, so the count goes by code.
std::int64_t credentials_of_platform(Connection& conn, const std::string& code) {
  return conn.scalar("SELECT COUNT(*) FROM credentials WHERE platform_code = ?", code);
}

Reply list_platforms(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  for (const auto& p : load_platforms(*conn)) items.push_back(platform_json(p));
  return items;
}

Reply create_platform(RequestContext& ctx) {
  PlatformInput in = parse_platform(json_body(ctx));
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  // Platform codes are unique; a code already taken gives 409 before anything is written.
  if (load_platform_by_code(*conn, in.code)) throw ApiError(409, "平台代码已存在：" + in.code);
  PlatformRecord p;
  p.id = "plt_" + new_id();
  p.code = in.code;
  p.name = in.name;
  p.category = in.category;
  p.sort_order = in.sort_order;
  p.updated_at = now;
  // Presets are kept only for third-party platforms; every other category stores an empty list.
  if (p.category == "third_party" && in.credential_fields) p.credential_fields = *in.credential_fields;
  conn->run("INSERT INTO platform_options(id, code, name, category, sort_order, updated_at, credential_fields) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            p.id, p.code, p.name, p.category, p.sort_order, now, preset_fields_json(p.credential_fields).dump());
  record_audit(*conn, ctx,
               AuditEntry{"platform:create", "platform", p.id, true, std::nullopt, "created", std::nullopt,
                          platform_audit_view(p)});
  tx.commit();
  Reply reply(platform_json(p));
  reply.message = "平台已登记";
  return reply;
}

Reply update_platform(RequestContext& ctx) {
  PlatformInput in = parse_platform(json_body(ctx));
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  const PlatformRecord before = require_platform(*conn, ctx.param("id"));
  PlatformRecord p = before;
  // Keeping the same code skips the lookup, so a platform can be saved under its own code.
  if (in.code != before.code && load_platform_by_code(*conn, in.code)) {
    throw ApiError(409, "平台代码已存在：" + in.code);
  }
  // Counted under the old code, before any rename, because the credentials still reference that
  // code.
  const std::int64_t held = credentials_of_platform(*conn, before.code);
  // A credential belongs to a third party; the platform cannot leave that category under it.
  if (held > 0 && in.category != "third_party") {
    throw ApiError(409, "该平台下仍有 " + std::to_string(held) + " 个凭证，不能改为非第三方类别");
  }
  p.code = in.code;
  p.name = in.name;
  p.category = in.category;
  p.sort_order = in.sort_order;
  p.updated_at = now;
  // Leaving third_party drops the presets. Staying third_party with no credential_fields in the
  // body keeps the stored ones.
  if (p.category != "third_party") {
    p.credential_fields.clear();
  } else if (in.credential_fields) {
    p.credential_fields = *in.credential_fields;
  }
  conn->run("UPDATE platform_options SET code = ?, name = ?, category = ?, sort_order = ?, updated_at = ?, "
            "credential_fields = ? WHERE id = ?",
            p.code, p.name, p.category, p.sort_order, now, preset_fields_json(p.credential_fields).dump(), p.id);
  // Credentials are this registry's own references, so they follow a new code; accounts,
  // tasks and profiles keep the code they were made with.
  if (p.code != before.code) {
    conn->run("UPDATE credentials SET platform_code = ? WHERE platform_code = ?", p.code, before.code);
  }
  record_audit(*conn, ctx,
               AuditEntry{"platform:update", "platform", p.id, true, std::nullopt, "updated",
                          platform_audit_view(before), platform_audit_view(p)});
  tx.commit();
  Reply reply(platform_json(p));
  reply.message = "平台已更新";
  return reply;
}

Reply delete_platform(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  const PlatformRecord p = require_platform(*conn, ctx.param("id"));
  // Deleting a credential waits for an approval, so a platform that has credentials cannot be
  // deleted until those approvals are decided.
  if (const std::int64_t held = credentials_of_platform(*conn, p.code); held > 0) {
    throw ApiError(409, "该平台下仍有 " + std::to_string(held) + " 个凭证，请先删除凭证");
  }
  conn->run("DELETE FROM platform_options WHERE id = ?", p.id);
  record_audit(*conn, ctx,
               AuditEntry{"platform:delete", "platform", p.id, true, std::nullopt, "deleted",
                          platform_audit_view(p), std::nullopt});
  tx.commit();
  Reply reply(json{{"id", p.id}});
  reply.message = "平台已删除";
  return reply;
}

// ---- credentials ----

std::vector<CredentialFieldInput> parse_credential_fields(const json& value) {
  // A row whose key trims to empty is skipped, not refused. If every row is skipped the list
  // counts as empty and fails with 422. The 32-row limit counts skipped rows too.
  if (!value.is_array()) throw ApiError(400, "凭证字段须为列表");
  if (value.size() > kMaxFields) throw ApiError(422, "凭证字段不能超过 32 个");
  std::vector<CredentialFieldInput> out;
  for (const auto& row : value) {
    if (!row.is_object()) throw ApiError(400, "凭证字段格式不正确");
    auto key_it = row.find("key");
    if (key_it == row.end() || !key_it->is_string()) throw ApiError(400, "凭证字段缺少字段名");
    CredentialFieldInput f;
    f.key = trim(key_it->get<std::string>());
    if (f.key.empty()) continue;  // an empty row is no field
    if (code_points(f.key) > kMaxFieldKeyChars || has_control_or_space(f.key)) {
      throw ApiError(422, "字段名不能含空白且不超过 64 个字符：" + f.key);
    }
    for (const auto& seen : out) {
      if (seen.key == f.key) throw ApiError(422, "字段重复：" + f.key);
    }
    if (auto v = row.find("value"); v != row.end() && !v->is_null()) {
      if (!v->is_string()) throw ApiError(400, "字段值须为文本：" + f.key);
      f.value = v->get<std::string>();
      if (code_points(f.value) > kMaxFieldValueChars) throw ApiError(422, "字段值过长：" + f.key);
    }
    if (auto s = row.find("secret"); s != row.end() && !s->is_null()) {
      if (!s->is_boolean()) throw ApiError(400, "字段的密钥标记须为 true 或 false");
      f.secret = s->get<bool>();
    }
    out.push_back(std::move(f));
  }
  if (out.empty()) throw ApiError(422, "请至少添加一个字段");
  return out;
}

// Every required preset needs a value, typed now or (for a secret left empty) stored.
void check_required(const std::vector<PresetField>& presets, const std::vector<StoredCredentialField>& fields) {
  std::vector<std::string> missing;
  for (const auto& p : presets) {
    if (!p.required) continue;
    // A required preset is missing when its key is absent from fields, or present without a value.
    // Example: required presets app_id and app_secret with only app_id set give a message naming
    // app_secret, with detail {"missing":["app_secret"]}.
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.key == p.key; });
    if (it == fields.end() || !it->has_value()) missing.push_back(p.key);
  }
  if (missing.empty()) return;
  std::string names;
  // Names are joined with "、"; the first gets no separator.
  for (const auto& m : missing) names += (names.empty() ? "" : "、") + m;
  throw ApiError(422, "缺少必填字段：" + names, json{{"missing", missing}});
}

PlatformRecord third_party_platform(Connection& conn, const std::string& code) {
  auto p = load_platform_by_code(conn, code);
  if (!p || p->category != "third_party") throw ApiError(422, "凭证只能属于已登记的第三方平台");
  return *p;
}

CredentialRecord require_credential(Connection& conn, const std::string& id) {
  auto c = load_credential(conn, id);
  if (!c) throw ApiError(404, "凭证不存在");
  return *c;
}

// What an approver or the audit trail may see of a credential: keys, plain values, and
// for secrets only whether one is set (and whether this change replaces it).
json credential_view(const std::string& name, const std::string& status,
                     const std::vector<StoredCredentialField>& fields,
                     const std::vector<std::string>& replaced = {}) {
  // Plain values show as stored, and a missing plain value as an empty string. Secrets map to a
  // new-value marker when replaced, "***" when sealed, and an empty string otherwise.
  json rows = json::object();
  for (const auto& f : fields) {
    if (!f.secret) {
      rows[f.key] = f.plain.value_or("");
    } else if (std::find(replaced.begin(), replaced.end(), f.key) != replaced.end()) {
      rows[f.key] = "***（新值）";
    } else {
      rows[f.key] = f.sealed ? "***" : "";
    }
  }
  return {{"name", name}, {"status", status}, {"fields", rows}};
}

std::optional<std::string> first_admin(Connection& conn) {
  // The earliest-created active admin, with id breaking ties. With no such user, the form gets no
  // assignee.
  auto st = conn.query("SELECT u.id FROM users u JOIN user_roles ur ON ur.user_id = u.id "
                       "JOIN roles r ON r.id = ur.role_id WHERE r.code = 'admin' AND u.status = 'active' "
                       "ORDER BY u.created_at, u.id LIMIT 1");
  if (st.step()) return st.text(0);
  return std::nullopt;
}

// Any row counts. update_credential and delete_credential add one when a change waits, and
// apply_credential_decision removes it when the form is decided.
bool has_pending_change(Connection& conn, const std::string& credential_id) {
  return conn.scalar("SELECT COUNT(*) FROM credential_changes WHERE credential_id = ?", credential_id) > 0;
}

// Every kind other than rotate, revoke and restore gets the delete wording, so delete_credential
// relies on the last branch. Returns the id of the new form.
std::string raise_form(Connection& conn, const RequestContext& ctx, const std::string& kind,
                       const CredentialRecord& c, json before, json after, std::int64_t now) {
  NewApprovalForm form;
  form.action = "credential:" + kind;
  form.target_id = c.id;
  form.target_title = c.name;
  form.requested_by = ctx.user().user_id;
  form.requested_by_name = user_display_name(conn, ctx.user().user_id);
  form.assignee_id = first_admin(conn);
  form.approver_role = "安全负责人";
  if (kind == "rotate") {
    form.reason = "轮换凭证密钥需审批，通过后新密钥生效";
    form.rollback = {{"steps", {"再次提交轮换，填回原密钥"}}};
  } else if (kind == "revoke") {
    form.reason = "吊销凭证需审批，通过后平台调用立即失效";
    form.rollback = {{"steps", {"将凭证状态改回启用（需审批）"}}};
  } else if (kind == "restore") {
    form.reason = "重新启用已吊销的凭证需审批";
    form.rollback = {{"steps", {"再次吊销凭证（需审批）"}}};
  } else {
    form.reason = "删除凭证需审批，通过后平台调用立即失效且不可恢复";
    form.rollback = {{"steps", {"删除后不可恢复，需重新登记凭证"}}};
  }
  form.before = std::move(before);
  form.after = std::move(after);
  return insert_approval_form(conn, form, now);
}

Reply list_credentials(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  for (const auto& c : load_credentials(*conn)) items.push_back(credential_json(*conn, c));
  return items;
}

Reply create_credential(RequestContext& ctx, const SecretBox& box) {
  json body = json_body(ctx);
  auto code = body.find("platform_code");
  if (code == body.end() || !code->is_string()) throw ApiError(422, "请选择平台");
  const std::string name = required_name(body, "请填写凭证名称");
  if (!body.contains("fields")) throw ApiError(422, "请至少添加一个字段");
  const auto rows = parse_credential_fields(body["fields"]);

  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  // A missing platform, or one that is not third-party, gives 422. The platform's stored code is
  // written, not the request text.
  const PlatformRecord platform = third_party_platform(*conn, code->get<std::string>());
  CredentialRecord c;
  c.id = "crd_" + new_id();
  c.name = name;
  c.platform_code = platform.code;
  c.status = "active";
  // A new credential counts as rotated at creation.
  c.rotated_at = now;
  // Fields are resolved against the platform's presets and checked before anything is inserted, so
  // a failed check writes nothing.
  const auto fields = resolve_credential_fields(*conn, box, c.id, platform.credential_fields, rows);
  check_required(platform.credential_fields, fields);
  insert_credential(*conn, c, now);
  write_credential_fields(*conn, c.id, fields);
  record_audit(*conn, ctx,
               AuditEntry{"credential:create", "credential", c.id, true, std::nullopt, "created", std::nullopt,
                          credential_view(c.name, c.status, fields)});
  json out = credential_json(*conn, c);
  tx.commit();
  Reply reply(out);
  reply.message = "凭证已登记";
  return reply;
}

Reply update_credential(RequestContext& ctx, const SecretBox& box) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  const CredentialRecord c = require_credential(*conn, ctx.param("id"));
  // One change at a time: an edit made while another waits would be overwritten by it.
  if (has_pending_change(*conn, c.id)) throw ApiError(409, "该凭证有待审批的变更，请在审批结束后再修改");

  std::string name = c.name;
  // Name, status and fields each keep their stored value when left out. A body of {} changes
  // nothing and applies at once.
  if (body.contains("name")) name = required_name(body, "请填写凭证名称");
  std::string status = c.status;
  if (auto it = body.find("status"); it != body.end() && !it->is_null()) {
    if (!it->is_string() || (*it != "active" && *it != "disabled")) throw ApiError(422, "状态只能是启用或已吊销");
    status = it->get<std::string>();
  }
  const auto stored = load_credential_fields(*conn, c.id);
  auto platform = load_platform_by_code(*conn, c.platform_code);
  const std::vector<PresetField> presets = platform ? platform->credential_fields : std::vector<PresetField>{};
  std::vector<StoredCredentialField> fields = stored;
  std::vector<std::string> replaced;
  if (body.contains("fields")) {
    const auto rows = parse_credential_fields(body["fields"]);
    fields = resolve_credential_fields(*conn, box, c.id, presets, rows);
    // Pairs each row with the resolved field at the same index. A row counts as a replaced secret
    // when that field is secret and the row carried a non-empty value.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (fields[i].secret && !rows[i].value.empty()) replaced.push_back(rows[i].key);
    }
  }
  // Runs even when fields were not sent, checking the stored values against the current presets.
  check_required(presets, fields);

  const json before = credential_view(c.name, c.status, stored);
  const json after = credential_view(name, status, fields, replaced);
  // A status change takes precedence. If status and a secret both change, the kind is revoke or
  // restore, but the waiting row still carries every resolved field, so the new secret applies
  // with the approval.
  std::string kind;
  if (status != c.status) kind = status == "disabled" ? "revoke" : "restore";
  else if (!replaced.empty()) kind = "rotate";

  // A change that needs approval leaves the credential untouched for now. The target name, status
  // and fields wait in credential_changes until the decision, and the reply shows the unchanged
  // credential with applied false.
  if (!kind.empty()) {
    const std::string form_id = raise_form(*conn, ctx, kind, c, before, after, now);
    conn->run("INSERT INTO credential_changes(form_id, credential_id, kind, name, status, fields_json, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              form_id, c.id, kind, name, status, stored_fields_to_json(fields).dump(), now);
    record_audit(*conn, ctx,
                 AuditEntry{"credential:" + kind, "credential", c.id, true, std::nullopt, "pending_approval", before,
                            after});
    json out = credential_json(*conn, c);
    out["applied"] = false;
    out["approval_id"] = form_id;
    tx.commit();
    Reply reply(out);
    reply.message = "已提交审批，通过后生效";
    return reply;
  }

  // Without a status or secret change, the name and plain fields apply at once. Status is not
  // written because it is unchanged.
  conn->run("UPDATE credentials SET name = ?, updated_at = ? WHERE id = ?", name, now, c.id);
  write_credential_fields(*conn, c.id, fields);
  record_audit(*conn, ctx,
               AuditEntry{"credential:update", "credential", c.id, true, std::nullopt, "updated", before, after});
  json out = credential_json(*conn, *load_credential(*conn, c.id));
  out["applied"] = true;
  tx.commit();
  Reply reply(out);
  reply.message = "凭证已更新";
  return reply;
}

Reply delete_credential(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  const CredentialRecord c = require_credential(*conn, ctx.param("id"));
  // Nothing is removed yet. The waiting row holds only the kind, so its name, status and fields
  // stay NULL.
  if (has_pending_change(*conn, c.id)) throw ApiError(409, "该凭证有待审批的变更，请在审批结束后再删除");
  const json before = credential_view(c.name, c.status, load_credential_fields(*conn, c.id));
  const std::string form_id = raise_form(*conn, ctx, "delete", c, before, nullptr, now);
  conn->run("INSERT INTO credential_changes(form_id, credential_id, kind, created_at) VALUES (?, ?, 'delete', ?)",
            form_id, c.id, now);
  record_audit(*conn, ctx,
               AuditEntry{"credential:delete", "credential", c.id, true, std::nullopt, "pending_approval", before,
                          std::nullopt});
  tx.commit();
  Reply reply(json{{"id", c.id}, {"applied", false}, {"approval_id", form_id}});
  reply.message = "已提交审批，通过后删除";
  return reply;
}

// Runs in the deciding transaction: approval applies the waiting change, rejection
// drops it. A form whose change is gone (the credential was deleted) does nothing.
void apply_credential_decision(Connection& conn, const std::string& form_id, FormDecision decision,
                               const std::optional<std::string>&, std::int64_t at_ms) {
  // The change raised with this form is looked up first; no row means there is nothing to apply.
  auto st = conn.query("SELECT credential_id, kind, name, status, fields_json FROM credential_changes WHERE form_id = ?",
                       form_id);
  if (!st.step()) return;
  const std::string credential_id = st.text(0);
  const std::string kind = st.text(1);
  const auto name = st.opt_text(2);
  const auto status = st.opt_text(3);
  const auto fields_text = st.opt_text(4);
  // The change row is removed before the decision is checked, so a rejected form also frees the
  // credential for new edits.
  conn.run("DELETE FROM credential_changes WHERE form_id = ?", form_id);
  if (decision == FormDecision::Reject || !load_credential(conn, credential_id)) return;
  if (kind == "delete") {
    // Any pending rows of the credential are cleared before its fields and the credential itself
    // are removed.
    conn.run("DELETE FROM credential_changes WHERE credential_id = ?", credential_id);
    conn.run("DELETE FROM credential_fields WHERE credential_id = ?", credential_id);
    conn.run("DELETE FROM credentials WHERE id = ?", credential_id);
    return;
  }
  if (fields_text) {
    // Rows written by update_credential always carry fields; these replace the stored set.
    write_credential_fields(conn, credential_id, stored_fields_from_json(json::parse(*fields_text, nullptr, false)));
  }
  // COALESCE keeps the stored name or status wherever the change row holds NULL.
  conn.run("UPDATE credentials SET name = COALESCE(?, name), status = COALESCE(?, status), updated_at = ? WHERE id = ?",
           name, status, at_ms, credential_id);
  // Only a rotation moves rotated_at; revoke and restore leave it as it was.
  if (kind == "rotate") conn.run("UPDATE credentials SET rotated_at = ? WHERE id = ?", at_ms, credential_id);
}

}  // namespace

void install_platform_routes(App& app) {
  auto box = std::make_shared<SecretBox>();
  auto routes = app.routes();
  routes.get("/platforms", Guard::needs("platform:read"), list_platforms);
  routes.post("/platforms", Guard::needs("platform:write"), create_platform);
  routes.patch("/platforms/{id}", Guard::needs("platform:write"), update_platform);
  routes.del("/platforms/{id}", Guard::needs("platform:write"), delete_platform);
  routes.get("/credentials", Guard::needs("credential:read"), list_credentials);
  routes.post("/credentials", Guard::needs("credential:write"),
              [box](RequestContext& ctx) { return create_credential(ctx, *box); });
  routes.patch("/credentials/{id}", Guard::needs("credential:write"),
               [box](RequestContext& ctx) { return update_credential(ctx, *box); });
  routes.del("/credentials/{id}", Guard::needs("credential:write"), delete_credential);
  // Each action equals a form.action that raise_form builds as "credential:" + kind, so every
  // approval kind reaches apply_credential_decision.
  for (const char* action : {"credential:rotate", "credential:revoke", "credential:restore", "credential:delete"}) {
    on_approval_decided(action, apply_credential_decision);
  }
  // Registered before the seeding hook, which receives the same box.
  app.on_start([box](App& a) { box->load(a.config().data_dir); });
  app.on_start([box](App& a) { seed_platforms_demo(a, *box); });
}

}  // namespace orvane
