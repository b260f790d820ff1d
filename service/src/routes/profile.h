#pragma once

#include "core/http.h"

namespace orvane {

class Connection;

// The profile as GET /auth/profile answers it.
json profile_json(Connection& conn, const Principal& principal);

}  // namespace orvane
