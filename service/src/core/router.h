#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/http.h"

namespace orvane {

using Handler = std::function<Reply(RequestContext&)>;

// Who may call a route. The dispatcher enforces it before the handler runs.
struct Guard {
  enum class Kind { Public, User, Permission };
  Kind kind = Kind::User;
  std::string permission;

  static Guard open() { return {Kind::Public, {}}; }
  static Guard user() { return {Kind::User, {}}; }
  static Guard needs(std::string code) { return {Kind::Permission, std::move(code)}; }
};

struct Route {
  std::string method;
  std::string pattern;  // full path, e.g. /api/v1/notifications/{id}/read
  Guard guard;
  Handler handler;
  std::vector<std::string> segments;
  // The largest request body the route reads; 0 keeps the service's JSON limit.
  std::size_t max_body = 0;
};

// Matches raw request paths against the registered patterns segment by segment.
// Splitting happens before percent-decoding, so an identifier containing "/" stays
// one segment. Literal segments win over {placeholders}.
class Router {
public:
  enum class Outcome { Found, NotFound, MethodNotAllowed, BadPath };

  struct Match {
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
    std::vector<std::string> allowed_methods;
  };

  void add(Route route);
  Outcome match(const std::string& method, const std::string& raw_path, Match& out) const;
  const std::vector<Route>& routes() const { return routes_; }

private:
  std::vector<Route> routes_;
};

// The face a path family sees: it registers its routes under the API base.
class Routes {
public:
  Routes(Router& router, std::string api_prefix)
      : router_(router), api_prefix_(std::move(api_prefix)) {}

  void get(const std::string& pattern, Guard guard, Handler h) { api("GET", pattern, guard, h); }
  // `max_body` lets one route read a body above the service's JSON limit (0: that limit).
  void post(const std::string& pattern, Guard guard, Handler h, std::size_t max_body = 0) {
    api("POST", pattern, guard, h, max_body);
  }
  void put(const std::string& pattern, Guard guard, Handler h) { api("PUT", pattern, guard, h); }
  void patch(const std::string& pattern, Guard guard, Handler h) { api("PATCH", pattern, guard, h); }
  void del(const std::string& pattern, Guard guard, Handler h) { api("DELETE", pattern, guard, h); }

  void api(const std::string& method, const std::string& pattern, Guard guard, Handler h,
           std::size_t max_body = 0);
  // Routes outside the API base, e.g. uploaded files served at the origin.
  void root(const std::string& method, const std::string& pattern, Guard guard, Handler h);

private:
  Router& router_;
  std::string api_prefix_;
};

std::vector<std::string> split_path(const std::string& path);

}  // namespace orvane
