/*
 * Exercises the model registry HTTP endpoints against an in-process TestService. It covers secret
 * extra fields, per-role defaults, call configuration, registration checks, connectivity tests and
 * permissions. Each test builds a fresh service and signs in a seeded user for a token. It then
 * drives requests through post, get, del or the local patch helper and inspects each Resp's parsed
 * data(). The secret tests also go below the API: they query model_fields on an acquired
 * connection and scan the database files and logs for the raw secret text. Seeded models are
 * referenced by their mdl_demo ids and must exist in every fresh service.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/crypto.h"
#include "core/db.h"
#include "core/secret_box.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Base path for every model route; per-model routes append "/" plus the id and, for actions, a
// segment such as /default or /test.
const std::string kModels = "/api/v1/models";

// TestService offers post, get and del shortcuts but no PATCH one, so this dumps the body itself
// and sends it through the generic request with a JSON content type.
Resp patch(TestService& svc, const std::string& token, const std::string& path, const json& body) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// Linear search by id that returns a null json when nothing matches, so callers can check
// is_null(), for example after a delete, instead of failing on a missing element.
json find_model(const json& list, const std::string& id) {
  for (const auto& m : list) {
    if (m["id"] == id) return m;
  }
  return nullptr;
}

// Same pattern over a model's extra_fields array, matching the key exactly; a row removed by an
// edit yields null.
json field_of(const json& model, const std::string& key) {
  for (const auto& f : model["extra_fields"]) {
    if (f["key"] == key) return f;
  }
  return nullptr;
}

// A complete valid registration; tests copy it and overwrite one member to get a body with a
// single fault. The api_key row carries the secret and App_Secret carries secret + "-app", so
// passing "" gives blank secret values, which an edit treats as keep the stored one.
json registration(const std::string& secret) {
  return {{"name", "测试模型"},
          {"provider", "deepseek"},
          {"model_id", "deepseek-chat"},
          {"model_role", "main"},
          {"capabilities", json::array()},
          {"enabled", true},
          {"is_default", false},
          {"extra_fields",
           json::array({{{"key", "base_url"}, {"value", "https://api.example.cn/v1"}, {"secret", false}},
                        {{"key", "api_key"}, {"value", secret}, {"secret", true}},
                        // The page's flag says no, the key says secret: the key wins.
                        {{"key", "App_Secret"}, {"value", secret + "-app"}, {"secret", false}}})}};
}

// Reads the whole file as raw bytes so binary SQLite pages can be searched as text; a file that
// cannot be opened yields an empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Checks the masking of secret fields in responses, their sealing in the database, their absence
// from logs, and how PATCH keeps or drops them.
TEST(ModelsSecrets, NeverReturnedNorLoggedAndStoredSealed) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // The random hex suffix makes the value unique to this run, so any find() hit below can only
  // come from this test's secret.
  const std::string secret = "sk-live-" + random_hex(12);

  Resp created = svc.post(kModels, registration(secret), admin);
  ASSERT_EQ(created.status, 200) << created.text;
  const std::string id = created.data()["id"];
  // has_api_key reports that the api_key field holds a value, because the value itself comes back
  // null.
  EXPECT_EQ(created.data()["has_api_key"], true);
  json api_key = field_of(created.data(), "api_key");
  EXPECT_TRUE(api_key["value"].is_null());
  EXPECT_EQ(api_key["has_value"], true);
  EXPECT_EQ(api_key["secret"], true);
  json app_secret = field_of(created.data(), "App_Secret");
  EXPECT_EQ(app_secret["secret"], true);
  EXPECT_TRUE(app_secret["value"].is_null());
  // Non-secret rows such as base_url are returned in clear, unlike the two secret rows checked
  // above.
  EXPECT_EQ(field_of(created.data(), "base_url")["value"], "https://api.example.cn/v1");

  Resp list = svc.get(kModels, admin);
  ASSERT_EQ(list.status, 200);
  // The connectivity test runs before the scans below, so anything it writes to its response, the
  // database or the logs is covered by them.
  Resp tested = svc.post(kModels + "/" + id + "/test", json::object(), admin);
  EXPECT_EQ(tested.status, 200) << tested.text;
  // Each raw body is searched as text, which catches the secret anywhere in the JSON and not only
  // in the masked field values.
  for (const Resp* r : {&created, &list, &tested}) EXPECT_EQ(r->text.find(secret), std::string::npos);

  // Sealed at rest: neither the database nor its write-ahead log holds the value.
  {
    // The block scopes the connection so it is released before the file scans.
    auto conn = svc.app().db().acquire();
    // For a secret row, plain_value must be NULL and sealed_value set, and even the sealed text
    // must not contain the secret.
    auto st = conn->query("SELECT plain_value, sealed_value FROM model_fields WHERE model_id = ? AND field_key = 'api_key'", id);
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.is_null(0));
    ASSERT_FALSE(st.is_null(1));
    EXPECT_EQ(st.text(1).find(secret), std::string::npos);
  }
  // Both files are scanned because SQLite in WAL mode can hold recent writes only in the -wal file
  // until a checkpoint.
  for (const char* file : {"/orvane.sqlite3", "/orvane.sqlite3-wal"}) {
    EXPECT_EQ(file_text(svc.data_dir() + file).find(secret), std::string::npos) << file;
  }
  // Both the lines captured in memory and the log file on disk are checked.
  for (const auto& line : svc.log_lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  EXPECT_EQ(file_text(svc.data_dir() + "/service.log").find(secret), std::string::npos);

  // An edit that leaves the secret empty keeps it; a new value replaces it.
  json edit = registration("");
  // The PATCH body omits is_default and carries every other registration member, with blank values
  // in both secret rows.
  edit.erase("is_default");
  edit["name"] = "改名后的模型";
  // The blank api_key and App_Secret values must be read as keep, so has_value stays true for both
  // and has_api_key stays true.
  Resp kept = patch(svc, admin, kModels + "/" + id, edit);
  ASSERT_EQ(kept.status, 200) << kept.text;
  EXPECT_EQ(kept.data()["name"], "改名后的模型");
  EXPECT_EQ(field_of(kept.data(), "api_key")["has_value"], true);
  EXPECT_EQ(field_of(kept.data(), "App_Secret")["has_value"], true);
  EXPECT_EQ(kept.data()["has_api_key"], true);

  // Dropping the row drops the secret.
  edit["extra_fields"] = json::array({{{"key", "base_url"}, {"value", "https://api.example.cn/v1"}, {"secret", false}}});
  // The field list now holds only base_url. Rows missing from an edit are removed, secret rows
  // included, so has_api_key turns false and api_key is no longer returned.
  Resp dropped = patch(svc, admin, kModels + "/" + id, edit);
  ASSERT_EQ(dropped.status, 200) << dropped.text;
  EXPECT_EQ(dropped.data()["has_api_key"], false);
  EXPECT_TRUE(field_of(dropped.data(), "api_key").is_null());
}

// seal takes a plaintext and a context string; open returns the plaintext only for the same key
// and context and untouched bytes, otherwise nullopt. The context joins "model-field", a model id
// and a field key with newlines, the form used with a real id at the end of the restart test.
TEST(ModelsSecrets, SealedValueOpensOnlyWithItsKeyAndContext) {
  SecretBox box;
  box.use_key(random_bytes(32));
  const std::string sealed = box.seal("sk-abc", "model-field\nm1\napi_key");
  EXPECT_EQ(box.open(sealed, "model-field\nm1\napi_key"), "sk-abc");
  // Only the model id part differs, so a sealed value copied into another model's row does not
  // open.
  EXPECT_EQ(box.open(sealed, "model-field\nm2\napi_key"), std::nullopt);
  EXPECT_NE(box.seal("sk-abc", "c"), box.seal("sk-abc", "c"));  // a fresh nonce each time
  // Sealed text is base64; one bit of the decoded bytes is flipped and the result re-encoded, so
  // open sees altered ciphertext and must refuse it.
  std::string tampered = *base64_decode(sealed);
  tampered[14] ^= 1;
  EXPECT_EQ(box.open(base64_encode(tampered), "model-field\nm1\napi_key"), std::nullopt);
  // A second box with its own random key cannot open the value.
  SecretBox other;
  other.use_key(random_bytes(32));
  EXPECT_EQ(other.open(sealed, "model-field\nm1\napi_key"), std::nullopt);
}

// Runs two services one after the other over the same data directory and checks that the second
// reuses the first one's key.
TEST(ModelsSecrets, KeyFileIsMadeOnceAndKeptAcrossRestarts) {
  const std::string dir = make_temp_dir();
  std::string model_id;
  {
    TestService svc({}, dir);
    const std::string admin = svc.sign_in(kAdmin);
    Resp created = svc.post(kModels, registration("sk-restart-secret"), admin);
    ASSERT_EQ(created.status, 200) << created.text;
    model_id = created.data()["id"];
  }
  const std::string key_text = file_text(dir + "/secrets.key");
  // The test pins the key file at 65 bytes.
  EXPECT_EQ(key_text.size(), 65u);
  TestService again({}, dir);
  // The restart must leave the file byte for byte as it was; a new key would leave rows sealed in
  // the first run unopenable.
  EXPECT_EQ(file_text(dir + "/secrets.key"), key_text);
  // A standalone SecretBox loaded from the same directory opens the stored value, so the key file
  // plus the context is enough.
  SecretBox box;
  box.load(dir);
  auto conn = again.app().db().acquire();
  auto st = conn->query("SELECT sealed_value FROM model_fields WHERE model_id = ? AND field_key = 'api_key'", model_id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(box.open(st.text(0), "model-field\n" + model_id + "\napi_key"), "sk-restart-secret");
}

// The tally adds 1 per model whose is_default is true, grouped by role. Two defaults in a role
// would show 2, and a role whose models all lack one would show 0, so the expected map means
// exactly one per role.
TEST(ModelsDefaults, OnePerRoleAndOnlyEnabledModels) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json list = svc.get(kModels, admin).data();
  std::map<std::string, int> defaults;
  for (const auto& m : list) defaults[m["model_role"]] += m["is_default"].get<bool>() ? 1 : 0;
  EXPECT_EQ(defaults, (std::map<std::string, int>{{"embedding", 1}, {"generation", 1}, {"main", 1}}));

  Resp made = svc.post(kModels + "/mdl_demo_qwen_max/default", json::object(), admin);
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(made.body["message"], "已将「通义千问 Max」设为主脑默认模型");
  list = svc.get(kModels, admin).data();
  EXPECT_EQ(find_model(list, "mdl_demo_qwen_max")["is_default"], true);
  EXPECT_EQ(find_model(list, "mdl_demo_deepseek_chat")["is_default"], false);
  EXPECT_EQ(find_model(list, "mdl_demo_ark_doubao")["is_default"], true);  // another role keeps its own

  // deepseek_reasoner is seeded disabled, so promoting it is a 409 conflict.
  Resp disabled = svc.post(kModels + "/mdl_demo_deepseek_reasoner/default", json::object(), admin);
  EXPECT_EQ(disabled.status, 409);
  EXPECT_EQ(disabled.body["message"], "停用的模型不能设为默认");

  // Switching the default off leaves its role without a default rather than a disabled one.
  Resp off = patch(svc, admin, kModels + "/mdl_demo_qwen_max", {{"enabled", false}});
  ASSERT_EQ(off.status, 200) << off.text;
  EXPECT_EQ(off.data()["is_default"], false);
}

// A PATCH whose only member is config is saved and validated on its own; bad values, mixed bodies
// and models without configurable parameters are refused.
TEST(ModelsConfig, SavedAloneAndCheckedAgain) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string path = kModels + "/mdl_demo_qwen_max";
  // max_output_tokens is given as null; it is accepted and echoed back, and the whole config must
  // come back equal.
  json good = {{"temperature", 1.3}, {"max_output_tokens", nullptr}, {"thinking", true}, {"reasoning_effort", "xhigh"}};
  Resp saved = patch(svc, admin, path, {{"config", good}});
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["config"], good);
  // The name is untouched, so a config-only PATCH leaves the other members alone.
  EXPECT_EQ(saved.data()["name"], "通义千问 Max");

  struct Case {
    const char* what;
    std::string path;
    json body;
    int status;
    std::string message;
  };
  // Each case breaks one rule. 400 is a bad value or shape, 409 a model whose parameters cannot be
  // set here, 404 an unknown id. Both 1.5 and 0 fail the positive-whole-number rule for
  // max_output_tokens, and an empty config next to name fails because config must be saved alone.
  const std::vector<Case> cases = {
      {"temperature above 2", path, {{"config", {{"temperature", 2.5}}}}, 400, "采样温度需在 0 ~ 2 之间"},
      {"max output not whole", path, {{"config", {{"max_output_tokens", 1.5}}}}, 400, "最大输出 Token 需为正整数"},
      {"max output zero", path, {{"config", {{"max_output_tokens", 0}}}}, 400, "最大输出 Token 需为正整数"},
      {"timeout zero", path, {{"config", {{"timeout_seconds", 0}}}}, 400, "调用超时需为大于 0 的秒数"},
      {"dimensions", kModels + "/mdl_demo_cf_bge", {{"config", {{"dimensions", 512}}}}, 400, "输出维度仅支持 1024 / 2048"},
      {"unknown effort", path, {{"config", {{"reasoning_effort", "huge"}}}}, 400,
       "思考工作量只能是 none、minimal、low、medium、high、xhigh 或 max"},
      {"unknown key", path, {{"config", {{"top_p", 0.9}}}}, 400, "未知的调用参数：top_p"},
      {"config with other fields", path, {{"config", json::object()}, {"name", "x"}}, 400, "调用参数需单独保存"},
      {"ark generation model", kModels + "/mdl_demo_ark_doubao", {{"config", {{"temperature", 1}}}}, 409,
       "火山方舟生成底座模型的调用参数在会话内 Agent 编排时选择，不在此处配置"},
      {"image model with a key", kModels + "/mdl_demo_wanx_image", {{"config", {{"timeout_seconds", 30}}}}, 409,
       "该模型没有可配置的调用参数"},
      {"unknown model", kModels + "/mdl_nope", {{"config", json::object()}}, 404, "模型不存在"},
  };
  // Messages are compared exactly, so each case also pins which check fires.
  for (const auto& c : cases) {
    Resp r = patch(svc, admin, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.what;
  }
  // The seeded list still holds 11 models and the good config survived every refused PATCH.
  EXPECT_EQ(svc.get(kModels, admin).data().size(), 11u);
  EXPECT_EQ(find_model(svc.get(kModels, admin).data(), "mdl_demo_qwen_max")["config"], good);
}

// Each bad registration gets 400 with its own message and leaves the model count unchanged.
TEST(ModelsRegistration, RefusesBadInputAndSavesNothing) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::size_t before = svc.get(kModels, admin).data().size();
  // Copies a valid body and replaces one member, so each case has exactly one fault.
  auto with = [](const char* field, json value) {
    json body = registration("sk-x");
    body[field] = std::move(value);
    return body;
  };
  json dup = registration("sk-x");
  // The second key has surrounding spaces; keys are trimmed before the duplicate check, so "
  // base_url " collides with "base_url".
  dup["extra_fields"] = json::array({{{"key", "base_url"}, {"value", "a"}}, {{"key", " base_url "}, {"value", "b"}}});
  struct Case {
    const char* what;
    json body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"blank name", with("name", "   "), "请填写展示名称"},
      {"unknown provider", with("provider", "openai"), "未知的模型提供方"},
      {"blank model id", with("model_id", ""), "请填写模型 ID"},
      {"model id with space", with("model_id", "deepseek chat"), "模型 ID 不能含空白字符"},
      {"unknown role", with("model_role", "vision"), "模型角色只能是主脑、生成底座或向量化"},
      {"unknown capability", with("capabilities", json::array({"audio"})), "能力只能是多模态、生图、生视频或向量"},
      {"duplicate field", dup, "配置字段重复：base_url"},
      {"field not a list", with("extra_fields", "api_key=1"), "配置字段须为列表"},
      {"enabled not boolean", with("enabled", "yes"), "启用状态须为 true 或 false"},
  };
  for (const auto& c : cases) {
    Resp r = svc.post(kModels, c.body, admin);
    EXPECT_EQ(r.status, 400) << c.what << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.what;
  }
  // The count equals the starting one, so no refused registration left a row behind.
  EXPECT_EQ(svc.get(kModels, admin).data().size(), before);
}

// Refusals of the connectivity test, plus a successful test against a registered model with a
// plain-http base_url.
TEST(ModelsTest, RefusesWhatCannotBeCalled) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // Registers a model with the given provider and extra fields and no secret, and returns its id.
  // It uses EXPECT because a gtest ASSERT cannot sit in a lambda that returns a value.
  auto make = [&](json fields, const char* provider = "qwen") {
    json body = registration("");
    body["provider"] = provider;
    body["extra_fields"] = std::move(fields);
    Resp r = svc.post(kModels, body, admin);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data()["id"].get<std::string>();
  };
  // All three registrations save, but they differ at call time: an ftp base_url, no fields at all,
  // and a plain-http address with a port.
  const std::string bad_url = make(json::array({{{"key", "base_url"}, {"value", "ftp://10.0.0.1/v1"}}}));
  const std::string no_key = make(json::array());
  const std::string local = make(json::array({{{"key", "base_url"}, {"value", "http://10.0.0.1:8000/v1"}}}));
  struct Case {
    const char* what;
    std::string id;
    int status;
    std::string message;
  };
  // 409 for disabled models and for image, video or embedding kinds; 400 for field problems found
  // only when the call is set up; 404 for an unknown id.
  const std::vector<Case> cases = {
      {"disabled", "mdl_demo_deepseek_reasoner", 409, "停用的模型不能测试"},
      {"image", "mdl_demo_wanx_image", 409, "生图 / 生视频 / 向量化模型不支持连通性测试"},
      {"video", "mdl_demo_minimax_video", 409, "生图 / 生视频 / 向量化模型不支持连通性测试"},
      {"embedding", "mdl_demo_cf_bge", 409, "生图 / 生视频 / 向量化模型不支持连通性测试"},
      {"not http", bad_url, 400, "接口地址 base_url 需为 http:// 或 https:// 开头的地址"},
      {"no key, no address", no_key, 400, "未配置 api_key，无法调用阿里千问默认接口；本地部署模型请填写 base_url"},
      {"unknown", "mdl_nope", 404, "模型不存在"},
  };
  for (const auto& c : cases) {
    Resp r = svc.post(kModels + "/" + c.id + "/test", json::object(), admin);
    EXPECT_EQ(r.status, c.status) << c.what << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.what;
  }
  // The reply names deepseek-chat, the model_id that make keeps from registration, and latency
  // must be positive.
  Resp ok = svc.post(kModels + "/" + local + "/test", json::object(), admin);
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_GT(ok.data()["latency_ms"].get<int>(), 0);
  EXPECT_EQ(ok.data()["reply_preview"], "你好，我是 deepseek-chat，连接正常。");
  // The same model answers alike: nothing depends on chance.
  EXPECT_EQ(svc.post(kModels + "/" + local + "/test", json::object(), admin).data(), ok.data());
}

// Without model permissions every model route is 403 in the standard envelope. model:read opens
// only the reads. An admin can delete, and a second delete is 404.
TEST(ModelsPermissions, ReadAndWriteAreChecked) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  struct Case {
    const char* method;
    std::string path;
  };
  // Read routes are included as well, so the finance user starts with no access to any model
  // route.
  const std::vector<Case> cases = {{"GET", kModels},
                                   {"GET", kModels + "/providers"},
                                   {"POST", kModels},
                                   {"PATCH", kModels + "/mdl_demo_qwen_max"},
                                   {"DELETE", kModels + "/mdl_demo_qwen_max"},
                                   {"POST", kModels + "/mdl_demo_qwen_max/default"},
                                   {"POST", kModels + "/mdl_demo_qwen_max/test"}};
  for (const auto& c : cases) {
    Resp r = svc.request(c.method, c.path, "{}", "application/json", finance);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path;
    EXPECT_TRUE(r.is_envelope());
  }
  // A reader without model:write sees the list and changes nothing.
  {
    // Grants model:read directly: a new role, its one permission, and a user_roles link found by
    // the finance user's phone. The code is prefixed with the new id so it stays unique.
    auto conn = svc.app().db().acquire();
    const std::string role_id = new_id();
    conn->run("INSERT INTO roles(id, code, name, created_at) VALUES (?, ?, '模型查看', 0)", role_id, "test_" + role_id);
    conn->run("INSERT INTO role_permissions(role_id, permission_code) VALUES (?, 'model:read')", role_id);
    conn->run("INSERT INTO user_roles(user_id, role_id) SELECT id, ? FROM users WHERE phone = ?", role_id, kFinance);
  }
  // The token issued before the grant now passes reads, so the grant takes effect without signing
  // in again.
  EXPECT_EQ(svc.get(kModels, finance).status, 200);
  // The providers route returns five entries.
  EXPECT_EQ(svc.get(kModels + "/providers", finance).data().size(), 5u);
  // model:read alone still refuses delete and test.
  EXPECT_EQ(svc.del(kModels + "/mdl_demo_qwen_max", finance).status, 403);
  EXPECT_EQ(svc.post(kModels + "/mdl_demo_qwen_max/test", json::object(), finance).status, 403);

  const std::string admin = svc.sign_in(kAdmin);
  // Delete removes the model from the list; repeating it is 404.
  Resp gone = svc.del(kModels + "/mdl_demo_qwen_max", admin);
  EXPECT_EQ(gone.status, 200) << gone.text;
  EXPECT_TRUE(find_model(svc.get(kModels, admin).data(), "mdl_demo_qwen_max").is_null());
  EXPECT_EQ(svc.del(kModels + "/mdl_demo_qwen_max", admin).status, 404);
}

}  // namespace
}  // namespace orvane::testing
