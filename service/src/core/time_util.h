#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// ISO 8601 in UTC with milliseconds, e.g. 2026-12-15T12:00:00.000Z.
std::string iso_utc(std::int64_t epoch_ms);
// Compact stamp for file names, e.g. 20261215-120000.
std::string file_stamp_utc(std::int64_t epoch_ms);

}  // namespace orvane
