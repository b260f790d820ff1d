#pragma once

#include <cstdint>

#include "core/http.h"

namespace orvane {

struct Paging {
  std::int64_t page = 1;
  std::int64_t page_size = 20;
  std::int64_t offset() const { return (page - 1) * page_size; }
};

constexpr std::int64_t kDefaultPageSize = 20;
constexpr std::int64_t kMaxPageSize = 100;

// Reads page (from 1) and page_size (default 20, capped at 100) from the query;
// anything that is not a positive whole number is refused with 400.
Paging parse_paging(const RequestContext& ctx);

// The list answer every paged endpoint gives: {items, total}.
json paged(json items, std::int64_t total);

// A query flag that must read true or false; absent gives the fallback.
bool parse_bool_query(const RequestContext& ctx, const std::string& name, bool fallback);

}  // namespace orvane
