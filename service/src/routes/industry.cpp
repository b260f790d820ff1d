// /industry/packs and /events/dictionary: the industry presets an administrator switches,
// edits, rolls out and rolls back, and the dictionary of tracked content events.
#include <string>

#include "core/app.h"
#include "core/audit.h"
#include "core/db.h"
#include "core/validation.h"
#include "industry/industry_store.h"
#include "routes/families.h"
#include "seed/industry_demo.h"

namespace orvane {

namespace {

// Permission names. kWrite is also used as the action of every audit entry that this file records.
constexpr const char* kRead = "industry:read";
constexpr const char* kWrite = "industry:write";
constexpr const char* kEventRead = "event:read";

// Returns a copy of the pack or throws 404. Handlers reload it after an UPDATE because the copy
// does not change.
IndustryPack require_pack(Connection& conn, const std::string& code) {
  auto pack = load_industry_pack(conn, code);
  if (!pack) throw ApiError(404, "行业包不存在");
  return *pack;
}

std::string joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  // Puts the separator only between items, so {"a","b"} with "、" gives "a、b". An empty first item
  // makes the next one start without a separator.
  for (const auto& s : items) out += (out.empty() ? "" : sep) + s;
  return out;
}

void audit_change(Connection& conn, const RequestContext& ctx, const std::string& code, const std::string& outcome,
                  json before, json after) {
  // Each write records exactly one entry, targeting industry_pack with the pack code. The before
  // and after values are moved in.
  AuditEntry entry;
  entry.action = kWrite;
  entry.target_type = "industry_pack";
  entry.target_id = code;
  entry.outcome = outcome;
  entry.before = std::move(before);
  entry.after = std::move(after);
  record_audit(conn, ctx, entry);
}

// The fields of a preset that differ between two versions, each side keeping its value.
void preset_difference(const IndustryPreset& a, const IndustryPreset& b, json& before, json& after) {
  json ja = preset_json(a);
  json jb = preset_json(b);
  // Name and description are set on both sides, so a change to either one is reported too.
  ja["name"] = a.name;
  jb["name"] = b.name;
  ja["description"] = a.description;
  jb["description"] = b.description;
  // Only keys of the old preset are walked. A key missing from the new one appears in after as
  // null, because jb[key] inserts null, and keys that exist only in the new preset are not
  // reported. Example: name "A" vs "B" adds before.name "A" and after.name "B".
  for (const auto& [key, value] : ja.items()) {
    if (jb[key] != value) {
      before[key] = value;
      after[key] = jb[key];
    }
  }
}

Reply list_packs(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  // Each pack is serialised with its connection, so industry_pack_json can read extra rows for it.
  for (const auto& p : load_industry_packs(*conn)) items.push_back(industry_pack_json(*conn, p));
  return items;
}

Reply switch_pack(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("enabled");
  // The body is checked before any database work. A missing enabled, or a value like "true" or 1,
  // gives a 400.
  if (it == body.end() || !it->is_boolean()) throw ApiError(400, "启用状态须为 true 或 false");
  const bool enable = it->get<bool>();

  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  IndustryPack pack = require_pack(*conn, ctx.param("code"));
  if (enable) {
    // Switching off stays possible whatever the registry says; only switching on is checked.
    const auto missing = missing_adapter_labels(adapter_states(*conn, pack.preset.required_adapters));
    if (!missing.empty()) {
      throw ApiError(409, "「" + pack.preset.name + "」缺少必要适配器，启用前需注册：" + joined(missing, "、"));
    }
  }
  const std::string status = enable ? "enabled" : "disabled";
  // The status is written and audited even when it does not change, so enabling a pack that is
  // already enabled still adds an audit entry.
  conn->run("UPDATE industry_packs SET status = ?, updated_at = ? WHERE code = ?", status, ctx.app.now_ms(),
            pack.code);
  audit_change(*conn, ctx, pack.code, enable ? "enabled" : "disabled", json{{"status", pack.status}},
               json{{"status", status}});
  // The pack is reloaded after the UPDATE so the reply shows the stored row, and it is built
  // before commit inside the same transaction.
  json out = industry_pack_json(*conn, require_pack(*conn, pack.code));
  tx.commit();
  return out;
}

Reply save_preset(RequestContext& ctx) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  IndustryPack pack = require_pack(*conn, ctx.param("code"));
  IndustryPreset preset = parse_industry_preset(body, pack.preset.required_adapters);
  // Adapters are checked only while the pack is enabled, against the adapters the new preset
  // requires. A disabled pack can be saved with adapters missing.
  if (pack.status == "enabled") {
    const auto missing = missing_adapter_labels(adapter_states(*conn, preset.required_adapters));
    if (!missing.empty()) {
      throw ApiError(409, "「" + pack.preset.name + "」已启用，预设所需适配器未就绪：" + joined(missing, "、") +
                              "；请先注册或停用后再修改");
    }
  }
  const std::int64_t now = ctx.app.now_ms();
  // Example: version 3 inserts version 4 with the new preset, sets previous_version to 3 and
  // resets rollout to 0.
  const int next = pack.version + 1;
  insert_pack_version(*conn, pack.code, next, preset, now);
  // A new version starts with no users on it: the rollout hands it out from the previous one.
  conn->run(
      "UPDATE industry_packs SET version = ?, previous_version = ?, rollout_percent = 0, updated_at = ? "
      "WHERE code = ?",
      next, pack.version, now, pack.code);
  // The audit records the version and rollout change, plus each preset field that differs.
  json before{{"version", pack.version}, {"rollout_percent", pack.rollout_percent}};
  json after{{"version", next}, {"rollout_percent", 0}};
  preset_difference(pack.preset, preset, before, after);
  audit_change(*conn, ctx, pack.code, "preset_saved", std::move(before), std::move(after));
  json out = industry_pack_json(*conn, require_pack(*conn, pack.code));
  tx.commit();
  return out;
}

Reply set_rollout(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("percent");
  // Only JSON integers from 0 to 100 pass, so 50.0, "50" and 101 are rejected.
  if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 100) {
    throw ApiError(400, "灰度比例需为 0–100 的整数");
  }
  const int percent = static_cast<int>(it->get<std::int64_t>());
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  IndustryPack pack = require_pack(*conn, ctx.param("code"));
  // Rollout needs an enabled pack and a previous version to share traffic with. After a rollback,
  // or on a pack that was never saved, the previous version is absent.
  if (pack.status != "enabled") throw ApiError(409, "「" + pack.preset.name + "」未启用，不能灰度");
  if (!pack.previous_version) throw ApiError(409, "「" + pack.preset.name + "」暂无上一版本，不能灰度");
  conn->run("UPDATE industry_packs SET rollout_percent = ?, updated_at = ? WHERE code = ?", percent,
            ctx.app.now_ms(), pack.code);
  audit_change(*conn, ctx, pack.code, "rollout_set", json{{"rollout_percent", pack.rollout_percent}},
               json{{"rollout_percent", percent}});
  json out = industry_pack_json(*conn, require_pack(*conn, pack.code));
  tx.commit();
  return out;
}

// A rollback does not lower the version number. With version 4 and previous 3, it adds version 5
// holding version 3's preset and clears previous_version, so a second rollback gets 409 until the
// next save.
Reply roll_back(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  IndustryPack pack = require_pack(*conn, ctx.param("code"));
  if (!pack.previous_version) throw ApiError(409, "「" + pack.preset.name + "」暂无上一版本，无法回退");
  auto previous = load_pack_version(*conn, pack.code, *pack.previous_version);
  // A previous version number whose stored row cannot be loaded also gives 409.
  if (!previous) throw ApiError(409, "「" + pack.preset.name + "」的上一版本已不存在，无法回退");
  const std::int64_t now = ctx.app.now_ms();
  const int next = pack.version + 1;
  insert_pack_version(*conn, pack.code, next, *previous, now);
  // The overwritten preset is no longer offered: nothing is left to share traffic with
  // or to roll back to until the next save.
  conn->run(
      "UPDATE industry_packs SET version = ?, previous_version = NULL, rollout_percent = 0, updated_at = ? "
      "WHERE code = ?",
      next, now, pack.code);
  json before{{"version", pack.version}, {"previous_version", *pack.previous_version},
              {"rollout_percent", pack.rollout_percent}};
  json after{{"version", next}, {"previous_version", nullptr}, {"rollout_percent", 0}};
  preset_difference(pack.preset, *previous, before, after);
  audit_change(*conn, ctx, pack.code, "rolled_back", std::move(before), std::move(after));
  json out = industry_pack_json(*conn, require_pack(*conn, pack.code));
  tx.commit();
  return out;
}

Reply event_dictionary(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  // Maps pack codes to display names so the event list can show names in place of codes.
  std::map<std::string, std::string> pack_names;
  for (const auto& p : load_industry_packs(*conn)) pack_names[p.code] = p.preset.name;

  json supported = json::array();
  json current = nullptr;
  // Supported versions are collected in ascending order. If several rows are marked current, the
  // highest version wins; if none is, schema_version is null.
  auto vs = conn->query("SELECT version, is_current, supported FROM event_schema_versions ORDER BY version");
  while (vs.step()) {
    if (vs.int64(2) != 0) supported.push_back(vs.int64(0));
    if (vs.int64(1) != 0) current = vs.int64(0);
  }
  json events = json::array();
  auto st = conn->query(
      "SELECT code, name, category, industry_codes_json, key_fields_json, description FROM event_definitions "
      "ORDER BY sort_order, code");
  while (st.step()) {
    json names = json::array();
    // Parsing does not throw. Malformed text is not an array and yields no names, non-string
    // entries are skipped, and a code with no matching pack is shown as the raw code.
    json codes = json::parse(st.text(3), nullptr, false);
    if (codes.is_array()) {
      for (const auto& c : codes) {
        if (!c.is_string()) continue;
        auto found = pack_names.find(c.get<std::string>());
        names.push_back(found == pack_names.end() ? c.get<std::string>() : found->second);
      }
    }
    json key_fields = json::parse(st.text(4), nullptr, false);
    // Malformed or non-array key_fields are replaced by an empty array, so clients always get a
    // list.
    events.push_back({{"code", st.text(0)},
                      {"name", st.text(1)},
                      {"category", st.text(2)},
                      {"industry_names", std::move(names)},
                      {"key_fields", key_fields.is_array() ? key_fields : json::array()},
                      {"description", st.text(5)}});
  }
  return json{{"schema_version", current}, {"supported_schema_versions", supported}, {"events", events}};
}

}  // namespace

void install_industry_routes(App& app) {
  auto routes = app.routes();
  // Listing needs industry:read, every change to a pack needs industry:write, and the event
  // dictionary needs event:read.
  routes.get("/industry/packs", Guard::needs(kRead), list_packs);
  routes.patch("/industry/packs/{code}", Guard::needs(kWrite), switch_pack);
  routes.put("/industry/packs/{code}/preset", Guard::needs(kWrite), save_preset);
  routes.put("/industry/packs/{code}/rollout", Guard::needs(kWrite), set_rollout);
  routes.post("/industry/packs/{code}/rollback", Guard::needs(kWrite), roll_back);
  routes.get("/events/dictionary", Guard::needs(kEventRead), event_dictionary);
  app.on_start(seed_industry_demo);
}

}  // namespace orvane
