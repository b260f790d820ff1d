/*
 * Builds the strategy views for one user from their published records, namely topic weights,
 * weekday publishing rhythm, a plan/do/check/act summary, A/B tests and suggestions, and stores
 * the state changes behind them. Each publication's platform metrics become Performance counts,
 * which are summed per topic, per weekday or per content item over a window that ends at now and
 * starts at UTC midnight range_days−1 days earlier. Generated details are saved as pending
 * suggestions. Adopting a feedback suggestion appends weight versions and records each topic's
 * prior weight, and rolling back appends versions that restore those weights. A/B tests are
 * re-evaluated against the same window until a significant winner appears or their own range has
 * passed since creation.
 */
#include "strategy/strategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

// --- Performance figures ---

void Performance::add(const Performance& other) {
  // Sums all five counters, so a total over N records has publications equal to N, because each
  // record contributes one.
  publications += other.publications;
  impressions += other.impressions;
  clicks += other.clicks;
  leads += other.leads;
  consultations += other.consultations;
}

namespace {

// A platform figure may be null or missing until it is read back.
std::int64_t count_of(const json& metrics, const char* key) {
  // Anything other than an object, including JSON that failed to parse and arrives discarded,
  // yields zero for every figure.
  if (!metrics.is_object()) return 0;
  auto it = metrics.find(key);
  if (it == metrics.end() || !it->is_number()) return 0;
  // Reads as double so that integer and float encodings both work; the cast then truncates
  // fractions.
  double v = it->get<double>();
  // Negative, NaN and infinite values become 0, so a broken platform figure can only lower a total
  // and never make it negative.
  return v > 0 && std::isfinite(v) ? static_cast<std::int64_t>(v) : 0;
}

double round_to(double v, int decimals) {
  // Half-away-from-zero rounding at the given precision, e.g. round_to(0.1234567, 6) gives
  // 0.123457.
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

std::string percent_text(double ratio) {
  char buf[32];
  // The ratio is scaled to a percentage with two decimals, e.g. 0.1234 becomes "12.34%".
  std::snprintf(buf, sizeof buf, "%.2f%%", ratio * 100);
  return buf;
}

// An absent timestamp becomes JSON null rather than a formatted time.
json opt_time(const std::optional<std::int64_t>& at) { return at ? json(iso_utc(*at)) : json(nullptr); }

}  // namespace

Performance performance_of_metrics(const json& metrics) {
  Performance p;
  // Every metrics blob stands for exactly one publication, whatever its contents.
  p.publications = 1;
  p.impressions = count_of(metrics, "impressions");
  // Replies count as leads and reposts as consultations.
  p.leads = count_of(metrics, "replies");
  p.consultations = count_of(metrics, "reposts");
  // Clicks include replies and reposts on top of likes, e.g. likes 5, replies 2, reposts 1 give
  // clicks 8, leads 2, consultations 1, so clicks are never below leads or consultations.
  p.clicks = count_of(metrics, "likes") + p.leads + p.consultations;
  return p;
}

bool is_metric(const std::string& metric) {
  return metric == "click_rate" || metric == "lead_rate" || metric == "consultation_rate";
}

Proportion proportion_for(const std::string& metric, const Performance& p) {
  // Click rate is measured against impressions, while lead and consultation rates are measured
  // against clicks.
  if (metric == "click_rate") return {p.clicks, p.impressions};
  if (metric == "lead_rate") return {p.leads, p.clicks};
  // Any metric that is not click_rate or lead_rate falls through to consultation_rate, so callers
  // should check is_metric first.
  return {p.consultations, p.clicks};
}

std::optional<double> two_proportion_p_value(const Proportion& a, const Proportion& b) {
  // With an empty side there is no test, and the caller receives nullopt rather than a p-value.
  if (a.sample <= 0 || b.sample <= 0) return std::nullopt;
  const double na = static_cast<double>(a.sample);
  const double nb = static_cast<double>(b.sample);
  // Pooled-variance two-proportion z test. Example: 30 of 100 hits against 10 of 100 gives pooled
  // 0.2, se = sqrt(0.2·0.8·0.02) ≈ 0.0566, and rates 0.3 and 0.1 give z ≈ 3.54.
  const double pooled = static_cast<double>(a.hits + b.hits) / (na + nb);
  const double se = std::sqrt(pooled * (1 - pooled) * (1 / na + 1 / nb));
  // A zero standard error occurs when both sides have no hits or both are all hits; that counts as
  // no difference (p = 1) and avoids dividing by zero.
  if (!(se > 0)) return 1.0;
  const double z = (a.rate() - b.rate()) / se;
  // Two-sided p-value from the normal tail; the z of 3.54 above gives about 0.0004.
  return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

std::optional<char> ab_winner(const Proportion& a, const Proportion& b, std::int64_t min_sample) {
  // Both variants must reach min_sample before any test is run.
  if (a.sample < min_sample || b.sample < min_sample) return std::nullopt;
  auto p = two_proportion_p_value(a, b);
  // Significance needs p strictly below 0.05, and the negated comparison also rejects a NaN p.
  if (!p || !(*p < 0.05)) return std::nullopt;
  return a.rate() > b.rate() ? 'a' : 'b';
}

// --- Windows ---

bool is_range_days(std::int64_t days) { return days == 7 || days == 30 || days == 90; }

std::int64_t window_start_ms(std::int64_t now_ms, int range_days) {
  // Floors now to UTC midnight; the double modulo keeps the floor correct for times before the
  // epoch.
  const std::int64_t today = now_ms - ((now_ms % kDayMs) + kDayMs) % kDayMs;
  // The window covers range_days calendar days including today, e.g. range 7 runs from midnight
  // six days ago up to now.
  return today - static_cast<std::int64_t>(range_days - 1) * kDayMs;
}

int utc_weekday(std::int64_t epoch_ms) {
  // Floor division, so a negative time within a day still belongs to the earlier day.
  std::int64_t days = epoch_ms / kDayMs;
  if (epoch_ms % kDayMs < 0) --days;
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

// Weekday 1 is Monday and 7 is Sunday, which matches utc_weekday; out-of-range values give an
// empty label.
const char* weekday_label(int weekday) {
  static const char* kLabels[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  return weekday >= 1 && weekday <= 7 ? kLabels[weekday - 1] : "";
}

namespace {

// One publish record joined to its content item, with its platform figures already converted.
struct Publication {
  std::string content_id;
  std::optional<std::string> topic_id;
  std::int64_t publish_time = 0;
  Performance figures;
};

// The user's live publications in the window, oldest first.
std::vector<Publication> publications_in(Connection& conn, const std::string& user_id, std::int64_t from_ms,
                                         std::int64_t to_ms) {
  // Both window bounds are inclusive, only records with status published count, and the join keeps
  // only records whose content item belongs to the same user.
  auto st = conn.query(
      "SELECT r.content_id, i.topic_id, r.publish_time, r.metrics FROM publish_records r "
      "JOIN content_items i ON i.id = r.content_id AND i.user_id = r.user_id "
      "WHERE r.user_id = ? AND r.status = 'published' AND r.publish_time >= ? AND r.publish_time <= ? "
      "ORDER BY r.publish_time, r.id",
      user_id, from_ms, to_ms);
  std::vector<Publication> out;
  while (st.step()) {
    Publication p;
    p.content_id = st.text(0);
    p.topic_id = st.opt_text(1);
    p.publish_time = st.int64(2);
    // Parsing does not throw; a bad metrics string still counts as one publication with zero
    // figures.
    p.figures = performance_of_metrics(json::parse(st.text(3), nullptr, false));
    out.push_back(std::move(p));
  }
  return out;
}

// Linear scan that totals every publication of one content item; an unknown id yields all zeros.
Performance figures_of_content(const std::vector<Publication>& pubs, const std::string& content_id) {
  Performance total;
  for (const auto& p : pubs) {
    if (p.content_id == content_id) total.add(p.figures);
  }
  return total;
}

// The three ratios of one Performance, as produced by proportion_for.
struct Rates {
  double click = 0, lead = 0, consultation = 0;
};

Rates rates_of(const Performance& p) {
  return {proportion_for("click_rate", p).rate(), proportion_for("lead_rate", p).rate(),
          proportion_for("consultation_rate", p).rate()};
}

}  // namespace

// --- Weights ---

std::vector<std::int64_t> normalised_weights(const std::vector<Performance>& topics) {
  // Each rate is scaled against the best seen among topics that have impressions, so a topic's
  // weight is relative to the user's other topics.
  Rates best;
  for (const auto& t : topics) {
    if (t.impressions <= 0) continue;
    Rates r = rates_of(t);
    best.click = std::max(best.click, r.click);
    best.lead = std::max(best.lead, r.lead);
    best.consultation = std::max(best.consultation, r.consultation);
  }
  std::vector<std::int64_t> out;
  for (const auto& t : topics) {
    if (t.impressions <= 0) {
      // A topic with no impressions in the window keeps kDefaultWeight instead of being scored as
      // zero.
      out.push_back(kDefaultWeight);
      continue;
    }
    Rates r = rates_of(t);
    double sum = 0;
    int dims = 0;
    // A dimension is averaged only when some topic scored above zero on it, so a metric nobody
    // achieved does not pull weights down.
    for (auto [rate, top] : {std::pair{r.click, best.click}, {r.lead, best.lead}, {r.consultation, best.consultation}}) {
      if (top > 0) {
        sum += rate / top;
        ++dims;
      }
    }
    // Mean of the rate-to-best ratios times 100, rounded. Example: click rates 0.04 and 0.02 with
    // lead rates 0.5 and 0.25 and no consultations give 100 and 50. If no dimension has a positive
    // best, the weight is 0.
    out.push_back(dims > 0 ? std::llround(100 * sum / dims) : 0);
  }
  // Output is index-aligned with the input topics.
  return out;
}

std::optional<std::int64_t> current_weight(Connection& conn, const std::string& user_id,
                                           const std::string& topic_id) {
  // The latest version is the current weight; nullopt means the topic has never been weighted.
  auto st = conn.query(
      "SELECT weight FROM strategy_weight_versions WHERE user_id = ? AND topic_id = ? ORDER BY version DESC LIMIT 1",
      user_id, topic_id);
  if (!st.step()) return std::nullopt;
  return st.int64(0);
}

std::int64_t write_weight_version(Connection& conn, const std::string& user_id, const std::string& topic_id,
                                  std::int64_t weight, const std::string& dimension,
                                  const std::optional<std::string>& reason,
                                  const std::optional<std::string>& suggestion_id, std::int64_t at_ms) {
  // The next version is one above the highest existing version for the topic, starting at 1.
  const std::int64_t version =
      conn.scalar("SELECT COALESCE(MAX(version), 0) FROM strategy_weight_versions WHERE topic_id = ?", topic_id) + 1;
  // Weights are clamped to 0–100 on write, so adopted or rolled-back values outside that range are
  // stored at the bound. Rows are appended and never overwritten, which keeps the full history.
  conn.run("INSERT INTO strategy_weight_versions(id, user_id, topic_id, version, weight, dimension, reason, "
           "suggestion_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           new_id(), user_id, topic_id, version, std::clamp<std::int64_t>(weight, 0, 100), dimension, reason,
           suggestion_id, at_ms);
  return version;
}

// --- Reads ---

json list_weights(Connection& conn, const std::string& user_id) {
  // Picks each topic's highest version. The LEFT JOIN keeps weights of deleted topics with an
  // empty title, and the order puts the highest weight first, which pdca_detail relies on.
  auto st = conn.query(
      "SELECT v.id, v.topic_id, COALESCE(t.title, ''), v.weight, v.version, v.reason FROM strategy_weight_versions v "
      "LEFT JOIN content_topics t ON t.id = v.topic_id WHERE v.user_id = ? AND v.version = "
      "(SELECT MAX(w.version) FROM strategy_weight_versions w WHERE w.topic_id = v.topic_id) "
      "ORDER BY v.weight DESC, t.created_at, v.topic_id",
      user_id);
  json out = json::array();
  while (st.step()) {
    out.push_back({{"id", st.text(0)},
                   {"topic_id", st.text(1)},
                   {"topic_title", st.text(2)},
                   {"weight", st.int64(3)},
                   {"version", st.int64(4)},
                   {"reason", st.opt_text(5) ? json(*st.opt_text(5)) : json(nullptr)}});
  }
  return out;
}

std::optional<json> weight_history(Connection& conn, const std::string& user_id, const std::string& topic_id) {
  // nullopt lets the caller tell a topic the user does not own apart from one that has no history
  // (an empty array).
  if (conn.scalar("SELECT COUNT(*) FROM content_topics WHERE id = ? AND user_id = ?", topic_id, user_id) == 0) {
    return std::nullopt;
  }
  auto st = conn.query(
      "SELECT id, version, weight, dimension, reason, created_at FROM strategy_weight_versions "
      "WHERE user_id = ? AND topic_id = ? ORDER BY version DESC",
      user_id, topic_id);
  json out = json::array();
  while (st.step()) {
    out.push_back({{"id", st.text(0)},
                   {"version", st.int64(1)},
                   {"weight", st.int64(2)},
                   {"dimension", st.text(3)},
                   {"reason", st.opt_text(4) ? json(*st.opt_text(4)) : json(nullptr)},
                   {"created_at", iso_utc(st.int64(5))}});
  }
  return out;
}

namespace {

constexpr const char* kAbColumns =
    "id, name, metric, sample_a, sample_b, hits_a, hits_b, winner, status, ended_at, variant_a_content_id, "
    "variant_b_content_id, range_days, min_sample, created_at";

json ab_test_from_row(const Statement& st) {
  // Proportion takes hits first, then sample: the hits_a column is index 5 and sample_a is index 3
  // in kAbColumns.
  const Proportion a{st.int64(5), st.int64(3)};
  const Proportion b{st.int64(6), st.int64(4)};
  // The p-value is recomputed from the stored counts on every read and is not a stored column.
  auto p = two_proportion_p_value(a, b);
  return json{{"id", st.text(0)},
              {"name", st.text(1)},
              {"metric", st.text(2)},
              {"sample_a", a.sample},
              {"sample_b", b.sample},
              {"rate_a", round_to(a.rate(), 6)},
              {"rate_b", round_to(b.rate(), 6)},
              {"p_value", p ? json(round_to(*p, 6)) : json(nullptr)},
              {"winner", st.opt_text(7) ? json(*st.opt_text(7)) : json(nullptr)},
              {"status", st.text(8)},
              {"ended_at", opt_time(st.opt_int64(9))},
              {"variant_a_content_id", st.text(10)},
              {"variant_b_content_id", st.text(11)},
              {"range_days", st.int64(12)},
              {"min_sample", st.int64(13)},
              {"created_at", iso_utc(st.int64(14))}};
}

constexpr const char* kSuggestionColumns =
    "id, type, title, status, created_at, adopted_at, rolled_back_at, detail";

json suggestion_from_row(const Statement& st) {
  // A detail that fails to parse is shown as an empty object instead of failing the read.
  json detail = json::parse(st.text(7), nullptr, false);
  return json{{"id", st.text(0)},
              {"type", st.text(1)},
              {"title", st.text(2)},
              {"status", st.text(3)},
              {"created_at", iso_utc(st.int64(4))},
              {"adopted_at", opt_time(st.opt_int64(5))},
              {"rolled_back_at", opt_time(st.opt_int64(6))},
              {"detail", detail.is_discarded() ? json::object() : detail}};
}

}  // namespace

json list_ab_tests(Connection& conn, const std::string& user_id) {
  // rowid breaks ties between rows created in the same millisecond, so the order stays stable.
  auto st = conn.query(std::string("SELECT ") + kAbColumns +
                           " FROM strategy_ab_tests WHERE user_id = ? ORDER BY created_at DESC, rowid DESC",
                       user_id);
  json out = json::array();
  while (st.step()) out.push_back(ab_test_from_row(st));
  return out;
}

std::optional<json> ab_test_json(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kAbColumns + " FROM strategy_ab_tests WHERE id = ? AND user_id = ?",
                       id, user_id);
  if (!st.step()) return std::nullopt;
  return ab_test_from_row(st);
}

json list_suggestions(Connection& conn, const std::string& user_id) {
  auto st = conn.query(std::string("SELECT ") + kSuggestionColumns +
                           " FROM strategy_suggestions WHERE user_id = ? ORDER BY created_at DESC, rowid DESC",
                       user_id);
  json out = json::array();
  while (st.step()) out.push_back(suggestion_from_row(st));
  return out;
}

std::optional<json> suggestion_json(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(
      std::string("SELECT ") + kSuggestionColumns + " FROM strategy_suggestions WHERE id = ? AND user_id = ?", id,
      user_id);
  if (!st.step()) return std::nullopt;
  return suggestion_from_row(st);
}

// Lists every content item of the user, newest first, with null topic fields when an item has no
// topic or the topic is gone.
json content_options(Connection& conn, const std::string& user_id) {
  auto st = conn.query(
      "SELECT i.id, i.title, i.topic_id, t.title FROM content_items i "
      "LEFT JOIN content_topics t ON t.id = i.topic_id WHERE i.user_id = ? ORDER BY i.created_at DESC, i.id",
      user_id);
  json out = json::array();
  while (st.step()) {
    out.push_back({{"content_id", st.text(0)},
                   {"title", st.text(1)},
                   {"topic_id", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)},
                   {"topic_title", st.opt_text(3) ? json(*st.opt_text(3)) : json(nullptr)}});
  }
  return out;
}

// --- Generation ---

json feedback_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days) {
  struct Topic {
    std::string id, title;
    Performance figures;
  };
  std::vector<Topic> topics;
  {
    auto st = conn.query("SELECT id, title FROM content_topics WHERE user_id = ? ORDER BY created_at, id", user_id);
    while (st.step()) topics.push_back({st.text(0), st.text(1), {}});
  }
  // Publications without a topic, or whose topic is not in the list, add to no topic.
  for (const auto& p : publications_in(conn, user_id, window_start_ms(now_ms, range_days), now_ms)) {
    for (auto& t : topics) {
      if (p.topic_id && *p.topic_id == t.id) t.figures.add(p.figures);
    }
  }
  std::vector<Performance> figures;
  for (const auto& t : topics) figures.push_back(t.figures);
  // weights[i] belongs to topics[i], and that alignment must hold until the rows are built.
  const auto weights = normalised_weights(figures);

  json rows = json::array();
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const auto& t = topics[i];
    const Rates r = rates_of(t.figures);
    std::string reason =
        t.figures.impressions > 0
            ? "点击率 " + percent_text(r.click) + " · 留资率 " + percent_text(r.lead) + " · 咨询率 " +
                  percent_text(r.consultation) + "（" + std::to_string(t.figures.publications) + " 条发布）"
            : "窗口内无发布数据，维持 " + std::to_string(kDefaultWeight);
    // The weight currently in force is included so the suggestion shows the change it would make.
    auto previous = current_weight(conn, user_id, t.id);
    rows.push_back({{"topic_id", t.id},
                    {"topic_title", t.title},
                    {"weight", weights[i]},
                    {"previous_weight", previous ? json(*previous) : json(nullptr)},
                    {"click_rate", round_to(r.click, 6)},
                    {"lead_rate", round_to(r.lead, 6)},
                    {"consultation_rate", round_to(r.consultation, 6)},
                    {"reason", reason}});
  }
  // Stable sort, so topics with equal weights stay in creation order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const json& a, const json& b) { return a["weight"].get<std::int64_t>() > b["weight"].get<std::int64_t>(); });
  return json{{"range_days", range_days}, {"topic_count", rows.size()}, {"weights", rows}};
}

json rhythm_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days) {
  const auto pubs = publications_in(conn, user_id, window_start_ms(now_ms, range_days), now_ms);
  // The ordered map makes the weekday list run Monday to Sunday.
  std::map<int, Performance> by_day;
  json records = json::array();
  for (const auto& p : pubs) {
    const int day = utc_weekday(p.publish_time);
    by_day[day].add(p.figures);
    // yyyy-MM-dd HH:mm of the ISO form: the basis is read by people.
    const std::string at = iso_utc(p.publish_time);
    records.push_back({{"weekday", weekday_label(day)},
                       {"publish_time", at.substr(0, 10) + " " + at.substr(11, 5)},
                       {"clicks", p.figures.clicks},
                       {"leads", p.figures.leads}});
  }
  json weekdays = json::array();
  int best_day = 0;
  double best_leads = -1, best_clicks = -1;
  for (const auto& [day, f] : by_day) {
    // n is at least 1 for every map entry, because each publication adds one, so the divisions are
    // safe.
    const double n = static_cast<double>(f.publications);
    const double leads_per = round_to(f.leads / n, 2);
    const double clicks_per = round_to(f.clicks / n, 2);
    weekdays.push_back({{"weekday", day},
                        {"label", weekday_label(day)},
                        {"publish_count", f.publications},
                        {"clicks", f.clicks},
                        {"leads", f.leads},
                        {"leads_per_publish", leads_per},
                        {"clicks_per_publish", clicks_per}});
    // The best day is chosen by leads per publication, then clicks per publication; strict
    // comparisons keep the earliest weekday on a full tie, and the initial −1 ensures the first
    // day is taken.
    if (leads_per > best_leads || (leads_per == best_leads && clicks_per > best_clicks)) {
      best_day = day;
      best_leads = leads_per;
      best_clicks = clicks_per;
    }
  }
  std::string note;
  // With fewer than two publications no day is recommended, even though weekday rows are still
  // returned.
  if (pubs.size() < 2) {
    note = "近 " + std::to_string(range_days) + " 天发布记录不足 2 条，先保持当前节奏，积累发布后再生成节奏建议";
  } else {
    char per[32];
    std::snprintf(per, sizeof per, "%.2f", best_leads);
    note = std::string(weekday_label(best_day)) + "每条留资最高（" + per + "），建议把重点内容排在" +
           weekday_label(best_day) + "（UTC）发布；近 " + std::to_string(range_days) + " 天共 " +
           std::to_string(pubs.size()) + " 条发布";
  }
  return json{{"range_days", range_days}, {"note", note}, {"weekdays", weekdays}, {"basis", {{"records", records}}}};
}

json pdca_detail(Connection& conn, const std::string& user_id, std::int64_t now_ms, int range_days) {
  // Assembles the four PDCA stages from topic count, current weights, windowed publications and
  // A/B tests.
  const std::int64_t topic_count = conn.scalar("SELECT COUNT(*) FROM content_topics WHERE user_id = ?", user_id);
  const json weights = list_weights(conn, user_id);
  const auto pubs = publications_in(conn, user_id, window_start_ms(now_ms, range_days), now_ms);
  std::vector<std::string> contents;
  for (const auto& p : pubs) {
    // Distinct content ids in first-publication order; the linear find is quadratic in the number
    // of publications.
    if (std::find(contents.begin(), contents.end(), p.content_id) == contents.end()) contents.push_back(p.content_id);
  }
  std::int64_t running = 0, completed = 0;
  json winners = json::array();
  // Any status other than running counts as completed. Tests arrive newest first, so the winner
  // list keeps the three newest winners.
  for (const auto& t : list_ab_tests(conn, user_id)) {
    (t["status"] == "running" ? running : completed) += 1;
    if (t["winner"].is_string() && winners.size() < 3) {
      std::string letter = t["winner"] == "a" ? "A" : "B";
      winners.push_back("「" + t["name"].get<std::string>() + "」版本 " + letter + " 胜出");
    }
  }
  const std::string days = std::to_string(range_days);

  std::string plan_detail = "尚未写入选题权重，先按选题评分排期；生成反哺建议并采纳后再调整";
  if (!weights.empty()) {
    // The first row has the highest current weight because of list_weights' ordering; a deleted
    // topic falls back to its id as the title.
    const json& top = weights[0];
    std::string title = top["topic_title"].get<std::string>();
    if (title.empty()) title = top["topic_id"].get<std::string>();
    plan_detail = "下一轮优先排期「" + title + "」（权重 " + std::to_string(top["weight"].get<std::int64_t>()) +
                  "），权重低于 40 的选题暂缓";
  }
  std::string do_detail = "近 " + days + " 天发布 " + std::to_string(pubs.size()) + " 条" +
                          (pubs.size() < 2 ? "，先完成至少 2 条发布再看节奏" : "，按节奏建议保持每周发布");
  std::string check_detail = running > 0 ? std::to_string(running) + " 个 A/B 测试运行中，样本达标后点「评估」确认结论"
                                         : "暂无运行中的 A/B 测试，可为高权重选题新建一组对比";
  std::string act_detail = winners.empty() ? "尚无胜出版本：延长观察或换一个变量再测"
                                           : "把胜出版本的写法沉淀为模板，用于同选题的下一篇内容";
  json items = json::array();
  items.push_back({{"stage", "plan"},
                   {"title", "聚焦高权重选题"},
                   {"detail", plan_detail},
                   {"basis", {"选题 " + std::to_string(topic_count) + " 个", "已写权重 " + std::to_string(weights.size()) + " 个"}}});
  items.push_back({{"stage", "do"},
                   {"title", "按窗口执行发布"},
                   {"detail", do_detail},
                   {"basis", {"发布记录 " + std::to_string(pubs.size()) + " 条", "发布内容 " + std::to_string(contents.size()) + " 篇"}}});
  items.push_back({{"stage", "check"},
                   {"title", "复核 A/B 测试"},
                   {"detail", check_detail},
                   {"basis", {"运行中 " + std::to_string(running) + " 个", "已结束 " + std::to_string(completed) + " 个"}}});
  items.push_back({{"stage", "act"}, {"title", "沉淀胜出做法"}, {"detail", act_detail}, {"basis", winners}});
  return json{{"range_days", range_days}, {"items", items}};
}

std::string suggestion_title(const std::string& type, const json& detail) {
  // Missing keys default to a 30-day range and zero topics, so any detail object produces a title.
  const std::string days = "近 " + std::to_string(detail.value("range_days", 30)) + " 天";
  if (type == "feedback") {
    return days + "选题权重反哺（" + std::to_string(detail.value("topic_count", 0)) + " 个选题）";
  }
  if (type == "rhythm") return days + "发布节奏建议";
  return days + " PDCA 改进建议";
}

std::string insert_suggestion(Connection& conn, const std::string& user_id, const std::string& type,
                              const std::string& title, const json& detail, std::int64_t at_ms) {
  const std::string id = new_id();
  // Every suggestion starts as pending, which is the only state adopt and dismiss accept; detail
  // is stored as serialized JSON.
  conn.run("INSERT INTO strategy_suggestions(id, user_id, type, title, status, detail, created_at) "
           "VALUES (?, ?, ?, ?, 'pending', ?, ?)",
           id, user_id, type, title, detail.dump(), at_ms);
  return id;
}

// --- A/B tests ---

std::string insert_ab_test(Connection& conn, const std::string& user_id, const NewAbTest& t, std::int64_t now_ms) {
  const std::string id = new_id();
  // Inserted as running and then evaluated at once, so the stored counts reflect data that already
  // exists; a test can end as completed on creation if a winner is already significant.
  conn.run("INSERT INTO strategy_ab_tests(id, user_id, name, variant_a_content_id, variant_b_content_id, metric, "
           "range_days, min_sample, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'running', ?)",
           id, user_id, t.name, t.variant_a, t.variant_b, t.metric, t.range_days, t.min_sample, now_ms);
  evaluate_ab_test(conn, id, now_ms);
  return id;
}

void evaluate_ab_test(Connection& conn, const std::string& id, std::int64_t now_ms) {
  auto st = conn.query(
      "SELECT user_id, variant_a_content_id, variant_b_content_id, metric, range_days, min_sample, created_at, status "
      "FROM strategy_ab_tests WHERE id = ?",
      id);
  // Evaluation is a no-op for an unknown id or for a test that has already ended, so finished
  // results are never recomputed.
  if (!st.step() || st.text(7) != "running") return;
  const std::string user_id = st.text(0);
  const std::string metric = st.text(3);
  const int range_days = static_cast<int>(st.int64(4));
  const std::int64_t min_sample = st.int64(5);
  // The window is anchored at now, not at the test's creation, so each evaluation counts the
  // latest range_days days.
  const auto pubs = publications_in(conn, user_id, window_start_ms(now_ms, range_days), now_ms);
  const Proportion a = proportion_for(metric, figures_of_content(pubs, st.text(1)));
  const Proportion b = proportion_for(metric, figures_of_content(pubs, st.text(2)));
  const auto winner = ab_winner(a, b, min_sample);
  // The test ends once range_days days have passed since creation, e.g. a test created at day 0
  // with range 7 ends at its first evaluation on or after day 7, with or without a winner.
  const bool window_over = now_ms >= st.int64(6) + static_cast<std::int64_t>(range_days) * kDayMs;
  const bool ends = winner.has_value() || window_over;
  // Counts and the evaluation time are written on every run; winner and ended_at are set only when
  // the test ends.
  conn.run("UPDATE strategy_ab_tests SET sample_a = ?, sample_b = ?, hits_a = ?, hits_b = ?, winner = ?, "
           "status = ?, evaluated_at = ?, ended_at = ? WHERE id = ?",
           a.sample, b.sample, a.hits, b.hits,
           winner ? std::optional<std::string>(std::string(1, *winner)) : std::nullopt,
           std::string(ends ? "completed" : "running"), now_ms,
           ends ? std::optional<std::int64_t>(now_ms) : std::nullopt, id);
}

// --- Suggestion state ---

namespace {

struct SuggestionRow {
  std::string type, title, status;
  json detail, applied;
};

SuggestionRow load_suggestion(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(
      "SELECT type, title, status, detail, applied FROM strategy_suggestions WHERE id = ? AND user_id = ?", id,
      user_id);
  if (!st.step()) throw ApiError(404, "建议不存在");
  // A null applied column is read as an empty list, and bad JSON in either column becomes a
  // discarded value that the callers skip.
  return {st.text(0), st.text(1), st.text(2), json::parse(st.text(3), nullptr, false),
          json::parse(st.opt_text(4).value_or("[]"), nullptr, false)};
}

bool topic_exists(Connection& conn, const std::string& user_id, const std::string& topic_id) {
  return conn.scalar("SELECT COUNT(*) FROM content_topics WHERE id = ? AND user_id = ?", topic_id, user_id) > 0;
}

}  // namespace

void adopt_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms) {
  SuggestionRow s = load_suggestion(conn, user_id, id);
  // Only pending suggestions can be adopted, so adopting twice is refused with 409.
  if (s.status != "pending") throw ApiError(409, "只有待采纳的建议可以采纳");
  json applied = json::array();
  // Only feedback suggestions change weights; other types are just marked adopted, with an empty
  // applied list.
  if (s.type == "feedback" && s.detail.is_object() && s.detail["weights"].is_array()) {
    for (const auto& w : s.detail["weights"]) {
      if (!w.is_object() || !w["topic_id"].is_string() || !w["weight"].is_number()) continue;
      const std::string topic = w["topic_id"];
      // A topic deleted since generation has nothing left to weigh.
      if (!topic_exists(conn, user_id, topic)) continue;
      // The weight before adoption is read before writing, so rollback can restore it; null means
      // the topic had none.
      auto previous = current_weight(conn, user_id, topic);
      auto reason = w["reason"].is_string() ? std::optional<std::string>(w["reason"].get<std::string>()) : std::nullopt;
      // The suggested weight may be fractional, so it is rounded here and then clamped in
      // write_weight_version.
      write_weight_version(conn, user_id, topic, std::llround(w["weight"].get<double>()), "performance", reason, id,
                           now_ms);
      applied.push_back({{"topic_id", topic}, {"previous_weight", previous ? json(*previous) : json(nullptr)}});
    }
  }
  // The applied list is the only record rollback uses; rolling back does not go back to the
  // suggestion's detail.
  conn.run("UPDATE strategy_suggestions SET status = 'adopted', adopted_at = ?, applied = ? WHERE id = ?", now_ms,
           applied.dump(), id);
}

void dismiss_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms) {
  SuggestionRow s = load_suggestion(conn, user_id, id);
  // Dismissal is also limited to pending suggestions, so an adopted suggestion must be rolled back
  // instead.
  if (s.status != "pending") throw ApiError(409, "只有待采纳的建议可以忽略");
  conn.run("UPDATE strategy_suggestions SET status = 'dismissed', dismissed_at = ? WHERE id = ?", now_ms, id);
}

void roll_back_suggestion(Connection& conn, const std::string& user_id, const std::string& id, std::int64_t now_ms) {
  SuggestionRow s = load_suggestion(conn, user_id, id);
  // Only adopted suggestions roll back, and the status change at the end stops a second rollback.
  if (s.status != "adopted") throw ApiError(409, "只有已采纳的建议可以回退");
  if (s.applied.is_array()) {
    for (const auto& a : s.applied) {
      if (!a.is_object() || !a["topic_id"].is_string()) continue;
      const std::string topic = a["topic_id"];
      if (!topic_exists(conn, user_id, topic)) continue;
      const bool had = a["previous_weight"].is_number();
      // A topic with no weight before adoption goes back to kDefaultWeight, since versions are
      // appended rather than deleted.
      const std::int64_t weight = had ? a["previous_weight"].get<std::int64_t>() : kDefaultWeight;
      const std::string reason = "回退「" + s.title + "」：" +
                                 (had ? std::string("恢复采纳前的权重")
                                      : "采纳前无权重，恢复默认 " + std::to_string(kDefaultWeight));
      // Rollback writes a new version, tagged rollback, that points to this suggestion, rather
      // than removing the adopted one.
      write_weight_version(conn, user_id, topic, weight, "rollback", reason, id, now_ms);
    }
  }
  conn.run("UPDATE strategy_suggestions SET status = 'rolled_back', rolled_back_at = ? WHERE id = ?", now_ms, id);
}

}  // namespace orvane
