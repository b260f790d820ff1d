#pragma once

#include <cstdint>

namespace orvane {

class Connection;

// Tasks of every type and status for the administrator and the operator, each run
// through the task runner up to `now_ms`. Runs inside the seeding transaction.
void seed_task_demo(Connection& conn, std::int64_t now_ms);

}  // namespace orvane
