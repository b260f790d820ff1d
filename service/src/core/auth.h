#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/http.h"

namespace orvane {

class App;
class Connection;

struct IssuedToken {
  std::string token;  // handed to the client once, never stored
  std::int64_t expires_at_ms;
};

// A fresh bearer token (256 random bits); only its SHA-256 is stored.
IssuedToken issue_token(App& app, Connection& conn, const std::string& user_id);

// The bearer token of an "Authorization: Bearer ..." header, if well formed.
std::optional<std::string> bearer_token(const RequestContext& ctx);

// Resolves the caller from the request's bearer token. Nothing when no token was
// sent; throws 401 for an unknown, expired or revoked token or a disabled user.
std::optional<Principal> authenticate(App& app, const RequestContext& ctx);

// Loads roles and the union of their permission codes.
Principal load_principal(Connection& conn, const std::string& user_id);

// How records name a user to others: the nickname, else the phone.
std::string user_display_name(Connection& conn, const std::string& user_id);

// Guards for use inside handlers (routes usually declare them through Guard).
const Principal& require_auth(const RequestContext& ctx);
void require_permission(const RequestContext& ctx, const std::string& code);

}  // namespace orvane
