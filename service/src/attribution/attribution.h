#pragma once

// Attribution figures read straight from tracking_events, so the report, its
// drill-down, the lead trail and the exports never disagree about the same window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using json = nlohmann::json;

class App;
class Connection;

// Whole UTC days: today and the days-1 before it, up to the end of today.
struct Window {
  int days = 30;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;  // exclusive
};
Window window_of(std::int64_t now_ms, int days);

// "1d", "7d", "30d", "90d"; nothing (no range sent) gives 30; anything else is nothing.
std::optional<int> parse_range(const std::optional<std::string>& range);

// The channel codes the service tracks; others are reported as anomalies.
bool is_known_channel(const std::string& channel);

json attribution_report(Connection& conn, const std::string& user_id, std::int64_t now_ms, int days);
// KPIs and the 50 newest events of one content item in the window; null without events.
json content_performance(Connection& conn, const std::string& user_id, const std::string& content_id,
                         std::int64_t now_ms, int days);

// One CSV cell: quoted when it holds a separator, a quote or a line break, and led by
// "'" when a spreadsheet would read it as a formula.
std::string csv_cell(const std::string& value);
// Rows of cells as a UTF-8 file with a byte-order mark, lines ended by CRLF.
std::string csv_file(const std::vector<std::vector<std::string>>& rows);

// The report's content rows as CSV rows (a header first).
std::vector<std::vector<std::string>> contents_rows(Connection& conn, const std::string& user_id,
                                                    std::int64_t now_ms, int days);

// --- Identifiers ---

const std::vector<std::string>& code_platforms();
const std::vector<std::string>& code_channels();
// The changes the identifier page may make; archived is final.
bool is_allowed_code_change(const std::string& from, const std::string& to);

struct NewCode {
  std::string content_id;
  std::optional<std::string> content_title;
  std::string platform;
  std::string channel;
  std::string target_url;
};

// The user's content codes and the identifiers made here, newest first.
json list_codes(Connection& conn, const std::string& user_id);
json create_code(Connection& conn, const std::string& user_id, const NewCode& code, std::int64_t now_ms);
// Throws ApiError 404 for an unknown code, 409 for a change the lifecycle does not allow.
void change_code_status(Connection& conn, const std::string& user_id, const std::string& code,
                        const std::string& status, std::int64_t now_ms);
std::vector<std::vector<std::string>> code_rows(Connection& conn, const std::string& user_id,
                                                const std::string& short_link_origin);

// A visit of a short link: the target of an active code, with a click tracked; nothing
// for an unknown code or one not in effect.
std::optional<std::string> follow_short_link(Connection& conn, const std::string& code, std::int64_t now_ms);

// --- Exports ---

// The export task of the report's content rows for the window of `range_days`;
// returns the task record.
json start_contents_export(App& app, const std::string& user_id, int range_days);
// Registers the end of export runs with the task runner.
void install_export_outcome(App& app);

}  // namespace orvane
