/*
 * Inserts a fixed set of model records and their fields, once, only after the 'demo_seeded' marker
 * exists, in one transaction. Each DemoModel is copied into a ModelRecord and stored with
 * insert_model. Its field list then goes through replace_model_fields with the SecretBox, and each
 * field is flagged by is_secret_field_key. Field values of "*" become fresh random values, so each
 * seeding run produces different demo secrets. Creation times start 20 days back and step one hour
 * per model in list order.
 */
#include "seed/models_demo.h"

#include <string>
#include <vector>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/secret_box.h"
#include "models/model_store.h"

namespace orvane {

namespace {

// config is JSON text that json::parse reads during seeding, so a malformed literal throws there.
struct DemoModel {
  const char* id;
  const char* name;
  const char* provider;
  const char* model_id;
  const char* role;
  std::vector<std::string> capabilities;
  bool enabled;
  bool is_default;
  const char* config;
  // Field key and value; "*" draws a fresh random secret.
  std::vector<std::pair<std::string, std::string>> fields;
};

// An api_key becomes "sk-" followed by random_hex(20); any other key gets random_hex(16).
std::string demo_secret(const std::string& key) {
  if (key == "api_key") return "sk-" + random_hex(20);
  return random_hex(16);
}

}  // namespace

void seed_models_demo(App& app, const SecretBox& box) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'models_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;

  const std::vector<DemoModel> models = {
      {"mdl_demo_deepseek_chat", "DeepSeek V3 主脑", "deepseek", "deepseek-chat", "main", {}, true, true,
       R"({"temperature":0.7,"max_output_tokens":8192,"thinking":false,"reasoning_effort":"medium"})",
       {{"base_url", "https://api.deepseek.com/v1"}, {"api_key", "*"}}},
      {"mdl_demo_qwen_max", "通义千问 Max", "qwen", "qwen-max-latest", "main", {"multimodal"}, true, false, "{}",
       {{"base_url", "https://dashscope.aliyuncs.com/compatible-mode/v1"}, {"api_key", "*"}}},
      {"mdl_demo_deepseek_reasoner", "DeepSeek R1 深度推理", "deepseek", "deepseek-reasoner", "main", {}, false, false,
       R"({"temperature":0.6,"max_output_tokens":null,"thinking":true,"reasoning_effort":"high"})",
       {{"api_key", "*"}}},
      {"mdl_demo_minimax_text", "MiniMax 长文本", "minimax", "MiniMax-Text-01", "main", {"text", "vision"}, true,
       false, "{}", {{"group_id", "1839204756102"}, {"api_key", "*"}}},
      {"mdl_demo_cf_llama", "Llama 3.1 8B（待配置密钥）", "cloudflare", "@cf/meta/llama-3.1-8b-instruct", "main", {},
       true, false, "{}", {}},
      {"mdl_demo_ark_doubao", "豆包 Pro 32K", "volcengine_ark", "ep-20261019-a7k2m", "generation", {"multimodal"},
       true, true, "{}", {{"api_key", "*"}, {"region", "cn-beijing"}}},
      {"mdl_demo_qwen_vl_local", "千问 VL 本地部署", "qwen", "qwen2.5-vl-7b-instruct", "generation", {"multimodal"},
       true, false, R"({"temperature":0.3,"max_output_tokens":2048,"thinking":false,"timeout_seconds":90,"max_length":16000})",
       {{"base_url", "http://10.20.8.21:8000/v1"}}},
      {"mdl_demo_wanx_image", "通义万相 生图", "qwen", "wanx2.1-t2i-turbo", "generation", {"image"}, true, false, "{}",
       {{"api_key", "*"}}},
      {"mdl_demo_minimax_video", "海螺 生视频", "minimax", "video-01", "generation", {"video"}, true, false, "{}",
       {{"group_id", "1839204756102"}, {"api_key", "*"}}},
      {"mdl_demo_cf_bge", "BGE-M3 向量", "cloudflare", "@cf/baai/bge-m3", "embedding", {"embedding"}, true, true,
       R"({"dimensions":1024,"encoding_format":"float","sparse_embedding":"disabled"})",
       {{"account_id", "8f86884399dbc4e7"}, {"api_token", "*"}, {"api_key", "*"}}},
      {"mdl_demo_qwen_embed_local", "千问向量 本地部署", "qwen", "text-embedding-v3", "embedding", {"embedding"}, true,
       false, "{}", {{"base_url", "http://10.20.8.22:8001/v1"}}},
  };

  // The first model is dated 20 days ago and each following one an hour later.
  std::int64_t at = app.now_ms() - 20 * kDayMs;
  Transaction tx(*conn);
  for (const auto& d : models) {
    ModelRecord m;
    m.id = d.id;
    m.name = d.name;
    m.provider = d.provider;
    m.model_id = d.model_id;
    m.model_role = d.role;
    m.capabilities = d.capabilities;
    m.enabled = d.enabled;
    m.is_default = d.is_default;
    m.config = json::parse(d.config);
    insert_model(*conn, m, at);
    at += kHourMs;
    std::vector<ModelFieldInput> fields;
    for (const auto& [key, value] : d.fields) {
      // Only the literal "*" is replaced; other values are stored as written, and the secret flag
      // depends on the key, not the value.
      fields.push_back({key, value == "*" ? demo_secret(key) : value, is_secret_field_key(key)});
    }
    replace_model_fields(*conn, box, m.id, fields);
  }
  // The marker value is read from the clock again, not taken from the model timestamps.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('models_seeded', ?)", std::to_string(app.now_ms()));
  tx.commit();
}

}  // namespace orvane
