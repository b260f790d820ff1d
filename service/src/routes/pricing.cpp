// /pricing: the selling and cost price per model code and billing item, and the
// subscription plans the account page sells.
#include <array>
#include <cstdint>
#include <optional>

#include "billing/money.h"
#include "core/app.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/pricing_demo.h"

namespace orvane {

namespace {

// Upper bound for a model code, checked against code_points() of the trimmed code in save_price
// rather than against its byte size.
constexpr std::size_t kMaxModelCodeChars = 64;
constexpr std::size_t kMaxPlanCodeChars = 32;
constexpr std::size_t kMaxPlanNameChars = 32;

// Wire field and column, in the order the columns are stored.
constexpr std::array<std::pair<const char*, const char*>, 8> kPriceFields = {{
    {"input_price", "input_micros"},
    {"output_price", "output_micros"},
    {"cached_input_price", "cached_input_micros"},
    {"unit_price", "unit_micros"},
    {"cost_input_price", "cost_input_micros"},
    {"cost_output_price", "cost_output_micros"},
    {"cost_cached_input_price", "cost_cached_input_micros"},
    {"cost_unit_price", "cost_unit_micros"},
}};

// Token items are priced by input and output amounts, and every other known item by the single
// unit price. save_price's zero checks branch on this split.
bool is_token_item(const std::string& item) { return item == "dialogue" || item == "text"; }
// Only these four billing items are accepted. save_price answers 400 for anything else, including
// a missing, non-string or empty value.
bool is_known_item(const std::string& item) {
  return is_token_item(item) || item == "image" || item == "video";
}

// Codes end up in usage records and order rows: printable, no spaces.
bool is_code_text(const std::string& s) {
  // Rejects space, every ASCII control byte and DEL, while bytes 0x80 and above pass, so non-ASCII
  // codes are allowed. An empty string passes, so callers check for emptiness first.
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// price_json reads these columns by position, with the eight amount columns at 4 to 11 in the same
// order as kPriceFields.
constexpr const char* kPriceColumns =
    "SELECT id, model_code, billing_item, version, input_micros, output_micros, cached_input_micros, unit_micros, "
    "cost_input_micros, cost_output_micros, cost_cached_input_micros, cost_unit_micros, effective_from, status "
    "FROM price_versions";

// Expects a row selected with kPriceColumns. Column 4+i goes out under kPriceFields[i].first, so
// column 7 (unit_micros) becomes "unit_price", formatted from micros by format_amount.
json price_json(Statement& st) {
  json out{{"id", st.text(0)},
           {"model_code", st.text(1)},
           {"billing_item", st.text(2)},
           {"version", st.int64(3)}};
  // The bound 8, the array size, the SELECT list and the fixed indices 12 and 13 below must change
  // together if a price field is added.
  for (int i = 0; i < 8; ++i) out[kPriceFields[i].first] = format_amount(st.int64(4 + i));
  out["effective_from"] = iso_utc(st.int64(12));
  out["status"] = st.text(13);
  return out;
}

Reply list_prices(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  // The general price first, then models by code, each model's items in billing order.
  auto st = conn->query(std::string(kPriceColumns) +
                        " ORDER BY model_code <> 'default', model_code, "
                        "CASE billing_item WHEN 'dialogue' THEN 0 WHEN 'text' THEN 1 WHEN 'image' THEN 2 ELSE 3 END");
  while (st.step()) items.push_back(price_json(st));
  return items;
}

// An absent or empty price counts as 0, as on the page; anything else must be an
// amount text.
std::int64_t price_field(const json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return 0;
  // A JSON number is rejected even when its value is valid: prices must arrive as text, such as
  // "0.5" rather than 0.5.
  if (!it->is_string()) throw ApiError(400, "单价必须是非负金额（单位：元，最多 6 位小数）");
  const std::string text = trim(it->get<std::string>());
  // Whitespace-only text is empty after trim and so also counts as 0.
  if (text.empty()) return 0;
  // Any text the parser refuses gives the same 400 as a non-string value, and the first bad field
  // in kPriceFields order is the one reported.
  auto micros = parse_amount_micros(text);
  if (!micros) throw ApiError(400, "单价必须是非负金额（单位：元，最多 6 位小数）");
  return *micros;
}

// Validates the body, upserts the single record for (model_code, billing_item) and returns that
// record as stored.
Reply save_price(RequestContext& ctx) {
  json body = json_body(ctx);
  auto code_it = body.find("model_code");
  const std::string model_code =
      code_it != body.end() && code_it->is_string() ? trim(code_it->get<std::string>()) : std::string();
  if (model_code.empty()) throw ApiError(400, "请填写模型编码（通用定价键用 default）");
  if (!is_code_text(model_code) || code_points(model_code) > kMaxModelCodeChars) {
    throw ApiError(400, "模型编码不能含空白字符，且不超过 64 个字符");
  }
  auto item_it = body.find("billing_item");
  // Unlike model_code, the item is not trimmed, so " text" fails is_known_item.
  const std::string item = item_it != body.end() && item_it->is_string() ? item_it->get<std::string>() : "";
  if (!is_known_item(item)) throw ApiError(400, "计费项只能是对话与编排、文本、图片或视频");

  // Indexes follow kPriceFields: 0 input, 1 output, 2 cached input, 3 unit, and 4 to 7 the
  // matching cost prices.
  std::array<std::int64_t, 8> micros{};
  for (std::size_t i = 0; i < kPriceFields.size(); ++i) micros[i] = price_field(body, kPriceFields[i].first);
  // A token item needs input or output non-zero: input "0" with output "" fails, while input "0"
  // with output "0.01" passes. Cost prices are never required.
  if (is_token_item(item) && micros[0] == 0 && micros[1] == 0) {
    throw ApiError(400, "对话 / 文本定价的输入与输出单价不能同时为 0");
  }
  // Image and video need a non-zero unit price. Any token prices sent with them are still stored.
  if (!is_token_item(item) && micros[3] == 0) throw ApiError(400, "图片 / 视频定价的单价不能为 0");

  auto conn = ctx.app.db().acquire();
  // The editor's display name is stored in updated_by, not the user id.
  const std::string editor = user_display_name(*conn, ctx.user().user_id);
  const std::int64_t now = ctx.app.now_ms();
  Transaction tx(*conn);
  // One record per model and item: a change overwrites it, brings an archived record
  // back into effect and counts one more version.
  conn->run("INSERT INTO price_versions(id, model_code, billing_item, version, input_micros, output_micros, "
            "cached_input_micros, unit_micros, cost_input_micros, cost_output_micros, cost_cached_input_micros, "
            "cost_unit_micros, effective_from, status, updated_by) "
            "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?) "
            "ON CONFLICT(model_code, billing_item) DO UPDATE SET version = version + 1, "
            "input_micros = excluded.input_micros, output_micros = excluded.output_micros, "
            "cached_input_micros = excluded.cached_input_micros, unit_micros = excluded.unit_micros, "
            "cost_input_micros = excluded.cost_input_micros, cost_output_micros = excluded.cost_output_micros, "
            "cost_cached_input_micros = excluded.cost_cached_input_micros, "
            "cost_unit_micros = excluded.cost_unit_micros, effective_from = excluded.effective_from, "
            "status = 'active', updated_by = excluded.updated_by",
            new_id(), model_code, item, micros[0], micros[1], micros[2], micros[3], micros[4], micros[5],
            micros[6], micros[7], now, editor);
  // The read-back goes by the natural key, because on conflict the row keeps its old id and the
  // new_id() value is discarded.
  auto st = conn->query(std::string(kPriceColumns) + " WHERE model_code = ? AND billing_item = ?", model_code,
                        item);
  // The step is not checked, since the upsert just wrote this row inside the same transaction.
  st.step();
  json out = price_json(st);
  tx.commit();
  return out;
}

// Plans have no separate id, so the code fills both "id" and "code". The amounts are returned as
// the stored text.
json plan_json(Statement& st) {
  return json{{"id", st.text(0)},
              {"code", st.text(0)},
              {"name", st.text(1)},
              {"cycle", st.text(2)},
              {"price_amount", st.text(3)},
              {"grant_amount", st.text(4)},
              {"active", st.int64(5) != 0}};
}

// Column order must match the positions plan_json reads.
constexpr const char* kPlanColumns =
    "SELECT code, name, cycle, price_amount, grant_amount, is_active FROM subscription_plans";

Reply list_plans(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json items = json::array();
  // save_plan appends new plans at the end of sort_order, and code breaks ties.
  auto st = conn->query(std::string(kPlanColumns) + " ORDER BY sort_order, code");
  while (st.step()) items.push_back(plan_json(st));
  return items;
}

Reply save_plan(RequestContext& ctx) {
  json body = json_body(ctx);
  // A missing or non-string field reads as an empty string, and text is trimmed.
  auto text_of = [&](const char* field) {
    auto it = body.find(field);
    return it != body.end() && it->is_string() ? trim(it->get<std::string>()) : std::string();
  };
  const std::string code = text_of("code");
  const std::string name = text_of("name");
  if (code.empty() || name.empty()) throw ApiError(400, "请填写套餐编码与名称");
  if (!is_code_text(code) || code_points(code) > kMaxPlanCodeChars) {
    throw ApiError(400, "套餐编码不能含空白字符，且不超过 32 个字符");
  }
  // A name may contain spaces; only its length in code points is limited.
  if (code_points(name) > kMaxPlanNameChars) throw ApiError(400, "套餐名称不能超过 32 个字符");
  const std::string cycle = text_of("cycle");
  // Matching is exact, so "Month" or "MONTH" is rejected.
  if (cycle != "week" && cycle != "month") throw ApiError(400, "周期只能是周卡或月卡");
  auto price = parse_amount_micros(text_of("price_amount"));
  // Zero and negative amounts are refused even when they parse, as is any text the parser refuses.
  if (!price || *price <= 0) throw ApiError(400, "套餐价格必须是大于 0 的金额（元）");
  bool active = true;
  // A missing or null "active" keeps the plan on sale, and any other non-boolean gives 400.
  if (auto it = body.find("active"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) throw ApiError(400, "在售状态必须是 true 或 false");
    active = it->get<bool>();
  }
  // The granted balance is the price itself: no bonus on top.
  const std::string amount = format_amount(*price);

  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // A new plan gets sort_order MAX+1, or 1 on an empty table. An update leaves sort_order
  // untouched because it is not in the SET list.
  conn->run("INSERT INTO subscription_plans(code, name, cycle, price_amount, grant_amount, is_active, sort_order) "
            "VALUES (?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(sort_order), 0) + 1 FROM subscription_plans)) "
            "ON CONFLICT(code) DO UPDATE SET name = excluded.name, cycle = excluded.cycle, "
            "price_amount = excluded.price_amount, grant_amount = excluded.grant_amount, "
            "is_active = excluded.is_active",
            code, name, cycle, amount, amount, active);
  auto st = conn->query(std::string(kPlanColumns) + " WHERE code = ?", code);
  st.step();
  json out = plan_json(st);
  tx.commit();
  return out;
}

}  // namespace

// Reads need billing:read and saves need billing:write, and seed_pricing_demo is registered to run
// when the app starts.
void install_pricing_routes(App& app) {
  app.routes().get("/pricing/prices", Guard::needs("billing:read"), list_prices);
  app.routes().post("/pricing/prices", Guard::needs("billing:write"), save_price);
  app.routes().get("/pricing/plans", Guard::needs("billing:read"), list_plans);
  app.routes().post("/pricing/plans", Guard::needs("billing:write"), save_plan);
  app.on_start(seed_pricing_demo);
}

}  // namespace orvane
