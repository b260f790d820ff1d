/*
 * Reads page and page_size from the query, refuses anything but positive whole numbers with 400,
 * and wraps list results as {items, total}.
 */
#include "core/paging.h"

namespace orvane {

namespace {
std::int64_t positive_int(const std::string& text, const std::string& name) {
  // The 9-digit limit keeps stoll in range; "0", "-1", "1e3" and "" all end as v = 0 and the 400.
  bool ok = !text.empty() && text.size() <= 9;
  for (char c : text) ok = ok && c >= '0' && c <= '9';
  std::int64_t v = ok ? std::stoll(text) : 0;
  if (v < 1) throw ApiError(400, "分页参数 " + name + " 必须是正整数");
  return v;
}
}  // namespace

Paging parse_paging(const RequestContext& ctx) {
  Paging p;
  if (auto v = ctx.query_value("page")) p.page = positive_int(*v, "page");
  if (auto v = ctx.query_value("page_size")) p.page_size = positive_int(*v, "page_size");
  // A page_size that is too large is clamped rather than refused: 500 becomes 100.
  if (p.page_size > kMaxPageSize) p.page_size = kMaxPageSize;
  return p;
}

json paged(json items, std::int64_t total) {
  // Anything that is not an array becomes an empty list.
  if (!items.is_array()) items = json::array();
  return json{{"items", std::move(items)}, {"total", total}};
}

bool parse_bool_query(const RequestContext& ctx, const std::string& name, bool fallback) {
  auto v = ctx.query_value(name);
  if (!v) return fallback;
  // Only the exact lower-case words count; "1" or "True" gets a 400.
  if (*v == "true") return true;
  if (*v == "false") return false;
  throw ApiError(400, "参数 " + name + " 只能是 true 或 false");
}

}  // namespace orvane
