// /billing records: the user's own orders, gifts and refund applications, and the two
// ways of applying for a refund. Every read and write here is scoped to the caller.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "billing/account.h"
#include "billing/money.h"
#include "billing/payments.h"
#include "billing/refunds.h"
#include "core/app.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "finance/finance.h"
#include "routes/families.h"
#include "seed/billing_records_demo.h"

namespace orvane {

namespace {

// The reason limit is compared with code_points, while the idempotency key limit below is compared
// with std::string::size, which counts bytes, so the two limits count different things.
constexpr std::size_t kMaxReasonChars = 200;
// Compared against the trimmed key's byte length, so a key of 64 ASCII characters passes and a
// longer one gets a 400.
constexpr std::size_t kMaxIdempotencyKeyChars = 64;
// Used for the 409 that apply raises when the caller already has an application in pending,
// approved or processing status.
constexpr const char* kInProgressText = "存在处理中的退款申请，请等待处理完成";

// Epoch-millisecond bounds taken from the query string. An empty optional is bound as the SQL
// parameter that the list queries test with "IS NULL OR", which turns that bound off.
struct TimeRange {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
};

// start_at / end_at bound the list inclusively; either may be left out.
TimeRange range_of(const RequestContext& ctx) {
  TimeRange r;
  // An absent or empty parameter means no bound. A present value that does not parse is a 400
  // rather than being ignored, so a mistyped bound cannot quietly widen the list.
  auto read = [&](const char* name) -> std::optional<std::int64_t> {
    auto v = ctx.query_value(name);
    if (!v || v->empty()) return std::nullopt;
    auto ms = parse_iso_timestamp(*v);
    if (!ms) throw ApiError(400, std::string("时间参数 ") + name + " 必须是 ISO 8601 时间");
    return ms;
  };
  r.start = read("start_at");
  r.end = read("end_at");
  // Equal bounds are allowed and select rows stamped in that exact millisecond. Only a start later
  // than the end is rejected.
  if (r.start && r.end && *r.start > *r.end) throw ApiError(400, "开始时间不能晚于结束时间");
  return r;
}

// An order left unpaid past its expiry reads as closed even before anything closes it.
constexpr const char* kOrderStatusSql =
    "CASE WHEN status = 'pending' AND expires_at <= ?1 THEN 'closed' ELSE status END";

// The same six values that kOrderStatusSql can yield, so status=closed also matches pending orders
// whose expiry has passed.
bool is_order_status(const std::string& s) {
  return s == "pending" || s == "paid" || s == "closed" || s == "refunding" || s == "partially_refunded" ||
         s == "refunded";
}

// Turns a nullable epoch-millisecond column into an ISO string, or into nullopt when the column is
// NULL.
std::optional<std::string> iso_or_null(Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return iso_utc(st.int64(col));
}

Reply list_orders(RequestContext& ctx) {
  const Principal& me = ctx.user();
  // Called before the count and the page are read, so whatever it settles shows in both of them.
  settle_due_refunds(ctx.app);
  Paging paging = parse_paging(ctx);
  TimeRange range = range_of(ctx);
  std::optional<std::string> status;
  if (auto v = ctx.query_value("status"); v && !v->empty()) {
    if (!is_order_status(*v)) throw ApiError(400, "订单状态只能是 pending、paid、closed、refunding、partially_refunded 或 refunded");
    status = *v;
  }
  // One clock reading is bound as ?1 in both statements, so the count and the page classify
  // expired orders the same way. For example, an order whose expires_at equals now counts as
  // closed in both.
  const std::int64_t now = ctx.app.now_ms();
  // ?2 to ?5 are shared by the count and the page query. The status filter compares against the
  // derived status, not the stored column.
  const std::string where = std::string(" FROM payment_orders WHERE user_id = ?2 AND (?3 IS NULL OR created_at >= ?3) "
                                        "AND (?4 IS NULL OR created_at <= ?4) AND (?5 IS NULL OR ") +
                            kOrderStatusSql + " = ?5)";
  auto conn = ctx.app.db().acquire();
  // The total ignores paging, so it reports every matching order and not only those on the current
  // page.
  const std::int64_t total =
      conn->scalar("SELECT COUNT(*)" + where, now, me.user_id, range.start, range.end, status);
  // id DESC breaks ties between orders with the same created_at, which keeps rows from moving
  // between pages.
  auto st = conn->query(std::string("SELECT id, out_trade_no, order_type, channel, amount_micros, ") + kOrderStatusSql +
                            ", channel_txn_id, created_at, paid_at" + where +
                            " ORDER BY created_at DESC, id DESC LIMIT ?6 OFFSET ?7",
                        now, me.user_id, range.start, range.end, status, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    items.push_back(order_row_json(st));
  }
  return paged(std::move(items), total);
}

// The checks run in priority order: expiry first, then usage. Granted 100 and used 100 with
// expires_at at or before now gives expired, not used_up. Used above granted still reads used_up.
std::string gift_status(std::int64_t granted, std::int64_t used, std::optional<std::int64_t> expires_at,
                        std::int64_t now) {
  if (expires_at && *expires_at <= now) return "expired";
  if (used >= granted) return "used_up";
  if (used > 0) return "partially_used";
  return "issued";
}

Reply list_gifts(RequestContext& ctx) {
  const Principal& me = ctx.user();
  Paging paging = parse_paging(ctx);
  TimeRange range = range_of(ctx);
  const std::int64_t now = ctx.app.now_ms();
  // Unlike orders and refunds, gifts are read without calling settle_due_refunds first.
  const char* where =
      " FROM gift_entries WHERE user_id = ?1 AND (?2 IS NULL OR created_at >= ?2) AND (?3 IS NULL OR created_at <= ?3)";
  auto conn = ctx.app.db().acquire();
  const std::int64_t total = conn->scalar(std::string("SELECT COUNT(*)") + where, me.user_id, range.start, range.end);
  auto st = conn->query(std::string("SELECT id, created_at, remark, amount_micros, granted_micros, used_micros, "
                                    "expires_at") +
                            where + " ORDER BY created_at DESC, id DESC LIMIT ?4 OFFSET ?5",
                        me.user_id, range.start, range.end, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    const std::int64_t granted = st.int64(4);
    const std::int64_t used = st.int64(5);
    std::optional<std::int64_t> expires;
    if (!st.is_null(6)) expires = st.int64(6);
    // Expired money is gone, so nothing of it remains to spend.
    const std::int64_t remaining = (expires && *expires <= now) ? 0 : std::max<std::int64_t>(0, granted - used);
    // used_amount is capped at granted so the three amounts agree. Granted 100 and used 130 show
    // used 100 and remaining 0.
    items.push_back(json{{"id", st.text(0)},
                         {"created_at", iso_utc(st.int64(1))},
                         {"remark", st.is_null(2) ? json(nullptr) : json(st.text(2))},
                         {"amount", format_amount(st.int64(3))},
                         {"granted_amount", format_amount(granted)},
                         {"used_amount", format_amount(std::min(used, granted))},
                         {"remaining_amount", format_amount(remaining)},
                         {"expires_at", expires ? json(iso_utc(*expires)) : json(nullptr)},
                         {"status", gift_status(granted, used, expires, now)}});
  }
  return paged(std::move(items), total);
}

// Reads columns by position, so the statement must select exactly kRefundColumns. Columns 5 and 7
// may be NULL and come out as JSON null.
json refund_json(Statement& st) {
  // Columns: id, order_no, amount_micros, status, reason, channel_refund_no, requested_at, completed_at.
  auto completed = iso_or_null(st, 7);
  return json{{"id", st.text(0)},
              {"order_no", st.text(1)},
              {"amount", format_amount(st.int64(2))},
              {"status", st.text(3)},
              {"reason", st.text(4)},
              {"channel_refund_no", st.is_null(5) ? json(nullptr) : json(st.text(5))},
              {"requested_at", iso_utc(st.int64(6))},
              {"completed_at", completed ? json(*completed) : json(nullptr)}};
}

// Shared by list_refunds, refund_by_key and refund_by_id, so refund_json always sees the same
// column order.
constexpr const char* kRefundColumns =
    "SELECT id, order_no, amount_micros, status, reason, channel_refund_no, requested_at, completed_at";

Reply list_refunds(RequestContext& ctx) {
  const Principal& me = ctx.user();
  // As in list_orders, called before reading so that settled refunds show with their new status.
  settle_due_refunds(ctx.app);
  Paging paging = parse_paging(ctx);
  TimeRange range = range_of(ctx);
  const char* where = " FROM refund_requests WHERE user_id = ?1 AND (?2 IS NULL OR requested_at >= ?2) "
                      "AND (?3 IS NULL OR requested_at <= ?3)";
  auto conn = ctx.app.db().acquire();
  const std::int64_t total = conn->scalar(std::string("SELECT COUNT(*)") + where, me.user_id, range.start, range.end);
  auto st = conn->query(std::string(kRefundColumns) + where + " ORDER BY requested_at DESC, id DESC LIMIT ?4 OFFSET ?5",
                        me.user_id, range.start, range.end, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) items.push_back(refund_json(st));
  return paged(std::move(items), total);
}

// The validated body of a refund application. The reason is already trimmed and defaulted, and the
// key is trimmed and non-empty.
struct Application {
  std::string reason;
  std::string idempotency_key;
};

Application application_of(const RequestContext& ctx, const char* default_reason) {
  json body = json_body(ctx);
  Application a;
  auto reason = optional_string(body, "reason", "退款理由");
  // A reason that is missing or only whitespace trims to empty and is replaced by the kind's
  // default reason below.
  a.reason = reason ? trim(*reason) : "";
  if (a.reason.empty()) a.reason = default_reason;
  // The length check runs after the default is filled in, so the default reason also has to fit
  // within the limit.
  if (code_points(a.reason) > kMaxReasonChars) throw ApiError(400, "退款理由不能超过 200 个字符");
  auto key = optional_string(body, "idempotency_key", "幂等键");
  a.idempotency_key = key ? trim(*key) : "";
  // A missing key is rejected rather than generated, because apply uses this key to recognise a
  // retry.
  if (a.idempotency_key.empty()) throw ApiError(400, "缺少幂等键 idempotency_key");
  if (a.idempotency_key.size() > kMaxIdempotencyKeyChars) throw ApiError(400, "幂等键不能超过 64 个字符");
  return a;
}

// Also filtered by user_id, so the same key sent by another user never matches and never returns
// that user's application.
std::optional<json> refund_by_key(Connection& conn, const std::string& user_id, const std::string& key) {
  auto st = conn.query(std::string(kRefundColumns) + " FROM refund_requests WHERE user_id = ? AND idempotency_key = ?",
                       user_id, key);
  if (!st.step()) return std::nullopt;
  return refund_json(st);
}

// Reads back the row inserted by apply, within the same transaction as the insert.
json refund_by_id(Connection& conn, const std::string& id) {
  auto st = conn.query(std::string(kRefundColumns) + " FROM refund_requests WHERE id = ?", id);
  st.step();
  return refund_json(st);
}

// Only pending, approved and processing count as open. An application in any other status does not
// block a new one.
bool has_refund_in_progress(Connection& conn, const std::string& user_id) {
  return conn.scalar("SELECT COUNT(*) FROM refund_requests WHERE user_id = ? AND "
                     "status IN ('pending', 'approved', 'processing')",
                     user_id) > 0;
}

// Both kinds share the steps around the amount: a retry with the same key gets the
// first application back, and one account holds at most one open application. The
// write lock is held from the checks to the insert, so two applications sent at once
// cannot both pass them.
template <typename Draw>
Reply apply(RequestContext& ctx, const char* kind, const char* default_reason, Draw draw) {
  const Principal& me = ctx.user();
  // The body is validated before a connection is acquired, so a malformed request never holds the
  // database.
  Application a = application_of(ctx, default_reason);
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  // The key lookup, the open-application check and the insert all run in this transaction. A throw
  // from any step leaves it uncommitted.
  Transaction tx(*conn);
  // A retry returns the stored application whatever its current status. This lookup comes before
  // the open check, so retrying the open application gets it back instead of a 409.
  if (auto existing = refund_by_key(*conn, me.user_id, a.idempotency_key)) return *existing;
  if (has_refund_in_progress(*conn, me.user_id)) throw ApiError(409, kInProgressText);
  NewRefundRequest r;
  r.user_id = me.user_id;
  r.kind = kind;
  r.reason = a.reason;
  r.idempotency_key = a.idempotency_key;
  // draw sets the amount and the orders on r, and it may throw its own 409 when nothing is
  // refundable.
  draw(*conn, now, r);
  const std::string id = insert_refund_request(*conn, r, now);
  // Read back before commit, so the reply shows the row exactly as stored.
  json out = refund_by_id(*conn, id);
  tx.commit();
  return out;
}

// Puts every refundable recharge order into one application. Orders A1 of 3000000 and A2 of
// 2000000 add 5000000 to amount_micros and give the order_no "A1,A2".
Reply apply_recharge_refund(RequestContext& ctx) {
  const std::string user_id = ctx.user().user_id;
  return apply(ctx, "recharge", "申请充值退款", [&](Connection& conn, std::int64_t now, NewRefundRequest& r) {
    auto orders = refundable_recharge_orders(conn, user_id, now);
    if (orders.empty()) throw ApiError(409, "暂无可退款金额");
    for (const auto& o : orders) {
      r.amount_micros += o.micros;
      r.orders.emplace_back(o.order_id, o.micros);
      if (!r.order_no.empty()) r.order_no += ",";
      r.order_no += o.out_trade_no;
    }
  });
}

// Refunds a single subscription order. A non-positive amount from refundable_subscription_micros
// means the order is not refundable and ends in a 409.
Reply apply_subscription_refund(RequestContext& ctx) {
  const std::string user_id = ctx.user().user_id;
  return apply(ctx, "subscription", "申请订阅退款", [&](Connection& conn, std::int64_t now, NewRefundRequest& r) {
    RefundableOrder order;
    const std::int64_t micros = refundable_subscription_micros(conn, user_id, now, &order);
    if (micros <= 0) throw ApiError(409, "订阅需在开通 24 小时内且余额未使用");
    r.amount_micros = micros;
    r.order_no = order.out_trade_no;
    r.orders.emplace_back(order.order_id, micros);
  });
}

}  // namespace

// All five routes require usage:read, the two POSTs that create refund applications included. The
// demo seed runs at startup.
void install_billing_record_routes(App& app) {
  Routes r = app.routes();
  r.get("/billing/recharge-orders", Guard::needs("usage:read"), list_orders);
  r.get("/billing/gift-entries", Guard::needs("usage:read"), list_gifts);
  r.get("/billing/refund-requests", Guard::needs("usage:read"), list_refunds);
  r.post("/billing/refund-requests", Guard::needs("usage:read"), apply_recharge_refund);
  r.post("/billing/subscription-refund-requests", Guard::needs("usage:read"), apply_subscription_refund);
  app.on_start(seed_billing_records_demo);
}

}  // namespace orvane
