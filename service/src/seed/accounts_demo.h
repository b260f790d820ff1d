#pragma once

#include <cstdint>

namespace orvane {

class Connection;

// Platform options, the demo users' platform accounts and their authorisations,
// and WeChat-side authorisations waiting to be synced.
void seed_accounts_demo(Connection& conn, std::int64_t now_ms);

}  // namespace orvane
