#pragma once

#include <cstdint>

namespace orvane {

class Connection;

// Demo accounts, notifications, agreements and plans for a new database.
void seed_demo_data(Connection& conn, std::int64_t now_ms);

}  // namespace orvane
