#pragma once

// HTML reports the agent's report tool writes from the user's own data. A report is
// kept as the exact bytes it was made with: what the page saves is what the browser
// opened, however the data changes later.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Connection;
using json = nlohmann::json;

struct ReportArtifact {
  std::string id;
  std::string file_name;
  std::int64_t size_bytes = 0;
  std::int64_t created_at = 0;
};

// The record a tool call carries: artifact_id, file_name, size_bytes, created_at.
json report_artifact_json(const ReportArtifact& a);

// Builds this week's "本周内容运营周报.html" and "线索来源明细.html" from the user's
// publish records, tasks, chats and library, and keeps both. Runs in the caller's
// transaction, if any.
std::vector<ReportArtifact> create_weekly_reports(Connection& conn, const std::string& user_id,
                                                  const std::optional<std::string>& session_id,
                                                  std::int64_t now_ms);

}  // namespace orvane
