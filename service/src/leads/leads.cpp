/*
 * Keeps the lead pool: it creates, changes, lists and scores rows of the leads table, and draws
 * each lead's behaviour trail from tracking_events. create_lead inserts the row, records a
 * lead_submitted event when the lead came through a form, then scores it and tells follow-up.
 * update_lead writes each field that is present, refreshes updated_at, and then tells follow-up
 * about unsubscribing and status changes. A score comes only from the lead's tracking_events rows,
 * so an event recorded later counts only once rescore_lead runs again. Listing and detail share
 * one column list and one row reader.
 */
#include "leads/leads.h"

#include <algorithm>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "followup/followup.h"

namespace orvane {

namespace {

// Limit on the owner name, counted in code points after trimming in update_lead.
constexpr std::size_t kMaxOwnerChars = 64;

// Behaviour that earns points; a lead scores each kind once, however often it happened.
struct ScoreRule {
  const char* event_type;
  const char* label;
  int points;
};
// Each rule adds its points once when at least one event of its type exists for the lead. All four
// together give 90, and recent activity brings that to 100.
constexpr ScoreRule kScoreRules[] = {
    {"lead_submitted", "提交表单留资", 20},
    {"wechat_added", "添加企业微信", 30},
    {"consultation_started", "发起咨询", 30},
    {"link_click", "点击内容短链", 10},
};
// Added when the lead's latest event is no more than three days before `now`.
constexpr int kRecentPoints = 10;
constexpr std::int64_t kRecentWindowMs = 3 * kDayMs;
// Grade bands on the capped score: 60 and up is high, 30 to 59 is medium, below 30 is low. For
// example, a form submission (20) plus recent activity (10) scores 30, which is medium.
constexpr int kHighFrom = 60;
constexpr int kMediumFrom = 30;

// Parses stored JSON text without exceptions and keeps only its string elements. Text that fails
// to parse, or is not an array, gives an empty array.
json string_array(const std::string& stored) {
  json v = json::parse(stored, nullptr, false);
  json out = json::array();
  if (!v.is_array()) return out;
  for (const auto& x : v) {
    if (x.is_string()) out.push_back(x);
  }
  return out;
}

// Same tolerance as string_array, but elements of any type are kept.
json json_array_or_empty(const std::string& stored) {
  json v = json::parse(stored, nullptr, false);
  return v.is_array() ? v : json::array();
}

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt_time(const std::optional<std::int64_t>& v) { return v ? json(iso_utc(*v)) : json(nullptr); }

// The order of these columns fixes the indices lead_of_row reads. Index 4 is the full phone.
constexpr const char* kLeadColumns =
    "id, customer_id, name, phone_masked, phone, source_content_id, source_code, channel, status, score, "
    "score_grade, score_reasons, assigned_to, tags, unsubscribed_at, created_at, updated_at";

// Builds a lead's JSON from a row selected with kLeadColumns. The full phone is added only when
// `detail` is set, so list results carry only the masked number.
json lead_of_row(Statement& st, bool detail) {
  json j{{"id", st.text(0)},
         {"customer_id", st.text(1)},
         {"name", opt(st.opt_text(2))},
         {"phone_masked", opt(st.opt_text(3))},
         {"source_content_id", opt(st.opt_text(5))},
         {"source_code", opt(st.opt_text(6))},
         {"channel", st.text(7)},
         {"status", st.text(8)},
         {"score", st.int64(9)},
         {"score_grade", st.text(10)},
         {"score_reasons", json_array_or_empty(st.text(11))},
         {"assigned_to", opt(st.opt_text(12))},
         {"tags", string_array(st.text(13))},
         {"unsubscribed_at", opt_time(st.opt_int64(14))},
         {"created_at", iso_utc(st.int64(15))},
         {"updated_at", iso_utc(st.int64(16))}};
  if (detail) j["phone"] = opt(st.opt_text(4));
  return j;
}

// LIKE with the user's text taken literally.
std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

bool is_lead_status(const std::string& status) {
  return status == "new" || status == "following" || status == "converted" || status == "lost";
}

// A valid number keeps its first three characters and everything from the eighth on, so
// 13800000001 becomes 138****0001. Text of two bytes or fewer becomes all stars. Anything else
// keeps its first and last byte.
std::string mask_phone(const std::string& phone) {
  if (is_valid_phone(phone)) return phone.substr(0, 3) + "****" + phone.substr(7);
  if (phone.size() <= 2) return std::string(phone.size(), '*');
  return phone.substr(0, 1) + "****" + phone.substr(phone.size() - 1);
}

// Each call inserts one row with quantity 1. The lead's score does not change until rescore_lead
// runs.
void record_lead_event(Connection& conn, const std::string& user_id, const std::string& lead_id,
                       const std::string& event_type, const std::optional<std::string>& content_id,
                       const std::optional<std::string>& code, const std::string& channel,
                       const std::string& source, std::int64_t at) {
  conn.run("INSERT INTO tracking_events(id, user_id, event_type, content_id, code, channel, source, lead_id, "
           "quantity, occurred_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
           new_id(), user_id, event_type, content_id, code, channel, source, lead_id, at);
}

// Rebuilds the score from nothing each time. The reasons list the matched rules in table order,
// followed by recent_activity.
void rescore_lead(Connection& conn, const std::string& lead_id, std::int64_t now) {
  json reasons = json::array();
  int score = 0;
  for (const auto& rule : kScoreRules) {
    if (conn.scalar("SELECT COUNT(*) FROM tracking_events WHERE lead_id = ? AND event_type = ?", lead_id,
                    std::string(rule.event_type)) == 0) {
      continue;
    }
    score += rule.points;
    reasons.push_back({{"code", rule.event_type}, {"label", rule.label}, {"points", rule.points}});
  }
  // COALESCE gives 0 for a lead with no events, and the `last > 0` test treats that as never
  // active.
  const std::int64_t last = conn.scalar("SELECT COALESCE(MAX(occurred_at), 0) FROM tracking_events WHERE lead_id = ?",
                                        lead_id);
  if (last > 0 && now - last <= kRecentWindowMs) {
    score += kRecentPoints;
    reasons.push_back({{"code", "recent_activity"}, {"label", "近 3 天内活跃"}, {"points", kRecentPoints}});
  }
  // Caps the total at 100 before the grade is chosen.
  score = std::min(score, 100);
  const char* grade = score >= kHighFrom ? "high" : score >= kMediumFrom ? "medium" : "low";
  conn.run("UPDATE leads SET score = ?, score_grade = ?, score_reasons = ? WHERE id = ?", score, std::string(grade),
           reasons.dump(), lead_id);
}

std::string create_lead(Connection& conn, const NewLead& lead) {
  // A caller-supplied id or customer id is kept as given. An empty one gets a fresh value with the
  // ld_ or cu_ prefix.
  const std::string id = lead.id.empty() ? "ld_" + new_id() : lead.id;
  const std::string customer = lead.customer_id.empty() ? "cu_" + random_hex(10) : lead.customer_id;
  json tags = json::array();
  for (const auto& t : lead.tags) tags.push_back(t);
  std::optional<std::string> masked;
  if (lead.phone) masked = mask_phone(*lead.phone);
  // created_at and updated_at both start at lead.created_at. The masked phone is worked out here
  // from the phone given.
  conn.run("INSERT INTO leads(id, user_id, customer_id, name, phone, phone_masked, source_content_id, source_code, "
           "channel, status, assigned_to, tags, asset_id, variant, created_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           id, lead.user_id, customer, lead.name, lead.phone, masked, lead.source_content_id, lead.source_code,
           lead.channel, lead.status, lead.assigned_to, tags.dump(), lead.asset_id, lead.variant, lead.created_at,
           lead.created_at);
  // The event is recorded before rescoring, so the first score already counts the submission (20)
  // and recent activity (10).
  if (lead.submitted_from) {
    record_lead_event(conn, lead.user_id, id, "lead_submitted", lead.source_content_id, lead.source_code,
                      lead.channel, *lead.submitted_from, lead.created_at);
  }
  rescore_lead(conn, id, lead.created_at);
  // Follow-up runs after scoring, so it sees the lead's first score.
  followup_lead_created(conn, id, lead.created_at);
  return id;
}

LeadUpdate update_lead(Connection& conn, const std::string& user_id, const std::string& lead_id,
                       const LeadChange& change, std::int64_t now) {
  // Matching on user_id as well means another user's lead is reported as not found (404).
  auto st = conn.query("SELECT status, unsubscribed_at FROM leads WHERE id = ? AND user_id = ?", lead_id, user_id);
  if (!st.step()) throw ApiError(404, "线索不存在");
  LeadUpdate out;
  out.previous_status = st.text(0);
  out.status = out.previous_status;
  const bool was_unsubscribed = !st.is_null(1);

  if (change.status) {
    if (!is_lead_status(*change.status)) throw ApiError(400, "线索状态只能是新线索、跟进中、已转化或已流失");
    out.status = *change.status;
    conn.run("UPDATE leads SET status = ? WHERE id = ?", out.status, lead_id);
  }
  if (change.assigned_to) {
    // Trimmed before the length check. A trimmed owner that is empty is stored as NULL, which
    // clears the owner.
    const std::string owner = trim(*change.assigned_to);
    if (code_points(owner) > kMaxOwnerChars) throw ApiError(400, "负责人不能超过 64 个字符");
    conn.run("UPDATE leads SET assigned_to = ? WHERE id = ?",
             owner.empty() ? std::nullopt : std::optional<std::string>(owner), lead_id);
  }
  // Only a real change of the mark writes anything and sets a flag. Asking for the state the lead
  // is already in does nothing.
  if (change.unsubscribed) {
    if (*change.unsubscribed && !was_unsubscribed) {
      conn.run("UPDATE leads SET unsubscribed_at = ? WHERE id = ?", now, lead_id);
      out.unsubscribed_now = true;
    } else if (!*change.unsubscribed && was_unsubscribed) {
      conn.run("UPDATE leads SET unsubscribed_at = NULL WHERE id = ?", lead_id);
      out.resubscribed_now = true;
    }
  }
  // updated_at is refreshed even when the change carries no fields.
  conn.run("UPDATE leads SET updated_at = ? WHERE id = ?", now, lead_id);
  // Hooks run after all writes. status_changed fires only when the final status differs from the
  // stored one, so setting the same status again fires nothing.
  if (out.unsubscribed_now) followup_lead_unsubscribed(conn, lead_id, now);
  if (out.status != out.previous_status) followup_lead_status_changed(conn, lead_id, now);
  return out;
}

json list_leads(Connection& conn, const std::string& user_id, const LeadFilter& filter, const Paging& paging) {
  // One statement for any combination of filters: an absent filter binds NULL and matches all.
  const std::string where =
      " FROM leads WHERE user_id = ?1 AND (?2 IS NULL OR status = ?2) AND (?3 IS NULL OR channel = ?3) AND "
      "(?4 IS NULL OR name LIKE ?4 ESCAPE '\\' OR phone_masked LIKE ?4 ESCAPE '\\')";
  std::optional<std::string> pattern;
  if (filter.keyword) pattern = like_pattern(*filter.keyword);
  // The count and the page query share the same WHERE clause and the same first four bindings, so
  // `total` matches the filtered rows.
  const std::int64_t total = conn.scalar("SELECT COUNT(*)" + where, user_id, filter.status, filter.channel, pattern);
  // id DESC orders leads that share a created_at, so pages neither repeat nor skip rows.
  auto st = conn.query("SELECT " + std::string(kLeadColumns) + where +
                           " ORDER BY created_at DESC, id DESC LIMIT ?5 OFFSET ?6",
                       user_id, filter.status, filter.channel, pattern, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) items.push_back(lead_of_row(st, false));
  return paged(std::move(items), total);
}

// Returns the detail row (with the full phone) plus every event of the lead, newest first.
std::optional<json> lead_detail(Connection& conn, const std::string& user_id, const std::string& lead_id) {
  auto st = conn.query("SELECT " + std::string(kLeadColumns) + " FROM leads WHERE id = ? AND user_id = ?", lead_id,
                       user_id);
  if (!st.step()) return std::nullopt;
  json lead = lead_of_row(st, true);
  json events = json::array();
  auto ev = conn.query("SELECT event_type, content_id, code, occurred_at, channel, source FROM tracking_events "
                       "WHERE lead_id = ? ORDER BY occurred_at DESC, id DESC",
                       lead_id);
  while (ev.step()) {
    events.push_back({{"event_type", ev.text(0)},
                      {"content_id", opt(ev.opt_text(1))},
                      {"code", opt(ev.opt_text(2))},
                      {"occurred_at", iso_utc(ev.int64(3))},
                      {"channel", ev.text(4)},
                      {"source", ev.text(5)}});
  }
  lead["events"] = std::move(events);
  return lead;
}

// Counts all of the user's leads, three of the four statuses (lost is not counted on its own), and
// the user's capture assets.
json catch_summary(Connection& conn, const std::string& user_id) {
  auto count = [&](const char* status) {
    return conn.scalar("SELECT COUNT(*) FROM leads WHERE user_id = ? AND status = ?", user_id, std::string(status));
  };
  return json{{"leads_total", conn.scalar("SELECT COUNT(*) FROM leads WHERE user_id = ?", user_id)},
              {"leads_new", count("new")},
              {"leads_following", count("following")},
              {"leads_converted", count("converted")},
              {"assets", conn.scalar("SELECT COUNT(*) FROM capture_assets WHERE user_id = ?", user_id)}};
}

}  // namespace orvane
