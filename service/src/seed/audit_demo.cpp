/*
 * Writes the audit log's demo entries once, after the base demo data exists. A table of entry
 * templates describes one round of a working day, and a table of actors says who acted, through
 * which channel, and from what address and device. The seeder plays the round kRounds times, pairs
 * each template with an actor, gives the entry a time within the last six days and passes it to
 * record_audit with that time. The entries and the audit_seeded marker are written in one
 * transaction, with the marker last before commit.
 */
#include "seed/audit_demo.h"

#include <optional>
#include <string>

#include "core/app.h"
#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"

namespace orvane {

namespace {

// Shape of one entry. For target_type "api" the prefix is the whole target id, such as a request
// line. For any other type it is joined with "_demo_" and 100 plus the entry index, so "ci" at
// index 3 becomes "ci_demo_103". A null error code, outcome, before or after leaves that field
// unset.
struct Template {
  const char* action;
  const char* target_type;
  const char* target_prefix;
  bool allowed;
  const char* error_code;  // nullptr: none
  const char* outcome;     // nullptr: none
  const char* before;      // JSON text, nullptr: none
  const char* after;
};

// One round of a working day; the seed plays several rounds with other actors and records.
const Template kRound[] = {
    {"content:review", "content_item", "ci", true, nullptr, "approved", R"({"status":"pending_review"})",
     R"({"status":"approved"})"},
    {"content:publish", "content_item", "ci", true, nullptr, "queued",
     R"({"status":"approved"})", R"({"status":"approved","publish_mode":"platform","platform":"xiaohongshu"})"},
    {"approval:decide", "approval_form", "ap", true, nullptr, "approved", R"({"status":"pending"})",
     R"({"status":"approved","comment":"术后护理说明已补充，同意发布"})"},
    {"content:publish", "content_item", "ci", false, "approval_required", nullptr, nullptr, nullptr},
    {"task:retry", "task", "tk", true, nullptr, "requeued", R"({"status":"failed","attempts":1})",
     R"({"status":"pending","attempts":2})"},
    {"compliance:write", "api", "PUT /api/v1/compliance", false, "permission_denied", nullptr, nullptr, nullptr},
    {"credential:rotate", "credential", "cr", true, nullptr, "rotated",
     R"({"platform":"wechat_mp","app_secret":{"has_value":true}})",
     R"({"platform":"wechat_mp","app_secret":{"has_value":true},"rotated":true})"},
    {"content:review", "content_item", "ci", true, nullptr, "rejected", R"({"status":"approved"})",
     R"({"status":"rejected"})"},
    {"approval:decide", "approval_form", "ap", false, "already_decided", nullptr, nullptr, nullptr},
    {"compliance:write", "compliance_rules", "default", true, nullptr, "saved",
     R"({"manual_industries":["medical_beauty"],"sensitive_words":12})",
     R"({"manual_industries":["medical_beauty","education"],"sensitive_words":14})"},
    {"task:retry", "task", "tk", false, "task_not_failed", nullptr, nullptr, nullptr},
    {"content:publish", "content_item", "ci", true, nullptr, nullptr, nullptr, nullptr},
    {"credential:rotate", "api", "POST /api/v1/credentials/rotate", false, "permission_denied", nullptr, nullptr,
     nullptr},
    {"approval:decide", "approval_form", "ap", true, "notice_failed", "rejected", R"({"status":"pending"})",
     R"({"status":"rejected","comment":"功效表述需要临床依据"})"},
    {"content:review", "content_item", "ci", false, "factual_confirmation_needed", nullptr,
     R"({"status":"pending_review"})", nullptr},
    {"content:publish", "content_item", "ci", true, nullptr, "published", R"({"status":"approved"})",
     R"({"status":"published","publish_url":"https://www.xiaohongshu.com/explore/demo"})"},
};

struct Actor {
  const char* name;
  const char* channel;
  const char* ip;      // nullptr: not known
  const char* device;  // nullptr: not known
};

const Actor kActors[] = {
    {"演示管理员", "desktop", "10.8.0.12", "Orvane Desktop 1.4.2 (Windows 11; x64)"},
    {"运营小林", "agent", nullptr, nullptr},
    {"运营小林", "desktop", "192.168.31.27", "Orvane Desktop 1.4.2 (macOS 14.5; arm64)"},
    {"演示管理员", "agent", "10.8.0.12", nullptr},
    {"财务小周", "desktop", nullptr, "Orvane Desktop 1.4.1 (Windows 10; x64)"},
};

// Four rounds of the 16 templates give 64 entries.
constexpr int kRounds = 4;

}  // namespace

void seed_audit_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'audit_seeded'") > 0) return;
  // Without the demo_seeded marker this returns before writing anything, its own marker included,
  // so a later call can still seed.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  // Derived from the table, so adding a template changes the entry count and the spacing of the
  // times below.
  const int per_round = static_cast<int>(std::size(kRound));
  const int count = kRounds * per_round;
  Transaction tx(*conn);
  for (int i = 0; i < count; ++i) {
    const Template& t = kRound[i % per_round];
    // The actor index is (3i + i/16) mod 5. For example, i = 0 gives 0, i = 1 gives 3 and i = 16
    // gives 4, so neighbouring entries change actor and a template meets different actors in
    // different rounds.
    const Actor& a = kActors[(i * 3 + i / per_round) % std::size(kActors)];
    // Spread over the last six days, the oldest first, a little over two hours apart.
    const std::int64_t at = now - 6 * kDayMs + static_cast<std::int64_t>(i) * (6 * kDayMs - kHourMs) / count;
    // With 64 entries the time above steps by 8,043,750 ms, about 2 h 14 min. Multiplying before
    // dividing keeps the remainder, and the last entry, i = 63, falls about 3 h 14 min before now.
    // Address and device stay unset when the actor has none.
    AuditOrigin origin;
    origin.actor_name = a.name;
    origin.channel = a.channel;
    if (a.ip) origin.ip_address = std::string(a.ip);
    if (a.device) origin.device = std::string(a.device);
    // Entries the agent wrote on its own carry no request id.
    if (std::string(a.channel) == "desktop") origin.request_id = "req_demo_" + std::to_string(1000 + i);
    AuditEntry e;
    e.action = t.action;
    e.target_type = t.target_type;
    e.target_id = std::string(t.target_type) == "api" ? std::string(t.target_prefix)
                                                      : std::string(t.target_prefix) + "_demo_" + std::to_string(100 + i);
    e.allowed = t.allowed;
    if (t.error_code) e.error_code = std::string(t.error_code);
    if (t.outcome) e.outcome = std::string(t.outcome);
    // nlohmann::json::parse throws on malformed text, so a broken literal in the table throws out
    // of this function before the marker is written.
    if (t.before) e.before = nlohmann::json::parse(t.before);
    if (t.after) e.after = nlohmann::json::parse(t.after);
    e.channel = a.channel;
    // The computed time, not the clock, dates the entry.
    record_audit(*conn, at, origin, e);
  }
  conn->run("INSERT INTO service_meta(key, value) VALUES ('audit_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
