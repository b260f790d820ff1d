#pragma once

// The strategy loop: topic weights from content performance, A/B tests between two
// content items, and the feedback / rhythm / PDCA suggestions a person adopts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using json = nlohmann::json;

class Connection;

// --- Performance figures ---

// What a publication achieved. Publish records carry the platform's own figures
// (impressions, likes, replies, reposts); until short-link events are recorded per
// record, every interaction counts as a click, a reply as a lead and a repost as a
// consultation. That keeps leads and consultations within clicks, so every rate is a
// proportion.
struct Performance {
  std::int64_t publications = 0;
  std::int64_t impressions = 0;
  std::int64_t clicks = 0;
  std::int64_t leads = 0;
  std::int64_t consultations = 0;

  void add(const Performance& other);
};

Performance performance_of_metrics(const json& metrics);

// hits out of sample, e.g. clicks out of impressions.
struct Proportion {
  std::int64_t hits = 0;
  std::int64_t sample = 0;

  double rate() const { return sample > 0 ? static_cast<double>(hits) / static_cast<double>(sample) : 0.0; }
};

// click_rate: clicks / impressions; lead_rate: leads / clicks; consultation_rate: consultations / clicks.
bool is_metric(const std::string& metric);
Proportion proportion_for(const std::string& metric, const Performance& p);

// Two-sided p value of the pooled two-proportion z-test; nothing when either sample is
// empty. Equal rates of 0 or 1 (no variance at all) give 1.
std::optional<double> two_proportion_p_value(const Proportion& a, const Proportion& b);

// The winner ('a' or 'b') when both samples reach min_sample and p < 0.05; else nothing.
std::optional<char> ab_winner(const Proportion& a, const Proportion& b, std::int64_t min_sample);

// --- Windows (UTC days) ---

bool is_range_days(std::int64_t days);
// The first instant of a window of `range_days` UTC days that ends with today.
std::int64_t window_start_ms(std::int64_t now_ms, int range_days);
// 1 (Monday) … 7 (Sunday) of the UTC day of an instant.
int utc_weekday(std::int64_t epoch_ms);
const char* weekday_label(int weekday);

// --- Weights ---

// 0–100 per topic with data: the mean of its three rates, each relative to the best
// topic's, rounded. Topics without impressions keep kDefaultWeight.
constexpr std::int64_t kDefaultWeight = 50;
std::vector<std::int64_t> normalised_weights(const std::vector<Performance>& topics);

// The weight in effect for a topic, if any version was written.
std::optional<std::int64_t> current_weight(Connection& conn, const std::string& user_id, const std::string& topic_id);
// Appends a version to a topic's history; returns its version number.
std::int64_t write_weight_version(Connection& conn, const std::string& user_id, const std::string& topic_id,
                                  std::int64_t weight, const std::string& dimension,
                                  const std::optional<std::string>& reason,
                                  const std::optional<std::string>& suggestion_id, std::int64_t at_ms);

// --- Reads ---

json list_weights(Connection& conn, const std::string& user_id);
// Nothing when the topic is not the user's.
std::optional<json> weight_history(Connection& conn, const std::string& user_id, const std::string& topic_id);
json list_ab_tests(Connection& conn, const std::string& user_id);
std::optional<json> ab_test_json(Connection& conn, const std::string& user_id, const std::string& id);
json list_suggestions(Connection& conn, const std::string& user_id);
std::optional<json> suggestion_json(Connection& conn, const std::string& user_id, const std::string& id);
json content_options(Connection& conn, const std::string& user_id);

// --- Generation ---

// The detail of a new suggestion of each kind from the user's data in the window.
json feedback_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days);
json rhythm_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days);
json pdca_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days);
std::string suggestion_title(const std::string& type, const json& detail);

std::string insert_suggestion(Connection& conn, const std::string& user_id, const std::string& type,
                              const std::string& title, const json& detail, std::int64_t at_ms);

// --- A/B tests ---

struct NewAbTest {
  std::string name;
  std::string variant_a;
  std::string variant_b;
  std::string metric;
  int range_days = 30;
  std::int64_t min_sample = 100;
};

std::string insert_ab_test(Connection& conn, const std::string& user_id, const NewAbTest& t, std::int64_t now_ms);
// Re-reads both variants' figures over the test's window: a significant winner ends the
// test, and so does the window running out (created_at + range_days) without one.
void evaluate_ab_test(Connection& conn, const std::string& id, std::int64_t now_ms);

// --- Suggestion state ---

// pending → adopted | dismissed; adopted → rolled_back. Adopting a feedback suggestion
// writes its weights as new versions and rolling it back writes the replaced ones back.
// Refusals are ApiError(409).
void adopt_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms);
void dismiss_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms);
void roll_back_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms);

}  // namespace orvane
