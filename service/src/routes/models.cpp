// /models: the AI models the service calls on the users' behalf, their connection
// fields (secrets sealed, never returned), the default per role, call parameters and a
// connectivity check.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/secret_box.h"
#include "core/validation.h"
#include "models/model_store.h"
#include "routes/families.h"
#include "seed/models_demo.h"

namespace orvane {

namespace {

// Guard::needs in install_model_routes checks these permission names. Reads need kRead, and every
// change, including the connectivity test, needs kWrite.
const char* kRead = "model:read";
const char* kWrite = "model:write";

// All of these limits are checked with code_points on the value, not with the string's byte size.
constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxModelIdChars = 128;
constexpr std::size_t kMaxFieldKeyChars = 64;
constexpr std::size_t kMaxFieldValueChars = 4096;
constexpr std::size_t kMaxFields = 32;
constexpr std::size_t kMaxInstructionsChars = 2000;

// parse_capabilities accepts only these values. "image", "video" and "embedding" also decide below
// which kind of model a record counts as.
const std::set<std::string> kCapabilities = {"multimodal", "image", "video", "embedding"};

// Any role other than "main" or "generation" gets the third label. parse_registration stores only
// these three roles.
std::string role_label(const std::string& role) {
  if (role == "main") return "主脑";
  if (role == "generation") return "生成底座";
  return "向量化";
}

bool has_capability(const ModelRecord& m, const char* cap) {
  return std::find(m.capabilities.begin(), m.capabilities.end(), cap) != m.capabilities.end();
}

bool is_embedding_model(const ModelRecord& m) { return has_capability(m, "embedding"); }
// A model is text when it carries none of image, video or embedding. "multimodal" alone leaves it
// a text model, so a model with ["multimodal"] can be tested and configured as text.
bool is_text_model(const ModelRecord& m) {
  return !has_capability(m, "image") && !has_capability(m, "video") && !has_capability(m, "embedding");
}

// check_configurable refuses these models, so a PATCH with "config" never sets their parameters.
bool is_orchestrated(const ModelRecord& m) { return m.provider == "volcengine_ark" && m.model_role == "generation"; }

// Returns a copy, so callers may change it locally before writing it back.
ModelRecord require_model(Connection& conn, const std::string& id) {
  auto m = load_model(conn, id);
  if (!m) throw ApiError(404, "模型不存在");
  return *m;
}

// Name and model_id both use this. A missing, non-string or all-blank value gets the missing
// message with 400. The length limit applies to the trimmed value, so "  abc  " is stored as
// "abc".
std::string required_text(const json& body, const char* field, const std::string& missing, std::size_t max_chars,
                          const std::string& too_long) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) throw ApiError(400, missing);
  std::string value = trim(it->get<std::string>());
  if (value.empty()) throw ApiError(400, missing);
  if (code_points(value) > max_chars) throw ApiError(400, too_long);
  return value;
}

// Works byte by byte. Any ASCII control, space or DEL rejects the string, while bytes of 0x80 and
// above pass.
bool has_control_or_space(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Duplicates are dropped silently and first-seen order is kept: ["image","image","video"] yields
// ["image","video"]. An empty array is accepted and yields an empty list.
std::vector<std::string> parse_capabilities(const json& value) {
  if (!value.is_array()) throw ApiError(400, "能力须为列表");
  std::vector<std::string> out;
  for (const auto& c : value) {
    if (!c.is_string() || kCapabilities.count(c.get<std::string>()) == 0) {
      throw ApiError(400, "能力只能是多模态、生图、生视频或向量");
    }
    const std::string cap = c.get<std::string>();
    if (std::find(out.begin(), out.end(), cap) == out.end()) out.push_back(cap);
  }
  return out;
}

// A key that trims to empty is an error here, not a skipped row, and an empty array is accepted. A
// missing or null value or secret flag leaves that member as ModelFieldInput initialises it.
std::vector<ModelFieldInput> parse_fields(const json& value) {
  if (!value.is_array()) throw ApiError(400, "配置字段须为列表");
  // The count is checked before any row is parsed, so 33 rows fail even if each row alone would be
  // valid.
  if (value.size() > kMaxFields) throw ApiError(400, "配置字段不能超过 32 个");
  std::vector<ModelFieldInput> out;
  for (const auto& row : value) {
    if (!row.is_object()) throw ApiError(400, "配置字段格式不正确");
    auto key_it = row.find("key");
    if (key_it == row.end() || !key_it->is_string()) throw ApiError(400, "配置字段缺少字段名");
    ModelFieldInput f;
    f.key = trim(key_it->get<std::string>());
    if (f.key.empty()) throw ApiError(400, "配置字段缺少字段名");
    if (code_points(f.key) > kMaxFieldKeyChars || has_control_or_space(f.key)) {
      throw ApiError(400, "字段名不能含空白且不超过 64 个字符：" + f.key);
    }
    // Keys are compared after trimming, so " api_key " and "api_key" clash as duplicates.
    for (const auto& seen : out) {
      if (seen.key == f.key) throw ApiError(400, "配置字段重复：" + f.key);
    }
    if (auto v = row.find("value"); v != row.end() && !v->is_null()) {
      if (!v->is_string()) throw ApiError(400, "字段值须为文本：" + f.key);
      f.value = v->get<std::string>();
      if (code_points(f.value) > kMaxFieldValueChars) throw ApiError(400, "字段值过长：" + f.key);
    }
    if (auto s = row.find("secret"); s != row.end() && !s->is_null()) {
      if (!s->is_boolean()) throw ApiError(400, "字段的密钥标记须为 true 或 false");
      f.secret = s->get<bool>();
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The registration fields of a POST, or those present in a PATCH.
struct Registration {
  // A member is empty when the body left it out. With all_required, parse_registration sets name,
  // provider, model_id and model_role or throws, so create_model may dereference them.
  std::optional<std::string> name, provider, model_id, model_role;
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::vector<ModelFieldInput>> fields;
  std::optional<bool> enabled;
};

// With all_required true (POST), the four identity fields must be present and valid. With false
// (PATCH), only the present ones are checked, so {"name":"x"} validates just the name.
// Capabilities, extra_fields and enabled are optional in both.
Registration parse_registration(const json& body, bool all_required) {
  Registration r;
  auto need = [&](const char* field) { return all_required || body.contains(field); };
  if (need("name")) r.name = required_text(body, "name", "请填写展示名称", kMaxNameChars, "展示名称不能超过 64 个字符");
  if (need("provider")) {
    auto it = body.find("provider");
    // The provider is kept exactly as sent, untrimmed, and must be one that find_model_provider
    // knows.
    if (it == body.end() || !it->is_string() || !find_model_provider(it->get<std::string>())) {
      throw ApiError(400, "未知的模型提供方");
    }
    r.provider = it->get<std::string>();
  }
  if (need("model_id")) {
    r.model_id = required_text(body, "model_id", "请填写模型 ID", kMaxModelIdChars, "模型 ID 不能超过 128 个字符");
    if (has_control_or_space(*r.model_id)) throw ApiError(400, "模型 ID 不能含空白字符");
  }
  if (need("model_role")) {
    auto it = body.find("model_role");
    if (it == body.end() || !it->is_string() ||
        (*it != "main" && *it != "generation" && *it != "embedding")) {
      throw ApiError(400, "模型角色只能是主脑、生成底座或向量化");
    }
    r.model_role = it->get<std::string>();
  }
  if (body.contains("capabilities")) r.capabilities = parse_capabilities(body["capabilities"]);
  if (body.contains("extra_fields")) r.fields = parse_fields(body["extra_fields"]);
  if (body.contains("enabled")) {
    if (!body["enabled"].is_boolean()) throw ApiError(400, "启用状态须为 true 或 false");
    r.enabled = body["enabled"].get<bool>();
  }
  return r;
}

// Makes `model` the default of its role; the caller holds the transaction.
void make_default(Connection& conn, const ModelRecord& model, std::int64_t now) {
  // The role's other defaults are cleared before this one is set, which keeps at most one default
  // per role. Both statements share the caller's transaction, so the switch commits or fails as a
  // whole.
  conn.run("UPDATE models SET is_default = 0, updated_at = ? WHERE model_role = ? AND is_default = 1 AND id <> ?", now,
           model.model_role, model.id);
  conn.run("UPDATE models SET is_default = 1, updated_at = ? WHERE id = ?", now, model.id);
}

// ---- call parameters ----

const std::set<std::string> kConfigKeys = {"temperature",     "max_output_tokens", "thinking",       "reasoning_effort",
                                           "timeout_seconds", "max_length",        "dimensions",     "encoding_format",
                                           "instructions",    "sparse_embedding"};

// Accepts integer JSON numbers above zero, and floats with no fractional part. So 4096.0 passes,
// while 4096.5, NaN and 0 fail. Floats at or above 9.0e15 are refused.
bool is_positive_integer(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>() > 0;
  if (v.is_number_float()) {
    double d = v.get<double>();
    return std::isfinite(d) && d > 0 && d == std::floor(d) && d < 9.0e15;
  }
  return false;
}

// Every key must be known and valid, or the whole object is rejected. The result holds only
// checked keys, copied as given, and update_model stores it in place of the old config. A key left
// out is therefore dropped, and an empty object clears the config.
json checked_config(const json& config) {
  if (!config.is_object()) throw ApiError(400, "调用参数须为对象");
  json out = json::object();
  for (const auto& [key, v] : config.items()) {
    if (kConfigKeys.count(key) == 0) throw ApiError(400, "未知的调用参数：" + key);
    if (key == "temperature") {
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 2) {
        throw ApiError(400, "采样温度需在 0 ~ 2 之间");
      }
    } else if (key == "max_output_tokens") {
      // null is allowed here and kept in the output, unlike max_length, which must be a positive
      // integer.
      if (!v.is_null() && !is_positive_integer(v)) throw ApiError(400, "最大输出 Token 需为正整数");
    } else if (key == "thinking") {
      if (!v.is_boolean()) throw ApiError(400, "深度思考须为 true 或 false");
    } else if (key == "reasoning_effort") {
      static const std::set<std::string> efforts = {"none", "minimal", "low", "medium", "high", "xhigh", "max"};
      if (!v.is_string() || efforts.count(v.get<std::string>()) == 0) {
        throw ApiError(400, "思考工作量只能是 none、minimal、low、medium、high、xhigh 或 max");
      }
    } else if (key == "timeout_seconds") {
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 || v.get<double>() > 86400) {
        throw ApiError(400, "调用超时需为大于 0 的秒数");
      }
    } else if (key == "max_length") {
      if (!is_positive_integer(v)) throw ApiError(400, "最大输入 Token 需为正整数");
    } else if (key == "dimensions") {
      // Only integer JSON numbers pass, so 1024.0 sent as a float is refused here, though
      // is_positive_integer would take it.
      if (!v.is_number_integer() || (v.get<std::int64_t>() != 1024 && v.get<std::int64_t>() != 2048)) {
        throw ApiError(400, "输出维度仅支持 1024 / 2048");
      }
    } else if (key == "encoding_format") {
      if (!v.is_string() || (v != "float" && v != "base64")) throw ApiError(400, "编码格式只能是 float 或 base64");
    } else if (key == "sparse_embedding") {
      if (!v.is_string() || (v != "disabled" && v != "enabled")) {
        throw ApiError(400, "稀疏向量只能是 disabled 或 enabled");
      }
    } else if (key == "instructions") {
      if (!v.is_string()) throw ApiError(400, "推理提示词须为文本");
      if (code_points(v.get<std::string>()) > kMaxInstructionsChars) throw ApiError(400, "推理提示词不能超过 2000 个字符");
    }
    out[key] = v;
  }
  return out;
}

// Orchestrated models always get 409. A model that is neither text nor embedding gets 409 only
// when it has a stored api_key; an image or video model without one passes.
void check_configurable(Connection& conn, const SecretBox& box, const ModelRecord& m) {
  if (is_orchestrated(m)) {
    throw ApiError(409, "火山方舟生成底座模型的调用参数在会话内 Agent 编排时选择，不在此处配置");
  }
  const bool has_key = model_field_value(conn, box, m.id, "api_key").has_value();
  if (!is_text_model(m) && !is_embedding_model(m) && has_key) {
    throw ApiError(409, "该模型没有可配置的调用参数");
  }
}

// ---- handlers ----

Reply list_providers(RequestContext&) {
  json items = json::array();
  for (const auto& p : model_providers()) items.push_back({{"provider", p.provider}, {"label", p.label}});
  return items;
}

// Lists every model load_models returns. model_json gets the same connection for each record.
Reply list_models(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  for (const auto& m : load_models(*conn)) items.push_back(model_json(*conn, m));
  return items;
}

// The body is parsed before a connection is taken, so a malformed request fails without touching
// the database.
Reply create_model(RequestContext& ctx, const SecretBox& box) {
  json body = json_body(ctx);
  Registration r = parse_registration(body, true);
  bool make_it_default = false;
  if (auto it = body.find("is_default"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) throw ApiError(400, "默认标记须为 true 或 false");
    make_it_default = it->get<bool>();
  }
  ModelRecord m;
  m.id = "mdl_" + new_id();
  m.name = *r.name;
  m.provider = *r.provider;
  m.model_id = *r.model_id;
  m.model_role = *r.model_role;
  m.capabilities = r.capabilities.value_or(std::vector<std::string>{});
  m.enabled = r.enabled.value_or(true);
  // Checked before anything is written. enabled defaults to true when omitted, so this fails only
  // for an explicit false.
  if (make_it_default && !m.enabled) throw ApiError(409, "停用的模型不能设为默认");

  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  // The record, its fields and the default switch are written in one transaction, and an exception
  // before commit leaves none of them. The row is read back on the same connection, so the reply
  // sees the uncommitted write.
  Transaction tx(*conn);
  insert_model(*conn, m, now);
  replace_model_fields(*conn, box, m.id, r.fields.value_or(std::vector<ModelFieldInput>{}));
  if (make_it_default) make_default(*conn, m, now);
  json out = model_json(*conn, *load_model(*conn, m.id));
  tx.commit();
  return out;
}

Reply update_model(RequestContext& ctx, const SecretBox& box) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  ModelRecord m = require_model(*conn, ctx.param("id"));

  // With "config" present the body must hold only that key: {"config":{...},"name":"x"} is refused
  // with 400.
  if (body.contains("config")) {
    // Parameters are saved on their own, so a parameter save never rewrites the connection.
    if (body.size() != 1) throw ApiError(400, "调用参数需单独保存");
    json config = checked_config(body["config"]);
    check_configurable(*conn, box, m);
    conn->run("UPDATE models SET config_json = ?, updated_at = ? WHERE id = ?", config.dump(), now, m.id);
  } else {
    // The default changes only through set_default; sending is_default here is refused even when
    // it matches the stored value.
    if (body.contains("is_default")) throw ApiError(400, "请通过「设为默认」修改默认模型");
    Registration r = parse_registration(body, false);
    if (r.name) m.name = *r.name;
    if (r.provider) m.provider = *r.provider;
    if (r.model_id) m.model_id = *r.model_id;
    // Capabilities that are present replace the list wholesale; an absent key keeps the stored
    // list.
    if (r.capabilities) m.capabilities = *r.capabilities;
    if (r.enabled) m.enabled = *r.enabled;
    const bool role_changed = r.model_role && *r.model_role != m.model_role;
    if (r.model_role) m.model_role = *r.model_role;
    // A default is the model its role uses: it cannot be switched off or carried into
    // another role, where that role's own default already stands.
    const bool is_default = m.is_default && m.enabled && !role_changed;
    // Example: a default "main" model PATCHed to role "generation" is stored with is_default 0,
    // and "main" has no default until one is set.
    conn->run("UPDATE models SET name = ?, provider = ?, model_id = ?, model_role = ?, capabilities_json = ?, "
              "enabled = ?, is_default = ?, updated_at = ? WHERE id = ?",
              m.name, m.provider, m.model_id, m.model_role, json(m.capabilities).dump(), m.enabled, is_default, now,
              m.id);
    // Fields are replaced only when extra_fields was sent. Otherwise the stored fields, sealed
    // secrets included, stay as they are.
    if (r.fields) replace_model_fields(*conn, box, m.id, *r.fields);
  }
  json out = model_json(*conn, *load_model(*conn, m.id));
  tx.commit();
  return out;
}

Reply delete_model(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  ModelRecord m = require_model(*conn, ctx.param("id"));
  // Fields go first, in the same transaction, so no field rows outlive the model. Deleting a
  // default leaves its role with no default.
  conn->run("DELETE FROM model_fields WHERE model_id = ?", m.id);
  conn->run("DELETE FROM models WHERE id = ?", m.id);
  tx.commit();
  return json{{"id", m.id}};
}

Reply set_default(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  ModelRecord m = require_model(*conn, ctx.param("id"));
  // The same rule as in create_model: a disabled model never becomes default.
  if (!m.enabled) throw ApiError(409, "停用的模型不能设为默认");
  make_default(*conn, m, now);
  json out = model_json(*conn, *load_model(*conn, m.id));
  tx.commit();
  Reply reply(out);
  reply.message = "已将「" + m.name + "」设为" + role_label(m.model_role) + "默认模型";
  return reply;
}

bool is_http_address(const std::string& url) {
  std::string rest;
  if (url.rfind("https://", 0) == 0) rest = url.substr(8);
  else if (url.rfind("http://", 0) == 0) rest = url.substr(7);
  else return false;
  const std::string host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && !has_control_or_space(url) && host.find('@') == std::string::npos;
}

// The stand-in for one real call: nothing leaves this machine. It refuses what a real
// call would refuse before reaching the provider, and otherwise answers with a latency
// and a short reply made from the stored record, so the same model answers alike.
Reply test_model(RequestContext& ctx, const SecretBox& box) {
  auto conn = ctx.app.db().acquire();
  ModelRecord m = require_model(*conn, ctx.param("id"));
  if (!m.enabled) throw ApiError(409, "停用的模型不能测试");
  if (!is_text_model(m)) {
    throw ApiError(409, "生图 / 生视频 / 向量化模型不支持连通性测试");
  }
  const auto base_url = model_field_value(*conn, box, m.id, "base_url");
  const auto api_key = model_field_value(*conn, box, m.id, "api_key");
  // The stored base_url is trimmed before the check, so surrounding spaces do not fail it. An
  // absent base_url skips the check.
  if (base_url && !is_http_address(trim(*base_url))) {
    throw ApiError(400, "接口地址 base_url 需为 http:// 或 https:// 开头的地址");
  }
  const ModelProvider* provider = find_model_provider(m.provider);
  const std::string provider_label = provider ? provider->label : m.provider;
  // Either field is enough: an api_key alone targets the provider's default address, and a
  // base_url alone a local deployment.
  if (!api_key && !base_url) {
    throw ApiError(400, "未配置 api_key，无法调用" + provider_label + "默认接口；本地部署模型请填写 base_url");
  }
  const std::string digest = sha256_hex(m.id + "\n" + m.model_id + "\n" + base_url.value_or(""));
  // The digest's first four hex digits (0 to 65535) are taken modulo 900 and added to 180, so
  // latency lies between 180 and 1079 ms. Example: "03e8" is 1000, giving 180 + 100 = 280. The
  // same id, model_id and base_url always give the same latency.
  const int latency = 180 + static_cast<int>(std::stoul(digest.substr(0, 4), nullptr, 16) % 900);
  return json{{"latency_ms", latency}, {"reply_preview", "你好，我是 " + m.model_id + "，连接正常。"}};
}

}  // namespace

void install_model_routes(App& app) {
  // Every handler that reads or writes sealed fields shares this one box. The lambdas hold the
  // shared_ptr, which keeps the box alive as long as they live.
  auto box = std::make_shared<SecretBox>();
  auto routes = app.routes();
  routes.get("/models/providers", Guard::needs(kRead), list_providers);
  routes.get("/models", Guard::needs(kRead), list_models);
  routes.post("/models", Guard::needs(kWrite), [box](RequestContext& ctx) { return create_model(ctx, *box); });
  routes.patch("/models/{id}", Guard::needs(kWrite), [box](RequestContext& ctx) { return update_model(ctx, *box); });
  routes.del("/models/{id}", Guard::needs(kWrite), delete_model);
  routes.post("/models/{id}/default", Guard::needs(kWrite), set_default);
  // The test needs kWrite, not kRead.
  routes.post("/models/{id}/test", Guard::needs(kWrite), [box](RequestContext& ctx) { return test_model(ctx, *box); });
  // The key first: the demo models' secrets are sealed with it.
  app.on_start([box](App& a) { box->load(a.config().data_dir); });
  app.on_start([box](App& a) { seed_models_demo(a, *box); });
}

}  // namespace orvane
