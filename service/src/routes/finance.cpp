// /finance: the platform-wide ledgers for finance staff, refund results from the
// channel and reconciliation control. Balances are never changed from here except
// through a refund the channel completed.
#include "core/app.h"
#include "core/paging.h"
#include "core/task_runner.h"
#include "core/validation.h"
#include "finance/finance.h"
#include "routes/families.h"
#include "seed/finance_demo.h"

namespace orvane {

namespace {

// Upper bound for range_days; together with the three-digit check in window_of it keeps std::stoi
// within int range and caps a window at one year.
constexpr int kMaxWindowDays = 365;

// Reads range_days from the query and defaults to 30 when it is absent. For example "045" gives
// 45, "1000" fails the length check, and "0", "-5" and "" all give a 400. The window ends at the
// app's current time.
FinanceWindow window_of(const RequestContext& ctx) {
  int days = 30;
  if (auto text = ctx.query_value("range_days")) {
    const bool digits = !text->empty() && text->size() <= 3 &&
                        text->find_first_not_of("0123456789") == std::string::npos;
    // Text that is not plain digits becomes 0, so it gets the same 400 as an out-of-range number.
    days = digits ? std::stoi(*text) : 0;
    if (days < 1 || days > kMaxWindowDays) {
      throw ApiError(400, "range_days 须为 1 到 " + std::to_string(kMaxWindowDays) + " 之间的整数");
    }
  }
  return finance_window(days, ctx.app.now_ms());
}

// A filter value that must be one of `allowed`; an empty or absent one means no filter.
std::optional<std::string> choice(const RequestContext& ctx, const std::string& name,
                                  std::initializer_list<const char*> allowed, const std::string& label) {
  // A blank value means no filter. Matching is exact and case-sensitive, so "Paid" is rejected
  // with a 400 that names both the label and the value.
  auto v = ctx.query_value(name);
  if (!v || v->empty()) return std::nullopt;
  for (const char* a : allowed) {
    if (*v == a) return v;
  }
  throw ApiError(400, "不支持的" + label + "：" + *v);
}

Reply get_overview(RequestContext& ctx) {
  const FinanceWindow w = window_of(ctx);
  // Due refunds are settled before the connection is taken, so the totals already include refunds
  // that the channel has completed.
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  return finance_overview(*conn, w);
}

Reply get_usage(RequestContext& ctx) {
  const FinanceWindow w = window_of(ctx);
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  return finance_usage(*conn, w);
}

// Unlike the other reads, this one takes no window and settles no refunds; it only lets the task
// runner move a pending run forward.
Reply get_reconciliation(RequestContext& ctx) {
  // A run still on its way finishes here if its time has come.
  ctx.app.tasks().advance();
  auto conn = ctx.app.db().acquire();
  return reconciliation_state(*conn);
}

Reply get_recharges(RequestContext& ctx) {
  const Paging paging = parse_paging(ctx);
  const FinanceWindow w = window_of(ctx);
  // Bad status or channel filters throw before settle_due_refunds runs, so a rejected request
  // changes nothing. A phone that is blank after trimming is ignored.
  OrderFilter f;
  f.status = choice(ctx, "status", {"pending", "paid", "closed", "refunding", "partially_refunded", "refunded"},
                    "订单状态");
  f.channel = choice(ctx, "channel", {"alipay", "wechat_pay"}, "支付方式");
  if (auto phone = ctx.query_value("phone")) {
    std::string p = trim(*phone);
    if (!p.empty()) f.phone = p;
  }
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  return finance_orders(*conn, w, f, ctx.app.now_ms(), paging.offset(), paging.page_size);
}

Reply get_refund_requests(RequestContext& ctx) {
  const Paging paging = parse_paging(ctx);
  const FinanceWindow w = window_of(ctx);
  auto status = choice(ctx, "status", {"pending", "approved", "processing", "succeeded", "rejected", "failed"},
                       "退款状态");
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  return finance_refunds(*conn, w, status, paging.offset(), paging.page_size);
}

// The reconciliation task is attributed to the calling user, and its reply is passed back
// unchanged.
Reply post_run(RequestContext& ctx) { return start_reconciliation_task(ctx.app, ctx.user().user_id); }

Reply post_resume(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // Billing is resumed and the state is read in one transaction, so the reply shows the resumed
  // state.
  resume_billing(*conn);
  json state = reconciliation_state(*conn);
  tx.commit();
  return state;
}

Reply post_sync(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // The refund id comes from the path, and the sync is committed before the empty reply is sent.
  sync_refund(*conn, ctx.param("id"), ctx.app.now_ms());
  tx.commit();
  return json::object();
}

}  // namespace

void install_finance_routes(App& app) {
  auto r = app.routes();
  r.get("/finance/overview", Guard::needs("finance:read"), get_overview);
  r.get("/finance/usage", Guard::needs("finance:read"), get_usage);
  r.get("/finance/reconciliation", Guard::needs("finance:read"), get_reconciliation);
  r.get("/finance/recharges", Guard::needs("finance:read"), get_recharges);
  r.get("/finance/refund-requests", Guard::needs("finance:read"), get_refund_requests);
  // Reads need finance:read, while every route that changes state needs finance:approve.
  r.post("/finance/reconciliation/run", Guard::needs("finance:approve"), post_run);
  r.post("/finance/reconciliation/resume", Guard::needs("finance:approve"), post_resume);
  r.post("/finance/refund-requests/{id}/sync", Guard::needs("finance:approve"), post_sync);
  install_refund_decisions();
  install_reconciliation(app);
  app.on_start(seed_finance_demo);
}

}  // namespace orvane
