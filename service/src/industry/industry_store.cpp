/*
 * Reads industry packs together with the version row each one currently points at, checks incoming
 * preset bodies, works out whether a pack's required adapters exist in the platform registry, and
 * picks which version a given user is served during a rollout. Stored data goes one way
 * (kPackSelect, then pack_from_row, then preset_from_row) and is read leniently, so a malformed
 * row still loads with empty lists. Input goes the other way (parse_industry_preset, then
 * insert_pack_version, which stores preset_json and adapters_to_json) and is checked strictly,
 * failing with ApiError 400 at the first fault. Readiness is worked out again against the registry
 * on each industry_pack_json call.
 */
#include "industry/industry_store.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/crypto.h"
#include "core/http.h"
#include "core/validation.h"

namespace orvane {

namespace {

using json = nlohmann::json;

// Text limits are counted in code points through code_points, not bytes, so a Chinese character
// counts once.
constexpr std::size_t kMaxNameChars = 40;
constexpr std::size_t kMaxDescriptionChars = 300;
constexpr std::size_t kMaxFocusChars = 200;
constexpr std::size_t kMaxListItems = 30;
constexpr std::size_t kMaxItemChars = 60;
constexpr std::size_t kMaxAdapters = 30;
constexpr std::size_t kMaxAdapterKeyChars = 64;

// Lenient reader for stored lists: a non-array gives an empty list and non-string entries are
// dropped without error.
std::vector<std::string> string_list(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& v : value) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Keeps only objects whose category and key are both strings. Unlike parse_adapters it neither
// checks the category value nor removes repeats, because it reads what was already accepted once.
std::vector<AdapterRef> adapters_from_json(const json& value) {
  std::vector<AdapterRef> out;
  if (!value.is_array()) return out;
  for (const auto& a : value) {
    if (a.is_object() && a.value("category", json()).is_string() && a.value("key", json()).is_string()) {
      out.push_back({a["category"].get<std::string>(), a["key"].get<std::string>()});
    }
  }
  return out;
}

json adapters_to_json(const std::vector<AdapterRef>& adapters) {
  json out = json::array();
  for (const auto& a : adapters) out.push_back({{"category", a.category}, {"key", a.key}});
  return out;
}

// Reads four columns in a row from first_col: name, description, preset JSON, adapter JSON.
// kPackSelect puts them at 5, load_pack_version at 0. Parsing with exceptions off yields a
// discarded value on bad text, which is not an object, so the lists stay empty and the window
// keeps its default.
IndustryPreset preset_from_row(const Statement& st, int first_col) {
  IndustryPreset p;
  p.name = st.text(first_col);
  p.description = st.text(first_col + 1);
  json body = json::parse(st.text(first_col + 2), nullptr, false);
  if (body.is_object()) {
    p.content_forms = string_list(body.value("content_forms", json::array()));
    p.catch_channels = string_list(body.value("catch_channels", json::array()));
    p.compliance_focus = string_list(body.value("compliance_focus", json::array()));
    p.core_metrics = string_list(body.value("core_metrics", json::array()));
    p.attribution_focus = body.value("attribution_focus", std::string());
    // A stored body without the key gets 30 days, the same as the struct default.
    p.attribution_window_days = body.value("attribution_window_days", 30);
  }
  // Unparseable adapter text becomes a non-array, so the pack ends up with no required adapters.
  p.required_adapters = adapters_from_json(json::parse(st.text(first_col + 3), nullptr, false));
  return p;
}

// The join keeps only packs whose current version has a row in industry_pack_versions. The
// trailing space lets callers append WHERE or ORDER BY. Column order must match the indices in
// pack_from_row.
constexpr const char* kPackSelect =
    "SELECT p.code, p.status, p.version, p.previous_version, p.rollout_percent, "
    "v.name, v.description, v.preset_json, v.required_adapters_json "
    "FROM industry_packs p JOIN industry_pack_versions v ON v.pack_code = p.code AND v.version = p.version ";

IndustryPack pack_from_row(const Statement& st) {
  IndustryPack pack;
  pack.code = st.text(0);
  pack.status = st.text(1);
  pack.version = static_cast<int>(st.int64(2));
  // A NULL previous_version stays empty, and served_version then serves the current version to
  // everyone.
  if (auto prev = st.opt_int64(3)) pack.previous_version = static_cast<int>(*prev);
  pack.rollout_percent = static_cast<int>(st.int64(4));
  pack.preset = preset_from_row(st, 5);
  return pack;
}

// Absent, non-string and blank-after-trim all raise the same `missing` message. The length limit
// applies to the trimmed value, and the trimmed value is returned.
std::string required_text(const json& body, const char* field, const std::string& missing, std::size_t max_chars,
                          const std::string& too_long) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) throw ApiError(400, missing);
  std::string value = trim(it->get<std::string>());
  if (value.empty()) throw ApiError(400, missing);
  if (code_points(value) > max_chars) throw ApiError(400, too_long);
  return value;
}

// An absent or null field means an empty list, but one non-string element rejects the whole list.
// Repeats are found after trimming, so " a" and "a" merge. The 30-item cap is counted after blanks
// and repeats are dropped: 35 entries holding 6 repeats pass as 29.
std::vector<std::string> cleaned_list(const json& body, const char* field, const std::string& label) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_array()) throw ApiError(400, label + "须为文本列表");
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) throw ApiError(400, label + "须为文本列表");
    std::string item = trim(v.get<std::string>());
    if (item.empty() || std::find(out.begin(), out.end(), item) != out.end()) continue;
    if (code_points(item) > kMaxItemChars) throw ApiError(400, label + "每项不能超过 60 个字符");
    out.push_back(std::move(item));
  }
  if (out.size() > kMaxListItems) throw ApiError(400, label + "不能超过 30 项");
  return out;
}

// Required. Any JSON number with an integral value is accepted, so 30.0 gives 30 while 30.5, 0 and
// 366 fail. isfinite turns away infinities before floor is compared.
int window_days(const json& body) {
  const std::string message = "统计窗口需为 1–365 的整数天";
  auto it = body.find("attribution_window_days");
  if (it == body.end() || !it->is_number()) throw ApiError(400, message);
  double d = it->get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > 365) throw ApiError(400, message);
  return static_cast<int>(d);
}

// The cap of 30 counts the raw array, before repeats are removed. Blankness is tested on the
// trimmed key but length on the untrimmed one. Repeats are matched on the category and key pair,
// and the first one is kept.
std::vector<AdapterRef> parse_adapters(const json& value) {
  if (!value.is_array()) throw ApiError(400, "必要适配器须为列表");
  if (value.size() > kMaxAdapters) throw ApiError(400, "必要适配器不能超过 30 个");
  std::vector<AdapterRef> out;
  for (const auto& a : value) {
    if (!a.is_object()) throw ApiError(400, "必要适配器格式不正确");
    auto cat = a.find("category");
    auto key = a.find("key");
    if (cat == a.end() || !cat->is_string() || (*cat != "content_platform" && *cat != "catch_channel")) {
      throw ApiError(400, "必要适配器的类别只能是内容平台或承接通道");
    }
    if (key == a.end() || !key->is_string() || trim(key->get<std::string>()).empty() ||
        code_points(key->get<std::string>()) > kMaxAdapterKeyChars) {
      throw ApiError(400, "必要适配器缺少标识");
    }
    AdapterRef ref{cat->get<std::string>(), trim(key->get<std::string>())};
    bool seen = std::any_of(out.begin(), out.end(),
                            [&](const AdapterRef& r) { return r.category == ref.category && r.key == ref.key; });
    if (!seen) out.push_back(std::move(ref));
  }
  return out;
}

// Every value other than "send" gets the receipt label. adapter_states only ever reports "send" or
// "receipt".
std::string capability_label(const std::string& capability) {
  return capability == "send" ? "发送" : "回执";
}

}  // namespace

// Every category other than "catch_channel", including unknown ones, is labelled as a content
// platform.
std::string category_label(const std::string& category) {
  return category == "catch_channel" ? "承接通道" : "内容平台";
}

// Name, description and required adapters have their own columns and are left out here. The keys
// match what preset_from_row reads back.
json preset_json(const IndustryPreset& p) {
  return json{{"content_forms", p.content_forms},
              {"catch_channels", p.catch_channels},
              {"attribution_focus", p.attribution_focus},
              {"compliance_focus", p.compliance_focus},
              {"core_metrics", p.core_metrics},
              {"attribution_window_days", p.attribution_window_days}};
}

std::optional<IndustryPack> load_industry_pack(Connection& conn, const std::string& code) {
  auto st = conn.query(std::string(kPackSelect) + "WHERE p.code = ?", code);
  if (!st.step()) return std::nullopt;
  return pack_from_row(st);
}

// Ordered by sort_order, with code breaking ties, so the list is stable between calls.
std::vector<IndustryPack> load_industry_packs(Connection& conn) {
  auto st = conn.query(std::string(kPackSelect) + "ORDER BY p.sort_order, p.code");
  std::vector<IndustryPack> out;
  while (st.step()) out.push_back(pack_from_row(st));
  return out;
}

// Reads any stored version, not only the current one, so it can serve previous_version during a
// rollout.
std::optional<IndustryPreset> load_pack_version(Connection& conn, const std::string& code, int version) {
  auto st = conn.query(
      "SELECT name, description, preset_json, required_adapters_json FROM industry_pack_versions "
      "WHERE pack_code = ? AND version = ?",
      code, version);
  if (!st.step()) return std::nullopt;
  return preset_from_row(st, 0);
}

// The caller chooses the version number. Nothing here checks that the pack exists or that the
// number is new.
void insert_pack_version(Connection& conn, const std::string& code, int version, const IndustryPreset& preset,
                         std::int64_t now_ms) {
  conn.run(
      "INSERT INTO industry_pack_versions(pack_code, version, name, description, preset_json, "
      "required_adapters_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      code, version, preset.name, preset.description, preset_json(preset).dump(),
      adapters_to_json(preset.required_adapters).dump(), now_ms);
}

// Registered means a platform_options row with the same code and category. Only catch channels
// also need both the send and receipt capabilities, and these are checked even when the channel is
// unregistered. Each adapter costs one query, and each catch channel two more.
std::vector<AdapterState> adapter_states(Connection& conn, const std::vector<AdapterRef>& adapters) {
  std::vector<AdapterState> out;
  for (const auto& ref : adapters) {
    AdapterState s;
    s.ref = ref;
    s.registered = conn.scalar("SELECT COUNT(*) FROM platform_options WHERE code = ? AND category = ?", ref.key,
                               ref.category) > 0;
    if (ref.category == "catch_channel") {
      for (const char* cap : {"send", "receipt"}) {
        if (conn.scalar("SELECT COUNT(*) FROM catch_channel_capabilities WHERE channel_key = ? AND capability = ?",
                        ref.key, std::string(cap)) == 0) {
          s.missing_capabilities.push_back(cap);
        }
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Unusable adapters only. An unregistered one gets just "category·key". A registered one adds the
// missing capabilities joined by "/", for example send and receipt both missing gives two labels
// around a slash.
std::vector<std::string> missing_adapter_labels(const std::vector<AdapterState>& states) {
  std::vector<std::string> out;
  for (const auto& s : states) {
    if (s.usable()) continue;
    std::string label = category_label(s.ref.category) + "·" + s.ref.key;
    if (s.registered) {
      std::string caps;
      for (const auto& c : s.missing_capabilities) caps += (caps.empty() ? "" : "/") + capability_label(c);
      label += "（缺少" + caps + "能力）";
    }
    out.push_back(std::move(label));
  }
  return out;
}

// is_ready is true when no required adapter is unusable, so a pack with no required adapters is
// always ready. The preset fields come first, and the pack fields are added over them.
json industry_pack_json(Connection& conn, const IndustryPack& pack) {
  const auto states = adapter_states(conn, pack.preset.required_adapters);
  json adapters = json::array();
  for (const auto& s : states) {
    adapters.push_back({{"category", s.ref.category},
                        {"key", s.ref.key},
                        {"registered", s.registered},
                        {"missing_capabilities", s.missing_capabilities}});
  }
  const auto missing = missing_adapter_labels(states);
  json out = preset_json(pack.preset);
  out["code"] = pack.code;
  out["name"] = pack.preset.name;
  out["description"] = pack.preset.description;
  out["status"] = pack.status;
  out["version"] = pack.version;
  out["previous_version"] = pack.previous_version ? json(*pack.previous_version) : json(nullptr);
  out["rollout_percent"] = pack.rollout_percent;
  out["is_ready"] = missing.empty();
  out["missing_adapters"] = missing;
  out["required_adapters"] = std::move(adapters);
  return out;
}

// Fields are checked in a fixed order (name, description, the lists, focus, window, adapters), so
// the first failing field decides the message.
IndustryPreset parse_industry_preset(const json& body, const std::vector<AdapterRef>& current_adapters) {
  IndustryPreset p;
  p.name = required_text(body, "name", "名称不能为空", kMaxNameChars, "名称不能超过 40 个字符");
  p.description = required_text(body, "description", "描述不能为空", kMaxDescriptionChars, "描述不能超过 300 个字符");
  p.content_forms = cleaned_list(body, "content_forms", "内容形态");
  p.catch_channels = cleaned_list(body, "catch_channels", "承接方式");
  p.attribution_focus =
      required_text(body, "attribution_focus", "归因重点不能为空", kMaxFocusChars, "归因重点不能超过 200 个字符");
  p.compliance_focus = cleaned_list(body, "compliance_focus", "合规重点");
  p.core_metrics = cleaned_list(body, "core_metrics", "核心指标");
  p.attribution_window_days = window_days(body);
  auto it = body.find("required_adapters");
  // An absent or null field keeps current_adapters, while an explicit empty array clears them.
  p.required_adapters = (it == body.end() || it->is_null()) ? current_adapters : parse_adapters(*it);
  return p;
}

// The newline keeps pairs apart that would otherwise hash the same, such as code "ab" with user
// "c" and code "a" with user "bc". Eight hex digits fit in an unsigned long, and mod 100 gives
// 0..99.
int rollout_bucket(const std::string& user_id, const std::string& pack_code) {
  // The first 32 bits of a digest: uniform enough that shares land close to the
  // requested percentage, and fixed for the pair across restarts and machines.
  const std::string digest = sha256_hex(pack_code + "\n" + user_id);
  const unsigned long value = std::stoul(digest.substr(0, 8), nullptr, 16);
  return static_cast<int>(value % 100);
}

// Example: with rollout_percent 20, bucket 13 gets version and bucket 57 gets previous_version. 0
// keeps everyone on the old version and 100 moves everyone, since no bucket exceeds 99.
int served_version(const IndustryPack& pack, const std::string& user_id) {
  if (!pack.previous_version) return pack.version;
  return rollout_bucket(user_id, pack.code) < pack.rollout_percent ? pack.version : *pack.previous_version;
}

}  // namespace orvane
