/*
 * Splits request paths into segments, registers routes with their pattern already split, and
 * resolves a method plus raw path to one route and its named parameters. Router::add rejects a
 * pattern without a leading slash, and a pattern whose method and literal/placeholder shape repeat
 * an earlier route. Router::match splits the raw path, percent-decodes each segment, then scans
 * every route of the same length. While scanning it collects the methods that fit the path and
 * keeps the most specific route for the asked method. Routes is a thin front that adds the API
 * prefix before handing routes to the shared Router.
 */
#include "core/router.h"

#include <algorithm>
#include <stdexcept>

namespace orvane {

// Returns no segments for an empty path or one not starting with '/'; otherwise every slash opens
// a segment, so empty ones survive: "/a//b/" gives {"a", "", "b", ""} and "/" gives {""}.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  if (path.empty() || path[0] != '/') return parts;
  std::size_t start = 1;
  while (true) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      parts.push_back(path.substr(start));
      break;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

namespace {
// Needs at least one character between the braces, so a bare "{}" counts as a literal.
bool is_placeholder(const std::string& seg) {
  return seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
}
}  // namespace

void Router::add(Route route) {
  if (route.pattern.empty() || route.pattern[0] != '/') {
    throw std::invalid_argument("route pattern must start with /: " + route.pattern);
  }
  route.segments = split_path(route.pattern);
  // Reduces every placeholder to "{}", so /x/{id} and /x/{key} under one method count as the same
  // route.
  auto shape = [](const std::vector<std::string>& segs) {
    std::vector<std::string> out;
    for (const auto& s : segs) out.push_back(is_placeholder(s) ? "{}" : s);
    return out;
  };
  for (const auto& r : routes_) {
    if (r.method == route.method && shape(r.segments) == shape(route.segments)) {
      throw std::invalid_argument("route registered twice: " + route.method + " " + route.pattern);
    }
  }
  routes_.push_back(std::move(route));
}

Router::Outcome Router::match(const std::string& method, const std::string& raw_path,
                              Match& out) const {
  std::vector<std::string> raw = split_path(raw_path);
  // A path without a leading slash yields no segments and is reported as not found before any
  // decoding.
  if (raw.empty()) return Outcome::NotFound;
  std::vector<std::string> decoded;
  decoded.reserve(raw.size());
  for (const auto& seg : raw) {
    auto d = percent_decode_segment(seg);
    // One undecodable segment rejects the whole path.
    if (!d) return Outcome::BadPath;
    decoded.push_back(std::move(*d));
  }

  // Specificity: a bit per segment, most significant first, set for literals.
  auto score = [](const Route& r) {
    // Example: /api/{id}/read scores 0b101 = 5 and /api/me/read scores 0b111 = 7, so the literal
    // route wins; only routes of equal length are ever compared.
    unsigned long long s = 0;
    for (const auto& seg : r.segments) s = (s << 1) | (is_placeholder(seg) ? 0 : 1);
    return s;
  };

  const Route* chosen = nullptr;
  std::vector<std::string> allowed;
  for (const auto& r : routes_) {
    if (r.segments.size() != decoded.size()) continue;
    bool ok = true;
    for (std::size_t i = 0; i < decoded.size() && ok; ++i) {
      // A placeholder takes any non-empty decoded segment; literals compare against decoded text,
      // not raw text.
      ok = is_placeholder(r.segments[i]) ? !decoded[i].empty() : r.segments[i] == decoded[i];
    }
    if (!ok) continue;
    if (std::find(allowed.begin(), allowed.end(), r.method) == allowed.end()) {
      allowed.push_back(r.method);
    }
    // The strict comparison keeps the earlier registration when two routes of the asked method
    // score the same.
    if (r.method == method && (!chosen || score(r) > score(*chosen))) chosen = &r;
  }
  // Filled even when the outcome is MethodNotAllowed, so the caller can list the methods that
  // would fit.
  out.allowed_methods = allowed;
  if (allowed.empty()) return Outcome::NotFound;
  if (!chosen) return Outcome::MethodNotAllowed;

  out.route = chosen;
  out.params.clear();
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto& seg = chosen->segments[i];
    // The parameter name drops the braces: segment {id} stores its decoded value under "id".
    if (is_placeholder(seg)) out.params[seg.substr(1, seg.size() - 2)] = decoded[i];
  }
  return Outcome::Found;
}

void Routes::api(const std::string& method, const std::string& pattern, Guard guard, Handler h,
                 std::size_t max_body) {
  // The prefix is joined before add, so the duplicate check and matching both see the full path.
  router_.add(Route{method, api_prefix_ + pattern, std::move(guard), std::move(h), {}, max_body});
}

void Routes::root(const std::string& method, const std::string& pattern, Guard guard, Handler h) {
  router_.add(Route{method, pattern, std::move(guard), std::move(h), {}});
}

}  // namespace orvane
