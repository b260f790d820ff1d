/*
 * Compares what payment orders say was paid per channel and UTC day against the
 * channel_settlements rows for the same days, records each run, and halts new billing when any day
 * disagrees. A run first writes statements for paid days, then reads the settlements back and
 * compares both maps over the union of their keys. It stores one reconciliation_runs row with the
 * differences as JSON. Runs start as a billing task, whose outcome handler calls
 * run_reconciliation, or from the maintenance hook once per daily slot; reconciliation_state feeds
 * the page and resume_billing clears the halt.
 */
#include <chrono>
#include <map>

#include "billing/money.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/task_runner.h"
#include "core/time_util.h"
#include "finance/finance.h"

namespace orvane {

namespace {

// Together these mark reconciliation tasks; the maintenance hook counts tasks by both to tell
// whether the current slot already has one.
constexpr const char* kTaskType = "billing";
constexpr const char* kBusinessKey = "billing:reconciliation";
// How far back a run looks: the finance pages' longest window.
constexpr int kCheckedDays = 90;
// 03:00 in Beijing is 19:00 UTC of the day before.
constexpr std::int64_t kDailySlotOffsetMs = 19 * kHourMs;

// Every channel value other than "alipay" is shown with the second name.
const char* channel_name(const std::string& channel) { return channel == "alipay" ? "支付宝" : "微信支付"; }

// Summed amount in micros and order count for one channel on one day; both stay zero for a side
// that has no row.
struct DayFigures {
  std::int64_t micros = 0;
  std::int64_t count = 0;
};

using ChannelDays = std::map<std::pair<std::string, std::string>, DayFigures>;

// Keys are (channel, UTC day as YYYY-MM-DD); paid_at is in milliseconds, so it is divided to
// seconds for unixepoch. Refunding and refunded orders still count, so a later refund leaves the
// day's paid figure unchanged. The range is half-open: from_ms included, to_ms excluded.
ChannelDays paid_per_channel_day(Connection& conn, std::int64_t from_ms, std::int64_t to_ms) {
  ChannelDays out;
  auto st = conn.query(
      "SELECT channel, strftime('%Y-%m-%d', paid_at / 1000, 'unixepoch'), SUM(amount_micros), COUNT(*) "
      "FROM payment_orders WHERE paid_at IS NOT NULL AND status IN ('paid', 'refunding', 'partially_refunded', "
      "'refunded') AND paid_at >= ? AND paid_at < ? GROUP BY 1, 2",
      from_ms, to_ms);
  while (st.step()) out[{st.text(0), st.text(1)}] = {st.int64(2), st.int64(3)};
  return out;
}

// The local stand-in for the channels' daily statements: a channel that has not yet
// reported a past day reports exactly the orders it took that day. Days it reported
// already (the seeded ones among them) stay as reported.
void fetch_channel_statements(Connection& conn, const ChannelDays& paid) {
  // Every paid (channel, day) key is offered to the statements table, so a day with no statement
  // gets the book figures and compares equal below.
  for (const auto& [key, figures] : paid) {
    conn.run("INSERT OR IGNORE INTO channel_settlements(channel, stat_date, amount_micros, order_count) "
             "VALUES (?, ?, ?, ?)",
             key.first, key.second, figures.micros, figures.count);
  }
}

// Picks the user the daily task runs as: an active finance user first, otherwise an admin, oldest
// account first with the id breaking ties.
std::optional<std::string> reconciliation_owner(Connection& conn) {
  auto st = conn.query(
      "SELECT u.id FROM users u JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = ur.role_id "
      "WHERE r.code IN ('finance', 'admin') AND u.status = 'active' "
      "ORDER BY CASE r.code WHEN 'finance' THEN 0 ELSE 1 END, u.created_at, u.id LIMIT 1");
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

TaskPlan reconciliation_plan() {
  // Short enough that the page's one re-read, three seconds after submitting, sees it.
  TaskPlan plan;
  plan.queue_ms = 500;
  plan.dispatch_ms = 500;
  plan.stages = {{"核对渠道结算", kSecondMs}, {"写入对账结果", 500}};
  return plan;
}

}  // namespace

// Start of the latest 19:00 UTC slot at or before now_ms, found by shifting back by the offset,
// taking that UTC midnight and shifting forward again. At 20:00 UTC it gives 19:00 the same day;
// at 18:00 UTC, 19:00 the day before.
std::int64_t last_daily_slot(std::int64_t now_ms) {
  return utc_midnight(now_ms - kDailySlotOffsetMs) + kDailySlotOffsetMs;
}

std::string run_reconciliation(Connection& conn, std::int64_t now_ms, const std::optional<std::string>& task_id) {
  const auto began = std::chrono::steady_clock::now();
  // The checked window is the kCheckedDays whole UTC days before today's midnight; the current UTC
  // day is not checked.
  const std::int64_t today = utc_midnight(now_ms);
  const std::int64_t from = today - kCheckedDays * kDayMs;
  const ChannelDays paid = paid_per_channel_day(conn, from, today);
  // Statements must be written before the settlements query below, or newly paid days would read
  // as book-only differences.
  fetch_channel_statements(conn, paid);

  ChannelDays settled;
  auto st = conn.query(
      "SELECT channel, stat_date, amount_micros, order_count FROM channel_settlements "
      "WHERE stat_date >= ? AND stat_date < ?",
      utc_day(from), utc_day(today));
  while (st.step()) settled[{st.text(0), st.text(1)}] = {st.int64(2), st.int64(3)};

  // Union of both key sets, so a day present on only one side is still compared, against zeros.
  std::map<std::pair<std::string, std::string>, bool> days;
  for (const auto& [key, _] : paid) days[key] = true;
  for (const auto& [key, _] : settled) days[key] = true;
  json differences = json::array();
  std::string first_scope;
  std::int64_t first_diff = 0;
  for (const auto& [key, _] : days) {
    const DayFigures book = paid.count(key) ? paid.at(key) : DayFigures{};
    const DayFigures actual = settled.count(key) ? settled.at(key) : DayFigures{};
    // A day differs when either amount or count disagrees; a count mismatch with equal amounts
    // yields a row with diff 0 and no under- or over-settled note.
    if (book.micros == actual.micros && book.count == actual.count) continue;
    // Positive means the channel settled more than was paid. Example: paid 100.00 over 3 orders
    // and settled 98.50 gives diff -1.50, reported as under-settled by 1.50.
    const std::int64_t diff = actual.micros - book.micros;
    const std::string scope = std::string(channel_name(key.first)) + " · " + key.second;
    // Maps iterate in (channel, day) order, so only the first channel's earliest differing day is
    // named in the halt reason.
    if (first_scope.empty()) {
      first_scope = scope;
      first_diff = diff;
    }
    differences.push_back(json{
        {"kind", "渠道结算差异"},
        {"scope", scope},
        {"expected_amount", format_amount(book.micros)},
        {"actual_amount", format_amount(actual.micros)},
        {"diff_amount", format_amount(diff)},
        {"detail", "已支付订单 " + std::to_string(book.count) + " 笔，渠道结算 " + std::to_string(actual.count) +
                       " 笔" + (diff < 0 ? "，渠道少结算 ¥" + format_amount(-diff)
                                         : diff > 0 ? "，渠道多结算 ¥" + format_amount(diff) : "")}});
  }
  // checked_accounts counts every billing account, not only those with differences.
  const std::int64_t accounts = conn.scalar("SELECT COUNT(*) FROM billing_accounts");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  const std::string id = new_id();
  conn.run("INSERT INTO reconciliation_runs(id, task_id, started_at, checked_at, checked_accounts, duration_ms, "
           "differences_json) VALUES (?, ?, ?, ?, ?, ?, ?)",
           id, task_id, now_ms, now_ms, accounts, static_cast<std::int64_t>(took.count()), differences.dump());
  // Any difference halts billing through billing_state row 1; a clean run leaves an existing halt
  // in place, so only resume_billing lifts it.
  if (!differences.empty()) {
    const std::string gap = first_diff < 0 ? "少结算 ¥" + format_amount(-first_diff) : "多结算 ¥" + format_amount(first_diff);
    std::string reason = "对账发现 " + std::to_string(differences.size()) + " 处差异（" + first_scope + " 渠道" + gap +
                         "），新的计费调用已暂停，核对后请手动恢复";
    conn.run("UPDATE billing_state SET halted = 1, halted_reason = ?, halted_at = ? WHERE id = 1", reason, now_ms);
  }
  return id;
}

json reconciliation_state(Connection& conn) {
  json out = {{"checked_at", nullptr},  {"checked_accounts", 0},     {"duration_ms", 0},
              {"halted", false},        {"halted_reason", nullptr}, {"differences", json::array()}};
  auto run = conn.query(
      "SELECT checked_at, checked_accounts, duration_ms, differences_json FROM reconciliation_runs "
      "WHERE checked_at IS NOT NULL ORDER BY checked_at DESC, started_at DESC LIMIT 1");
  if (run.step()) {
    out["checked_at"] = iso_utc(run.int64(0));
    out["checked_accounts"] = run.int64(1);
    out["duration_ms"] = run.int64(2);
    // Parsing without exceptions yields a discarded value on bad JSON, which the next line
    // replaces with an empty array.
    out["differences"] = json::parse(run.text(3), nullptr, false);
    if (!out["differences"].is_array()) out["differences"] = json::array();
  }
  auto state = conn.query("SELECT halted, halted_reason FROM billing_state WHERE id = 1");
  if (state.step()) {
    out["halted"] = state.int64(0) != 0;
    if (!state.is_null(1)) out["halted_reason"] = state.text(1);
  }
  return out;
}

json start_reconciliation_task(App& app, const std::string& user_id) {
  NewTask t;
  t.user_id = user_id;
  t.task_type = kTaskType;
  t.business_key = kBusinessKey;
  t.payload = json{{"feature", "reconciliation"}};
  t.plan = reconciliation_plan();
  return app.tasks().create(t).to_json();
}

void resume_billing(Connection& conn) {
  // The halted = 1 condition makes the update touch no rows while billing runs, which is reported
  // as a conflict.
  if (conn.run("UPDATE billing_state SET halted = 0, halted_reason = NULL, halted_at = NULL "
               "WHERE id = 1 AND halted = 1") == 0) {
    throw ApiError(409, "计费未暂停，无需恢复");
  }
}

void install_reconciliation(App& app) {
  app.tasks().on_outcome(kTaskType, [](Connection& conn, const Task& task,
                                       std::int64_t at_ms) -> std::optional<TaskOutcome> {
    // Other billing tasks get no outcome from this handler.
    if (task.payload.value("feature", "") != "reconciliation") return std::nullopt;
    const std::string run_id = run_reconciliation(conn, at_ms, task.id);
    const auto found = conn.scalar(
        "SELECT json_array_length(differences_json) FROM reconciliation_runs WHERE id = ?", run_id);
    return TaskOutcome::succeed(json{{"run_id", run_id}, {"differences", found}});
  });
  // The daily run: once per 03:00 Beijing slot, unless a run already started since.
  app.on_maintenance([](App& app) {
    auto conn = app.db().acquire();
    const std::int64_t now = app.now_ms();
    {
      // Due refunds commit in their own transaction before the slot check, so they settle even
      // when no reconciliation starts.
      Transaction tx(*conn);
      complete_due_refunds(*conn, now);
      tx.commit();
    }
    const std::int64_t slot = last_daily_slot(now);
    // A slot counts as done when a run started since its start or a reconciliation task was
    // created since then, so a task still queued prevents a second one.
    const bool ran = conn->scalar("SELECT COUNT(*) FROM reconciliation_runs WHERE started_at >= ?", slot) > 0 ||
                     conn->scalar("SELECT COUNT(*) FROM tasks WHERE task_type = ? AND business_key = ? AND "
                                  "created_at >= ?",
                                  std::string(kTaskType), std::string(kBusinessKey), slot) > 0;
    if (ran) return;
    auto owner = reconciliation_owner(*conn);
    if (!owner) return;
    start_reconciliation_task(app, *owner);
  });
}

}  // namespace orvane
