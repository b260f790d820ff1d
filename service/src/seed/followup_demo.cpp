/*
 * Seeds the X direct-message demo. It first fills a shared directory of platform users. Then, for
 * each demo content user who already has an X account in error state, it adds three new accounts,
 * three bindings, a message thread, lead profiles, four follow-up sequences and enrollments in
 * four states. seed_followup_demo runs only after the 'demo_seeded' marker exists and before its
 * own 'followup_seeded' marker does, all in one transaction. Lead ids follow the
 * "ld_demo_<salt>_<nn>" form, and updates and enrollments for a lead take effect only where that
 * lead exists for the user. Several names and texts hold markup, bidirectional control characters
 * or overlong strings.
 */
#include "seed/followup_demo.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "seed/content_demo.h"

namespace orvane {

namespace {

using json = nlohmann::json;

// The fields are raw pointers; the overlong display name points into the function-static
// long_name.
struct PlatformUser {
  const char* id;
  const char* username;
  const char* display_name;
};

// 320 'W' characters, appended to "Longname" for one display name.
const std::string kLongName(320, 'W');

// The platform's users the demo accounts talk to. The last four are the reserved demo
// leads' own profiles; "openbuilder" has never been messaged, so only @username finds it.
std::vector<PlatformUser> platform_users() {
  // Static, so the pointer taken by c_str() below stays valid after the vector is returned.
  static const std::string long_name = "Longname" + kLongName;
  // The order fixes the indexes used elsewhere: index 5 has an empty username, indexes 6 to 9 are
  // the lead profiles, and index 10 appears only in the directory.
  return {
      {"1846100001", "chensiyuan", "陈思远"},
      {"1846100002", "mayalin_design", "Maya Lin"},
      {"1846100003", "xss_probe", "<img src=x onerror=\"window.__xss=1\">"},
      {"1846100004", "script_kid", "<script>window.__xss=1</script>"},
      {"1846100005", "rtl_mark", "\u202Eevil_rtl\u202C 王"},
      {"1846100006", "", long_name.c_str()},
      {"1846100007", "zhou_xt", "周晓彤"},
      {"1846100008", "liwenbo", "李文博"},
      {"1846100009", "zhaoyiming", "赵一鸣"},
      {"1846100010", "gracewu", "Grace Wu"},
      {"1846100011", "openbuilder", "开源建造者"},
  };
}

// One message on the main account; hours_ago counts back from now.
struct Line {
  int peer;  // index into platform_users()
  bool outbound;
  const char* text;
  int hours_ago;
};

// A row with a null text is stored with the overlong long_text built in seed_user.
const Line kThread[] = {
    {0, false, "你好，看到你们的冬季上新帖，想了解一下企业版的价格。", 50},
    {0, true, "你好陈先生，企业版按席位计费，我把报价单发你邮箱可以吗？", 49},
    {0, false, "可以，邮箱是 chen@example.com", 48},
    {1, false, "Love the new campaign visuals! Are you open to collaborations?", 30},
    {1, true, "Thanks Maya! Yes, let's set up a call next week.", 29},
    {2, false, "<img src=x onerror=\"window.__xss=1\"> 你好", 20},
    {3, false, "<script>window.__xss=1</script>请回复", 18},
    {4, false, "\u202E这条消息带有从右到左的控制符\u202C", 12},
    {5, false, nullptr, 6},  // an overlong text, filled in below
    {6, true, "你好晓彤，感谢关注，我们的试用名额已为你保留。", 26},
    {7, false, "想预约一次产品演示。", 40},
    {8, true, "赵先生，合同已经发到你邮箱，请查收。", 72},
    {9, false, "Is there a discount for startups?", 8},
};

// Builds the list once into a static vector, so every call returns a reference into the same
// storage.
const PlatformUser& user_at(int i) {
  static const std::vector<PlatformUser> users = platform_users();
  return users[static_cast<std::size_t>(i)];
}

// Adds an active, healthy X content account whose last check time is its creation time.
std::string insert_account(Connection& conn, const std::string& user_id, const std::string& name, std::int64_t at) {
  std::string id = new_id();
  conn.run("INSERT INTO platform_accounts(id, user_id, platform_code, account_name, account_type, status, health, "
           "last_checked_at, check_health, created_at) VALUES (?, ?, 'x_twitter', ?, 'content', 'active', 'healthy', "
           "?, 'healthy', ?)",
           id, user_id, name, at, at);
  return id;
}

// Binds an account as an X direct-message channel with the given status.
std::string bind_account(Connection& conn, const std::string& user_id, const std::string& account_id, const char* status,
                 std::int64_t at) {
  std::string id = new_id();
  conn.run("INSERT INTO dm_bindings(id, user_id, channel_code, account_id, status, created_at) "
           "VALUES (?, ?, 'x_twitter', ?, ?, ?)",
           id, user_id, account_id, std::string(status), at);
  return id;
}

// One sequence step that waits `wait` hours and then sends `text` through `binding`.
json step(int wait, const std::string& binding, const std::string& text) {
  return json{{"wait_hours", wait}, {"send", {{"binding_id", binding}, {"text", text}}}};
}

// Stores the DSL as serialized JSON at version 1, with the created and updated times both set to
// `at`.
std::string add_sequence(Connection& conn, const std::string& user_id, const std::string& name, const char* status,
                         const json& dsl, std::int64_t at) {
  std::string id = new_id();
  conn.run("INSERT INTO dm_sequences(id, user_id, name, status, dsl, version, created_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
           id, user_id, name, std::string(status), dsl.dump(), at, at);
  return id;
}

void add_enrollment(Connection& conn, const std::string& user_id, const std::string& sequence_id,
                    const std::string& name, const json& dsl, const std::string& lead_id, const char* status, int step,
                    std::optional<std::int64_t> next_run, std::optional<std::string> reason, std::int64_t at) {
  // Adds the enrollment only when the lead exists and belongs to this user; otherwise it adds
  // nothing.
  if (conn.scalar("SELECT COUNT(*) FROM leads WHERE id = ? AND user_id = ?", lead_id, user_id) == 0) return;
  conn.run("INSERT INTO dm_enrollments(id, user_id, sequence_id, lead_id, sequence_name, dsl, version, status, "
           "current_step, next_run_at, exit_reason, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
           new_id(), user_id, sequence_id, lead_id, name, dsl.dump(), std::string(status), step, next_run, reason, at, at);
}

void seed_user(Connection& conn, const std::string& user_id, int salt, std::int64_t now) {
  // Only a user who already works with X gets the messaging demo: a user without an X
  // account keeps the account page's X authorisation to try, and shows the empty tabs.
  auto lapsed = conn.query("SELECT id FROM platform_accounts WHERE user_id = ? AND platform_code = 'x_twitter' AND "
                           "health = 'error' LIMIT 1",
                           user_id);
  // A user with no X account in error state gets nothing from this seed.
  if (!lapsed.step()) return;
  const std::string lapsed_account = lapsed.text(0);
  // The new accounts and bindings are created an hour apart from ten days ago, so created_at
  // orders them.
  const std::int64_t at = now - 10 * kDayMs;
  const std::string main_account = insert_account(conn, user_id, "orvane_cn", at);
  const std::string spare_account = insert_account(conn, user_id, "orvane_support", at + kHourMs);
  insert_account(conn, user_id, "orvane_events", at + 2 * kHourMs);
  const std::string main = bind_account(conn, user_id, main_account, "active", at + 3 * kHourMs);
  // The spare account's binding is disabled, and the third account gets no binding at all.
  bind_account(conn, user_id, spare_account, "disabled", at + 4 * kHourMs);
  // The X account whose token has lapsed stays bound: sending through it is refused.
  bind_account(conn, user_id, lapsed_account, "active", at + 5 * kHourMs);

  // A fixed prefix followed by 320 'M' characters.
  const std::string long_text = "超长消息" + std::string(320, 'M');
  // Each message is shifted back by `salt` minutes, so the two users' threads carry different
  // timestamps.
  for (const auto& l : kThread) {
    conn.run("INSERT INTO dm_messages(id, account_id, peer_id, direction, text, created_at) VALUES (?, ?, ?, ?, ?, ?)",
             new_id(), main_account, std::string(user_at(l.peer).id), std::string(l.outbound ? "outbound" : "inbound"),
             l.text ? std::string(l.text) : long_text, now - l.hours_ago * kHourMs - salt * kMinuteMs);
  }
  {
    // One inbound message from platform user 1 on the lapsed account, nine days old.
    conn.run("INSERT INTO dm_messages(id, account_id, peer_id, direction, text, created_at) VALUES (?, ?, ?, 'inbound', ?, ?)",
             new_id(), lapsed_account, std::string(user_at(1).id), std::string("Hi, is this account still active?"),
             now - 9 * kDayMs);
  }

  // The reserved leads came in through X: their profiles are the last four platform users.
  for (int n = 1; n <= 4; ++n) {
    char lead[32];
    std::snprintf(lead, sizeof lead, "ld_demo_%d_%02d", salt, n);
    // Leads 1 to 4 take the profiles of platform users 6 to 9; the UPDATE matches nothing when the
    // lead does not exist.
    conn.run("UPDATE leads SET dm_user_id = ? WHERE id = ? AND user_id = ?", std::string(user_at(5 + n).id),
             std::string(lead), user_id);
  }

  // A manual trigger with three steps: send at once; after 72 hours, branch on whether the lead
  // status is following, with an else text; after 48 more hours, send only when the lead score is
  // at least 70, with no else.
  json greeting = {{"trigger", {{"type", "manual"}}},
                   {"steps",
                    {step(0, main, "你好，感谢关注橙帆！我是你的专属顾问，有任何问题都可以直接私信我。"),
                     {{"wait_hours", 72},
                      {"when", {{"lead_status", "following"}}},
                      {"send", {{"binding_id", main}, {"text", "上次聊到的方案整理好了，方便约个时间详细聊聊吗？"}}},
                      {"else", {{"binding_id", main}, {"text", "最近有一场线上分享会，欢迎来听听。"}}}},
                     {{"wait_hours", 48},
                      {"when", {{"lead_score_gte", 70}}},
                      {"send", {{"binding_id", main}, {"text", "本周签约可享首年 8 折，名额有限。"}}}}}}};
  json after_lead = {{"trigger", {{"type", "lead_created"}}},
                     {"steps", {step(72, main, "留资三天了，产品试用还顺利吗？")}}};
  json on_following = {{"trigger", {{"type", "lead_status_changed"}, {"status", "following"}}},
                       {"steps", {step(24, main, "已安排顾问跟进，请留意私信。")}}};
  // The step text contains markup.
  json hostile = {{"trigger", {{"type", "manual"}}}, {"steps", {step(24, main, "<b>加粗</b>不应生效")}}};
  // Only the first sequence's id is kept, because every enrollment below uses it.
  const std::string seq1 = add_sequence(conn, user_id, "新线索首日问候", "active", greeting, at + 6 * kHourMs);
  add_sequence(conn, user_id, "留资后 3 天跟进", "paused", after_lead, at + 7 * kHourMs);
  add_sequence(conn, user_id, "转为跟进中后提醒", "draft", on_following, at + 8 * kHourMs);
  add_sequence(conn, user_id, "<img src=x onerror=\"window.__xss=1\">\u202E序列", "draft", hostile, at + 9 * kHourMs);

  // Builds the same id format as the lead update above, so both refer to the same rows.
  auto lead = [&](int n) {
    char id[32];
    std::snprintf(id, sizeof id, "ld_demo_%d_%02d", salt, n);
    return std::string(id);
  };
  const std::string name = "新线索首日问候";
  // Lead 1 is running at step 1 with its next run in 30 hours, lead 2 completed at step 2, lead 3
  // exited at step 1 with a reason, and lead 4 failed at step 0 with a reason.
  add_enrollment(conn, user_id, seq1, name, greeting, lead(1), "running", 1, now + 30 * kHourMs, std::nullopt,
                 now - 2 * kDayMs);
  add_enrollment(conn, user_id, seq1, name, greeting, lead(2), "completed", 2, std::nullopt, std::nullopt,
                 now - 8 * kDayMs);
  add_enrollment(conn, user_id, seq1, name, greeting, lead(3), "exited", 1, std::nullopt, std::string("线索已转化"),
                 now - 6 * kDayMs);
  add_enrollment(conn, user_id, seq1, name, greeting, lead(4), "failed", 0, std::nullopt,
                 std::string("私信账号授权已失效，请到「账号」重新授权后再发送"), now - 4 * kDayMs);
}

}  // namespace

void seed_followup_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'followup_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  // INSERT OR IGNORE keeps any directory entry that would conflict.
  for (const auto& u : platform_users()) {
    conn->run("INSERT OR IGNORE INTO dm_directory(user_id, username, display_name, avatar_url) VALUES (?, ?, ?, NULL)",
              std::string(u.id), std::string(u.username), std::string(u.display_name));
  }
  // Each user's salt is passed on, so the lead ids built in seed_user match the leads seeded for
  // that user.
  for_each_demo_content_user(*conn, [&](const std::string& user_id, int salt) { seed_user(*conn, user_id, salt, now); });
  conn->run("INSERT INTO service_meta(key, value) VALUES ('followup_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
