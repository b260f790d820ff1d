/*
 * Keeps model records and their connection fields in the database and turns them into the JSON the
 * page reads. A model row holds its capabilities and config as JSON text; its fields live in a
 * separate table ordered by position, where secret values are kept only sealed by a SecretBox
 * under a context bound to the model id and key. An edit replaces every field row at once while
 * carrying forward sealed values it leaves blank, and reading one field opens a sealed value with
 * that same context.
 */
#include "models/model_store.h"

#include <algorithm>
#include <cctype>

namespace orvane {

const std::vector<ModelProvider>& model_providers() {
  // Built once on first call; find_model_provider hands out pointers into this static vector,
  // which stay valid for the life of the program.
  static const std::vector<ModelProvider> providers = {
      {"deepseek", "DeepSeek"},
      {"qwen", "阿里千问"},
      {"volcengine_ark", "火山方舟"},
      {"cloudflare", "Cloudflare"},
      {"minimax", "Minimax-H3"},
  };
  return providers;
}

const ModelProvider* find_model_provider(const std::string& key) {
  for (const auto& p : model_providers()) {
    if (key == p.provider) return &p;
  }
  return nullptr;
}

bool is_secret_field_key(const std::string& key) {
  std::string lower = key;
  // The match is a substring test on the lowered key, so "apiKey", "access_token" and
  // "db_password" all count as secret.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"key", "secret", "token", "password"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

namespace {

// A sealed value belongs to one model and one key: moved elsewhere it does not open.
std::string seal_context(const std::string& model_id, const std::string& key) {
  return "model-field\n" + model_id + "\n" + key;
}

ModelRecord read_row(Statement& st) {
  ModelRecord m;
  m.id = st.text(0);
  m.name = st.text(1);
  m.provider = st.text(2);
  m.model_id = st.text(3);
  m.model_role = st.text(4);
  // Parsed without exceptions: malformed text gives a discarded value that counts as no
  // capabilities, and non-string entries are dropped.
  json caps = json::parse(st.text(5), nullptr, false);
  if (caps.is_array()) {
    for (const auto& c : caps) {
      if (c.is_string()) m.capabilities.push_back(c.get<std::string>());
    }
  }
  m.enabled = st.int64(6) != 0;
  m.is_default = st.int64(7) != 0;
  json config = json::parse(st.text(8), nullptr, false);
  // Anything but a JSON object, malformed text included, becomes an empty object.
  m.config = config.is_object() ? config : json::object();
  return m;
}

// The column order fixes the indices read_row uses, so the two must change together.
constexpr const char* kColumns =
    "SELECT id, name, provider, model_id, model_role, capabilities_json, enabled, is_default, config_json "
    "FROM models ";

}  // namespace

std::optional<ModelRecord> load_model(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string(kColumns) + "WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return read_row(st);
}

std::vector<ModelRecord> load_models(Connection& conn) {
  // By role as the page groups them, then in the order they were registered.
  auto st = conn.query(std::string(kColumns) +
                       "ORDER BY CASE model_role WHEN 'main' THEN 0 WHEN 'generation' THEN 1 ELSE 2 END, "
                       "created_at, id");
  std::vector<ModelRecord> out;
  while (st.step()) out.push_back(read_row(st));
  return out;
}

json model_json(Connection& conn, const ModelRecord& m) {
  json fields = json::array();
  bool has_api_key = false;
  auto st = conn.query(
      "SELECT field_key, secret, plain_value, sealed_value FROM model_fields WHERE model_id = ? ORDER BY position",
      m.id);
  while (st.step()) {
    const std::string key = st.text(0);
    const bool secret = st.int64(1) != 0;
    json field = {{"key", key}, {"secret", secret}};
    if (secret) {
      // Only whether a sealed value exists is reported; the value itself is set to null.
      const bool stored = !st.is_null(3);
      field["value"] = nullptr;
      field["has_value"] = stored;
      // has_api_key needs a field keyed exactly api_key that is secret and has a sealed value
      // stored.
      if (key == "api_key" && stored) has_api_key = true;
    } else {
      // A NULL plain value shows as "" with has_value false.
      std::string value = st.is_null(2) ? std::string() : st.text(2);
      field["has_value"] = !value.empty();
      field["value"] = value;
    }
    fields.push_back(field);
  }
  return {{"id", m.id},
          {"name", m.name},
          {"provider", m.provider},
          {"model_id", m.model_id},
          {"model_role", m.model_role},
          {"capabilities", m.capabilities},
          {"enabled", m.enabled},
          {"is_default", m.is_default},
          {"has_api_key", has_api_key},
          {"extra_fields", fields},
          {"config", m.config}};
}

void replace_model_fields(Connection& conn, const SecretBox& box, const std::string& model_id,
                          const std::vector<ModelFieldInput>& fields) {
  // What the edit leaves empty keeps its sealed value, read before the rows go.
  std::vector<std::pair<std::string, std::string>> kept;
  {
    auto st = conn.query(
        "SELECT field_key, sealed_value FROM model_fields WHERE model_id = ? AND secret = 1 AND sealed_value IS NOT NULL",
        model_id);
    while (st.step()) kept.emplace_back(st.text(0), st.text(1));
  }
  // The kept pairs were read first because this delete removes them; positions are then renumbered
  // from 0 in the order given.
  conn.run("DELETE FROM model_fields WHERE model_id = ?", model_id);
  int position = 0;
  for (const auto& f : fields) {
    // The key name can make a field secret even when the caller marked it plain.
    const bool secret = f.secret || is_secret_field_key(f.key);
    std::optional<std::string> plain, sealed;
    if (!secret) {
      plain = f.value;
    } else if (!f.value.empty()) {
      // The seal is bound to this model and key, so the same context must be used to open it.
      sealed = box.seal(f.value, seal_context(model_id, f.key));
    } else {
      // An empty secret takes the kept sealed value with the same key, the last one if keys
      // repeat; a key never stored before ends up with no value.
      for (const auto& [key, value] : kept) {
        if (key == f.key) sealed = value;
      }
    }
    conn.run("INSERT INTO model_fields(model_id, position, field_key, secret, plain_value, sealed_value) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             model_id, position++, f.key, secret, plain, sealed);
  }
}

std::optional<std::string> model_field_value(Connection& conn, const SecretBox& box, const std::string& model_id,
                                             const std::string& key) {
  auto st = conn.query(
      "SELECT secret, plain_value, sealed_value FROM model_fields WHERE model_id = ? AND field_key = ?", model_id, key);
  if (!st.step()) return std::nullopt;
  std::optional<std::string> value;
  // The secret flag decides which column is read; a secret row with no sealed value leaves the
  // value empty.
  if (st.int64(0) != 0) {
    if (auto sealed = st.opt_text(2)) value = box.open(*sealed, seal_context(model_id, key));
  } else {
    value = st.opt_text(1);
  }
  // An empty value counts as absent, so callers only test for presence.
  if (value && value->empty()) return std::nullopt;
  return value;
}

void insert_model(Connection& conn, const ModelRecord& m, std::int64_t now_ms) {
  // Capabilities and config are stored as JSON text, and created_at and updated_at both take
  // now_ms.
  conn.run("INSERT INTO models(id, name, provider, model_id, model_role, capabilities_json, enabled, is_default, "
           "config_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           m.id, m.name, m.provider, m.model_id, m.model_role, json(m.capabilities).dump(), m.enabled, m.is_default,
           m.config.dump(), now_ms, now_ms);
}

}  // namespace orvane
