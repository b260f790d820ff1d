/*
 * Tests the publishing service end to end through its HTTP routes and its database: manual,
 * platform, scheduled and approval-gated publication, what happens to publish records afterwards
 * (post ids, metric read-back, revocation, a local executor's start and receipt calls), the
 * content calendar, and the Shanghai-time helpers these rely on. Helpers at the top write content
 * items, topics and codes straight into the database. State is then read back either through the
 * routes or as one three-part status string. Tests move time with the service's clock, and
 * advancing it lets queued tasks run and finish, so most checks follow a fixed order: publish,
 * advance, read. Fixture and RecordsFixture provide a signed-in administrator, and RecordsFixture
 * also provides records in known states that several tests share.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "core/db.h"
#include "core/time_util.h"
#include "publishing/publishing.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Shorthand for one second in milliseconds, so clock moves read as 3 * S or 60 * S. These are the
// two amounts the tests use to see a task running and then finished.
constexpr std::int64_t S = kSecondMs;

// A content item of the user's own, with a topic and a pending content code, made
// directly so each test states exactly the item it publishes.
struct ItemSpec {
  // Stored as the item's platform_code and returned as the record's platform, e.g. "zhihu" in
  // ManualLinkPublishesAtOnce.
  std::string platform = "gzh";
  // The publish route accepts only "approved" items, so other values here set up the 409 refusals.
  std::string status = "approved";
  // Industry pack code, stored as given. "medical_beauty" makes a platform publication wait for an
  // administrator's approval form.
  std::optional<std::string> pack;
  // When set, a platform publication of the item fails with this exact text as both the record's
  // last_error and the task's error_message.
  std::optional<std::string> refusal;
};

// Writes three linked rows stamped with the service clock's now: topic "tp_<id>", the item
// pointing to it, and a pending content code "TC<id>". The code later appears as the record's
// unique_code and in the short link "/r/TC<id>". The id is returned so the call can stand wherever
// the id is needed.
std::string add_item(TestService& svc, const std::string& phone, const std::string& id, const ItemSpec& spec = {}) {
  auto conn = svc.app().db().acquire();
  const std::string user = user_id_of(svc, phone);
  const std::int64_t now = svc.clock().now_ms();
  // The topic starts as 'generated'. A successful publication moves it to 'published', which
  // item_state shows as its third part.
  conn->run("INSERT INTO content_topics(id, user_id, title, source, status, created_at) "
            "VALUES (?, ?, '测试选题', 'manual', 'generated', ?)",
            "tp_" + id, user, now);
  conn->run("INSERT INTO content_items(id, user_id, topic_id, title, body, platform_code, content_type, "
            "industry_pack_code, status, platform_refusal, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, '正文', ?, 'copy', ?, ?, ?, ?, ?)",
            id, user, "tp_" + id, "测试内容 " + id, spec.platform, spec.pack, spec.status, spec.refusal, now, now);
  // The code starts 'pending'. Publication makes it 'active' and revocation makes it 'expired'.
  conn->run("INSERT INTO content_codes(content_id, user_id, code, status, created_at, updated_at) "
            "VALUES (?, ?, ?, 'pending', ?, ?)",
            id, user, "TC" + id, now, now);
  return id;
}

// Returns the item, code and topic statuses joined by slashes, e.g. "approved/pending/generated"
// right after add_item, or "missing" when no item has the id. The left joins keep the item row
// even if its code or topic row is absent.
std::string item_state(TestService& svc, const std::string& id) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT i.status, c.status, t.status FROM content_items i "
                        "LEFT JOIN content_codes c ON c.content_id = i.id "
                        "LEFT JOIN content_topics t ON t.id = i.topic_id WHERE i.id = ?",
                        id);
  if (!st.step()) return "missing";
  return st.text(0) + "/" + st.text(1) + "/" + st.text(2);
}

// The user's active account of a platform (the demo accounts).
std::string account_of(TestService& svc, const std::string& phone, const std::string& platform) {
  // Picks the earliest-created active account, so repeated calls agree. It throws when the user
  // has no active account on that platform, which fails the calling test.
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT id FROM platform_accounts WHERE user_id = ? AND platform_code = ? "
                        "AND status = 'active' ORDER BY created_at LIMIT 1",
                        user_id_of(svc, phone), platform);
  if (!st.step()) throw std::runtime_error("no account");
  return st.text(0);
}

// The data of a read, kept past the answer's lifetime (loops over it stay valid).
json read(TestService& svc, const std::string& path, const std::string& token) {
  // A non-200 answer is recorded as a failure without stopping the test.
  Resp r = svc.get(path, token);
  EXPECT_EQ(r.status, 200) << path << " " << r.text;
  return r.data();
}

// Serialises the body to JSON and sends it through the generic request call, which is how every
// PATCH in these tests is issued.
Resp patch(TestService& svc, const std::string& path, const json& body, const std::string& token) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// Lists the caller's publish records. ManualLinkPublishesAtOnce relies on this list being newest
// first.
json records(TestService& svc, const std::string& token) {
  Resp r = svc.get("/api/v1/content/publish-records", token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// Scans the caller's full list for the id. It returns JSON null when the id is not among the
// caller's records.
json record(TestService& svc, const std::string& token, const std::string& id) {
  for (const auto& r : records(svc, token)) {
    if (r["id"] == id) return r;
  }
  return nullptr;
}

// Reads one task as its owner. Tests check its status, stage, payload, result and error_message.
json task(TestService& svc, const std::string& token, const std::string& id) {
  Resp r = svc.get("/api/v1/tasks/" + id, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// The mode decides what else the body needs: manual needs publish_url, and platform needs
// account_id and may also carry scheduled_at.
Resp publish(TestService& svc, const std::string& token, const std::string& item, const json& body) {
  return svc.post("/api/v1/content/items/" + item + "/publish", body, token);
}

// Counts rows for a content id across all users, straight from the database, so a refusal that
// left a row behind is caught no matter who owns it.
std::size_t record_count(TestService& svc, const std::string& content_id) {
  auto conn = svc.app().db().acquire();
  return static_cast<std::size_t>(
      conn->scalar("SELECT COUNT(*) FROM publish_records WHERE content_id = ?", content_id));
}

// Each test gets a fresh service. admin signs in during construction, which works only because svc
// is declared first and is therefore built first.
struct Fixture {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
};

// Only full ISO timestamps with an explicit zone pass, with calendar and clock fields validated
// and trailing text refused. For example, "2026-12-16T19:30:00-04:30" plus 4:30 is midnight UTC on
// the 17th. Feb 29 fails in 2026, which is not a leap year, but passes in 2028. Compact "+0800"
// offsets and times without seconds are accepted.
TEST(PublishingTime, ReadsIsoTimestampsWithAZoneOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  const std::int64_t dec17 = 1797465600000;  // 2026-12-17T00:00:00Z
  for (const Case& c : std::vector<Case>{{"2026-12-17T00:00:00Z", dec17},
                                         {"2026-12-17T00:00:00.000Z", dec17},
                                         {"2026-12-17T08:00:00+08:00", dec17},
                                         {"2026-12-17T08:00+0800", dec17},
                                         {"2026-12-16T19:30:00-04:30", dec17},
                                         {"2026-12-17T00:00:01.5Z", dec17 + 1500},
                                         {"2028-02-29T00:00:00Z", 1835395200000},
                                         {"2026-12-17T00:00:00", std::nullopt},
                                         {"2026-12-17 00:00:00Z", std::nullopt},
                                         {"2026-13-01T00:00:00Z", std::nullopt},
                                         {"2026-02-29T00:00:00Z", std::nullopt},
                                         {"2026-12-17T24:00:00Z", std::nullopt},
                                         {"2026-12-17T00:00:00Zjunk", std::nullopt},
                                         {"明天上午十点", std::nullopt},
                                         {"", std::nullopt}}) {
    // Two optionals compare equal only when both are empty or both hold the same milliseconds, so
    // each rejected text must give nullopt, not zero.
    EXPECT_EQ(parse_iso_timestamp(c.text), c.ms) << c.text;
  }
}

// A month is the half-open span between Shanghai (UTC+8) midnights. December 2026 starts at 00:00
// on 1 December Shanghai time, i.e. 16:00Z the day before, and ends where January starts.
TEST(PublishingTime, MonthsAreShanghaiMonths) {
  auto dec = shanghai_month_range("2026-12");
  ASSERT_TRUE(dec);
  EXPECT_EQ(iso_utc(dec->first), "2026-11-30T16:00:00.000Z");
  EXPECT_EQ(iso_utc(dec->second), "2026-12-31T16:00:00.000Z");
  auto feb = shanghai_month_range("2028-02");
  ASSERT_TRUE(feb);
  // February 2028 has 29 days, so the span is exactly 29 * kDayMs.
  EXPECT_EQ(feb->second - feb->first, 29 * kDayMs);
  // Month text must be a four-digit year, a dash, then a two-digit month from 01 to 12, with
  // nothing after it.
  for (const char* bad : {"2026-1", "2026-13", "2026-00", "202612", "2026-12-01", "", "abcd-ef"}) {
    EXPECT_FALSE(shanghai_month_range(bad)) << bad;
  }
  // Converting the range start back gives 00:00 on 1 December in Shanghai, so the offset
  // round-trips.
  ShanghaiTime t = shanghai_time_of(dec->first);
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute}), std::vector<int>({2026, 12, 1, 0, 0}));
}

// Each bad request must get the expected status and an envelope whose message contains the given
// fragment. None of them may write a record or change the item.
TEST(Publishing, RefusesWhatCannotBePublished) {
  Fixture f;
  TestService& svc = f.svc;
  add_item(svc, kAdmin, "ct_t_gzh");
  add_item(svc, kAdmin, "ct_t_review", {.status = "pending_review"});
  add_item(svc, kAdmin, "ct_t_done", {.status = "published"});
  add_item(svc, kOperator, "ct_t_theirs");
  const std::string gzh = account_of(svc, kAdmin, "gzh");
  const std::string x = account_of(svc, kAdmin, "x_twitter");
  const std::string theirs = account_of(svc, kOperator, "gzh");
  // The newest gzh account is disabled so the inactive-account refusal can be tested. The assert
  // shows the admin has at least two gzh accounts, so gzh, the earliest, stays active.
  std::string disabled;
  {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT id FROM platform_accounts WHERE user_id = ? AND platform_code = 'gzh' "
                          "ORDER BY created_at DESC LIMIT 1",
                          user_id_of(svc, kAdmin));
    ASSERT_TRUE(st.step());
    disabled = st.text(0);
    ASSERT_NE(disabled, gzh);
    conn->run("UPDATE platform_accounts SET status = 'disabled' WHERE id = ?", disabled);
  }
  // The 20-character prefix plus 2030 letters gives 2050 characters, just past the 2048 limit the
  // message names.
  const std::string long_url = "https://example.com/" + std::string(2030, 'a');

  struct Case {
    const char* what;
    std::string item;
    json body;
    int status;
    std::string message;  // a part of it
  };
  // Another user's item or account answers 404, exactly like an unknown id. This route takes only
  // manual and platform modes; local_executor is refused here.
  const std::vector<Case> cases = {
      {"not reviewed", "ct_t_review", {{"mode", "manual"}, {"publish_url", "https://a.cn/1"}}, 409,
       "只有已通过审核的内容可以发布"},
      {"published already", "ct_t_done", {{"mode", "manual"}, {"publish_url", "https://a.cn/1"}}, 409,
       "只有已通过审核的内容可以发布"},
      {"another user's item", "ct_t_theirs", {{"mode", "manual"}, {"publish_url", "https://a.cn/1"}}, 404, "内容不存在"},
      {"unknown item", "ct_t_none", {{"mode", "manual"}, {"publish_url", "https://a.cn/1"}}, 404, "内容不存在"},
      {"no mode", "ct_t_gzh", {{"publish_url", "https://a.cn/1"}}, 400, "发布方式"},
      {"local executor mode", "ct_t_gzh", {{"mode", "local_executor"}}, 400, "发布方式"},
      {"no link", "ct_t_gzh", {{"mode", "manual"}}, 400, "链接"},
      {"blank link", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", "   "}}, 400, "链接"},
      {"not http", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", "ftp://a.cn/1"}}, 400, "http"},
      {"no host", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", "https://"}}, 400, "http"},
      {"space inside", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", "https://a.cn/a b"}}, 400, "http"},
      {"too long", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", long_url}}, 400, "2048"},
      {"link not text", "ct_t_gzh", {{"mode", "manual"}, {"publish_url", 42}}, 400, "链接"},
      {"no account", "ct_t_gzh", {{"mode", "platform"}}, 400, "请选择发布账号"},
      {"account of another platform", "ct_t_gzh", {{"mode", "platform"}, {"account_id", x}}, 400, "微信公众号"},
      {"inactive account", "ct_t_gzh", {{"mode", "platform"}, {"account_id", disabled}}, 400, "不可用"},
      {"another user's account", "ct_t_gzh", {{"mode", "platform"}, {"account_id", theirs}}, 404, "发布账号不存在"},
      {"unknown account", "ct_t_gzh", {{"mode", "platform"}, {"account_id", "acc_none"}}, 404, "发布账号不存在"},
      {"time in words", "ct_t_gzh", {{"mode", "platform"}, {"account_id", gzh}, {"scheduled_at", "明天"}}, 400,
       "定时发布时间"},
      {"time without zone", "ct_t_gzh",
       {{"mode", "platform"}, {"account_id", gzh}, {"scheduled_at", "2026-12-17T10:00"}}, 400, "定时发布时间"},
      {"time not text", "ct_t_gzh", {{"mode", "platform"}, {"account_id", gzh}, {"scheduled_at", 1797465600000}},
       400, "定时发布时间"},
  };
  // All cases reuse the same items. Because each is refused, ct_t_gzh stays approved and is still
  // valid for the next case.
  for (const Case& c : cases) {
    Resp r = publish(svc, f.admin, c.item, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.text;
    ASSERT_TRUE(r.is_envelope()) << c.what;
    EXPECT_NE(r.body["message"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << r.body["message"];
  }
  // Nothing was left behind by a refusal.
  for (const char* id : {"ct_t_gzh", "ct_t_review", "ct_t_done", "ct_t_theirs"}) EXPECT_EQ(record_count(svc, id), 0u);
  // The item, its code and its topic are exactly as add_item left them.
  EXPECT_EQ(item_state(svc, "ct_t_gzh"), "approved/pending/generated");
}

// A manual publication needs no task. The record is published at the current clock time, the URL
// is trimmed of surrounding spaces, and the item, code and topic all move to their published
// states at once.
TEST(Publishing, ManualLinkPublishesAtOnce) {
  Fixture f;
  TestService& svc = f.svc;
  add_item(svc, kAdmin, "ct_t_manual", {.platform = "zhihu"});
  Resp r = publish(svc, f.admin, "ct_t_manual",
                   {{"mode", "manual"}, {"publish_url", "  https://zhuanlan.zhihu.com/p/123  "}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.data()["mode"], "manual");
  EXPECT_TRUE(r.data()["task_id"].is_null());
  const json& rec = r.data()["record"];
  EXPECT_EQ(rec["status"], "published");
  EXPECT_EQ(rec["publish_mode"], "manual");
  EXPECT_EQ(rec["platform"], "zhihu");
  EXPECT_EQ(rec["publish_url"], "https://zhuanlan.zhihu.com/p/123");
  EXPECT_EQ(rec["unique_code"], "TCct_t_manual");
  EXPECT_EQ(rec["short_link"], "/r/TCct_t_manual");
  // publish_time is the service clock's now, formatted by iso_utc, because the manual publication
  // completes within the request.
  EXPECT_EQ(rec["publish_time"], iso_utc(svc.clock().now_ms()));
  // Nothing has been read back yet: figures are null, and fetched_at is absent rather than null.
  EXPECT_TRUE(rec["metrics"]["impressions"].is_null());
  EXPECT_FALSE(rec["metrics"].contains("fetched_at"));
  EXPECT_EQ(item_state(svc, "ct_t_manual"), "published/active/published");
  EXPECT_EQ(records(svc, f.admin)[0]["id"], rec["id"]) << "newest first";
  // The item is no longer approved: a second publication is refused.
  EXPECT_EQ(publish(svc, f.admin, "ct_t_manual", {{"mode", "manual"}, {"publish_url", "https://a.cn"}}).status, 409);
}

// Platform publications are queued as publish tasks. 3 seconds later the records are running, and
// 63 seconds in the platform's answer has been applied. A refused item ends failed with the
// refusal text and keeps approved/pending/generated, which still meets the publish route's
// approved precondition.
TEST(Publishing, PlatformPublicationRunsAsATaskAndEndsAsThePlatformSays) {
  Fixture f;
  TestService& svc = f.svc;
  const std::string operator_token = svc.sign_in(kOperator);
  add_item(svc, kAdmin, "ct_t_ok");
  add_item(svc, kAdmin, "ct_t_refused", {.refusal = "内容含有绝对化用语「全网最低价」，平台拒绝发布"});
  add_item(svc, kOperator, "ct_t_zh", {.platform = "zhihu"});
  add_item(svc, kAdmin, "ct_t_x", {.platform = "x_twitter"});

  struct Case {
    std::string phone, token, item, platform;
    std::string post_pattern, url_pattern;  // empty: refused
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {kAdmin, f.admin, "ct_t_ok", "gzh", R"(2247484\d{3}_1)", R"(https://mp\.weixin\.qq\.com/s/\w+)", ""},
      {kOperator, operator_token, "ct_t_zh", "zhihu", R"(p/68\d{7})", R"(https://zhuanlan\.zhihu\.com/p/68\d{7})", ""},
      {kAdmin, f.admin, "ct_t_x", "x_twitter", R"(\d{19})", R"(https://x\.com/orvane_global/status/\d{19})", ""},
      {kAdmin, f.admin, "ct_t_refused", "gzh", "", "", "内容含有绝对化用语「全网最低价」，平台拒绝发布"},
  };
  // Pairs are pushed in case order, so made[i] belongs to cases[i] in the loops below.
  std::vector<std::pair<std::string, std::string>> made;  // record, task
  for (const Case& c : cases) {
    // Each publisher uses their own token and their own account. The operator's zhihu item shows
    // the flow is per user.
    Resp r = publish(svc, c.token, c.item, {{"mode", "platform"}, {"account_id", account_of(svc, c.phone, c.platform)}});
    ASSERT_EQ(r.status, 200) << c.item << " " << r.text;
    EXPECT_EQ(r.data()["mode"], "queued");
    EXPECT_EQ(r.data()["record"]["status"], "queued");
    EXPECT_EQ(r.data()["record"]["publish_mode"], "platform");
    EXPECT_TRUE(r.data()["record"]["scheduled_at"].is_null());
    // The task must carry the record id in its payload.
    json t = task(svc, c.token, r.data()["task_id"]);
    EXPECT_EQ(t["task_type"], "publish");
    EXPECT_EQ(t["payload"]["record_id"], r.data()["record"]["id"]);
    made.emplace_back(r.data()["record"]["id"], r.data()["task_id"]);
  }

  // While the task runs its record shows it; the item waits.
  svc.clock().advance_ms(3 * S);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each record is read with its owner's token, because another user's records do not appear in
    // a caller's list.
    EXPECT_EQ(record(svc, cases[i].token, made[i].first)["status"], "running") << cases[i].item;
    EXPECT_EQ(item_state(svc, cases[i].item), "approved/pending/generated");
  }

  svc.clock().advance_ms(60 * S);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    json rec = record(svc, c.token, made[i].first);
    json t = task(svc, c.token, made[i].second);
    // The branch depends on refusal, not on the empty patterns, which only document that a refused
    // post has no id or link.
    if (c.refusal.empty()) {
      EXPECT_EQ(rec["status"], "published") << c.item;
      // regex_match requires the whole string to match the pattern, not just a part of it.
      EXPECT_TRUE(std::regex_match(rec["platform_post_id"].get<std::string>(), std::regex(c.post_pattern))) << rec;
      EXPECT_TRUE(std::regex_match(rec["publish_url"].get<std::string>(), std::regex(c.url_pattern))) << rec;
      EXPECT_TRUE(rec["last_error"].is_null());
      EXPECT_FALSE(rec["publish_time"].is_null());
      EXPECT_EQ(t["status"], "succeeded");
      EXPECT_EQ(t["result"]["platform_post_id"], rec["platform_post_id"]);
      EXPECT_EQ(item_state(svc, c.item), "published/active/published");
    } else {
      EXPECT_EQ(rec["status"], "failed") << c.item;
      EXPECT_EQ(rec["last_error"], c.refusal);
      EXPECT_TRUE(rec["platform_post_id"].is_null());
      EXPECT_EQ(t["status"], "failed");
      EXPECT_EQ(t["error_message"], c.refusal);
      EXPECT_EQ(item_state(svc, c.item), "approved/pending/generated");
    }
  }
}

// The task waits for scheduled_at on the service clock: one second before, the record is still
// queued; three seconds after, it runs; a minute after, it is published. The calendar entry made
// for the record keeps its planned time and moves from planned to published.
TEST(Publishing, ScheduledPublicationWaitsForItsTime) {
  Fixture f;
  TestService& svc = f.svc;
  add_item(svc, kAdmin, "ct_t_later");
  add_item(svc, kAdmin, "ct_t_past");
  const std::string account = account_of(svc, kAdmin, "gzh");
  const std::int64_t at = svc.clock().now_ms() + 2 * kHourMs;
  Resp r = publish(svc, f.admin, "ct_t_later", {{"mode", "platform"}, {"account_id", account}, {"scheduled_at", iso_utc(at)}});
  ASSERT_EQ(r.status, 200) << r.text;
  const std::string id = r.data()["record"]["id"];
  EXPECT_EQ(r.data()["record"]["scheduled_at"], iso_utc(at));
  EXPECT_EQ(task(svc, f.admin, r.data()["task_id"])["scheduled_at"], iso_utc(at));

  // Returns "status@scheduled_at" for the calendar entry tied to the record, or "none". The month
  // is fixed at 2026-12, so the entry is found only while at falls in Shanghai's December.
  auto entry_status = [&] {
    Resp cal = svc.get("/api/v1/content/calendar?month=2026-12", f.admin);
    for (const auto& e : cal.data()) {
      if (e["record_id"] == id) return e["status"].get<std::string>() + "@" + e["scheduled_at"].get<std::string>();
    }
    return std::string("none");
  };
  EXPECT_EQ(entry_status(), "planned@" + iso_utc(at));

  // set_ms jumps to an absolute time, unlike advance_ms, so each check is placed relative to at.
  svc.clock().set_ms(at - S);
  EXPECT_EQ(record(svc, f.admin, id)["status"], "queued");
  svc.clock().set_ms(at + 3 * S);
  EXPECT_EQ(record(svc, f.admin, id)["status"], "running");
  svc.clock().set_ms(at + 60 * S);
  EXPECT_EQ(record(svc, f.admin, id)["status"], "published");
  EXPECT_EQ(entry_status(), "published@" + iso_utc(at));
  EXPECT_EQ(item_state(svc, "ct_t_later"), "published/active/published");

  // A time already gone on the service's clock publishes at once.
  Resp past = publish(svc, f.admin, "ct_t_past",
                      {{"mode", "platform"}, {"account_id", account}, {"scheduled_at", iso_utc(svc.clock().now_ms() - kHourMs)}});
  ASSERT_EQ(past.status, 200) << past.text;
  // The past time makes the task due at once, so one minute of clock is enough for it to finish.
  svc.clock().advance_ms(60 * S);
  EXPECT_EQ(record(svc, f.admin, past.data()["record"]["id"])["status"], "published");
}

// Items of the medical_beauty pack keep their publish task in waiting_human until an administrator
// decides the approval form raised for the item. Approval lets it publish. Rejection cancels both
// record and task, and last_error gets a fixed prefix followed by the comment, or a placeholder
// when no comment was given.
TEST(Publishing, MedicalBeautyWaitsForTheAdministratorsApproval) {
  Fixture f;
  TestService& svc = f.svc;
  const std::string op = svc.sign_in(kOperator);
  struct Case {
    const char* item;
    std::optional<std::string> decision;  // nothing: left pending
    std::optional<std::string> comment;
    const char* record_status;
    const char* last_error;  // nullptr: none
    const char* task_status;
  };
  const std::vector<Case> cases = {
      {"ct_t_mb_yes", "approve", std::nullopt, "published", nullptr, "succeeded"},
      {"ct_t_mb_no", "reject", "功效宣传超出备案范围", "canceled", "发布审批被驳回：功效宣传超出备案范围", "canceled"},
      {"ct_t_mb_plain", "reject", std::nullopt, "canceled", "发布审批被驳回：无", "canceled"},
      {"ct_t_mb_wait", std::nullopt, std::nullopt, "queued", nullptr, "waiting_human"},
  };
  const std::string account = account_of(svc, kOperator, "gzh");
  // Keyed by item id, because approval forms name the item, not the record, as their target.
  std::map<std::string, std::pair<std::string, std::string>> made;  // item -> record, task
  for (const Case& c : cases) {
    add_item(svc, kOperator, c.item, {.pack = "medical_beauty"});
    Resp r = publish(svc, op, c.item, {{"mode", "platform"}, {"account_id", account}});
    ASSERT_EQ(r.status, 200) << r.text;
    made[c.item] = {r.data()["record"]["id"], r.data()["task_id"]};
  }
  // Ten seconds later every task must already be at the approval stage.
  svc.clock().advance_ms(10 * S);
  // Every one waits, and the administrator holds a form for each.
  json pending = svc.get("/api/v1/approvals?page_size=100", f.admin).data()["items"];
  for (const Case& c : cases) {
    json t = task(svc, op, made[c.item].second);
    EXPECT_EQ(t["status"], "waiting_human") << c.item;
    EXPECT_EQ(t["stage"], "等待发布审批");
    EXPECT_EQ(record(svc, op, made[c.item].first)["status"], "queued");
    std::string form;
    // If several forms target the item, the last one wins; one form per item is expected.
    for (const auto& a : pending) {
      if (a["target_id"] == c.item) form = a["id"];
    }
    ASSERT_FALSE(form.empty()) << c.item;
    // The waiting case gets no decision, and a minute later it must still be queued and
    // waiting_human.
    if (!c.decision) continue;
    json body = {{"decision", *c.decision}};
    if (c.comment) body["comment"] = *c.comment;
    Resp d = svc.post("/api/v1/approvals/" + form + "/decide", body, f.admin);
    ASSERT_EQ(d.status, 200) << d.text;
  }
  svc.clock().advance_ms(60 * S);
  for (const Case& c : cases) {
    json rec = record(svc, op, made[c.item].first);
    EXPECT_EQ(rec["status"], c.record_status) << c.item;
    // An absent last_error is compared as JSON null, hence the conversion of nullptr.
    EXPECT_EQ(rec["last_error"], c.last_error ? json(c.last_error) : json(nullptr)) << c.item;
    EXPECT_EQ(task(svc, op, made[c.item].second)["status"], c.task_status) << c.item;
  }
  EXPECT_EQ(item_state(svc, "ct_t_mb_yes"), "published/active/published");
  // A rejected item stays publishable: approved, with its code pending and its topic generated.
  EXPECT_EQ(item_state(svc, "ct_t_mb_no"), "approved/pending/generated");
}

// Published records with a post id, one without, and records in the other states.
struct RecordsFixture : Fixture {
  // Named record ids. post() looks them up with at(), which throws for a name the constructor did
  // not set.
  std::map<std::string, std::string> ids;  // name -> record id
  // Initialised before the constructor body runs, so insert_local can point its records at this
  // item. All three local records share it.
  std::string local_item = add_item(svc, kAdmin, "ct_t_local", {.platform = "zhihu"});

  // Builds live, a manual publication given a post id by PATCH; no_post_id, a manual one without
  // an id; and queued, a platform publication scheduled a day ahead so it stays queued. It also
  // adds three local_executor records in the queued, failed and published states.
  RecordsFixture() {
    add_item(svc, kAdmin, "ct_t_live");
    Resp r = publish(svc, admin, "ct_t_live", {{"mode", "manual"}, {"publish_url", "https://mp.weixin.qq.com/s/abc"}});
    ids["live"] = r.data()["record"]["id"];
    patch(svc, "/api/v1/content/publish-records/" + ids["live"], {{"platform_post_id", "2247484001_1"}}, admin);
    add_item(svc, kAdmin, "ct_t_noid");
    ids["no_post_id"] = publish(svc, admin, "ct_t_noid", {{"mode", "manual"}, {"publish_url", "https://a.cn/1"}})
                            .data()["record"]["id"];
    add_item(svc, kAdmin, "ct_t_queued");
    ids["queued"] = publish(svc, admin, "ct_t_queued",
                            {{"mode", "platform"}, {"account_id", account_of(svc, kAdmin, "gzh")},
                             {"scheduled_at", iso_utc(svc.clock().now_ms() + kDayMs)}})
                        .data()["record"]["id"];
    // Local-executor records are written through insert_publish_record because the publish route
    // refuses that mode.
    ids["local"] = insert_local("queued");
    ids["local_failed"] = insert_local("failed");
    ids["local_published"] = insert_local("published");
  }

  // Sets only user, content, platform, mode and status, so the record has no post id or link.
  // Returns the new record's id.
  std::string insert_local(const std::string& status) {
    auto conn = svc.app().db().acquire();
    NewPublishRecord r;
    r.user_id = user_id_of(svc, kAdmin);
    r.content_id = local_item;
    r.platform = "zhihu";
    r.mode = "local_executor";
    r.status = status;
    return insert_publish_record(*conn, r, svc.clock().now_ms());
  }

  // Posts an action to a named record as the administrator. The body defaults to an empty object.
  Resp post(const std::string& name, const std::string& action, const json& body = json::object()) {
    return svc.post("/api/v1/content/publish-records/" + ids.at(name) + "/" + action, body, admin);
  }
};

// Both actions answer 409 unless the record is published with a post id, and 404 for an unknown id
// or another user's record.
TEST(Publishing, ReadBackAndRevokeNeedAPublishedPost) {
  RecordsFixture f;
  for (const char* action : {"metrics", "revoke"}) {
    for (const char* name : {"no_post_id", "queued", "local_failed"}) {
      Resp r = f.post(name, action);
      EXPECT_EQ(r.status, 409) << action << " " << name << ": " << r.text;
      EXPECT_TRUE(r.is_envelope());
    }
    Resp unknown = f.svc.post(std::string("/api/v1/content/publish-records/pr_none/") + action, json::object(), f.admin);
    EXPECT_EQ(unknown.status, 404) << action;
    // Signed in again on each pass. The operator must not be able to reach the administrator's
    // live record.
    std::string theirs = f.svc.sign_in(kOperator);
    EXPECT_EQ(f.svc.post("/api/v1/content/publish-records/" + f.ids["live"] + "/" + action, json::object(), theirs)
                  .status,
              404)
        << "another user's record, " << action;
  }

  // A read-back grows the figures and stamps the time; a later one grows them again.
  Resp first = f.post("live", "metrics");
  ASSERT_EQ(first.status, 200) << first.text;
  const json m1 = first.data()["metrics"];
  EXPECT_GT(m1["impressions"].get<std::int64_t>(), 0);
  EXPECT_GE(m1["impressions"].get<std::int64_t>(), m1["likes"].get<std::int64_t>());
  EXPECT_EQ(m1["fetched_at"], iso_utc(f.svc.clock().now_ms()));
  // After 5 hours each figure must be at least its earlier value, impressions must be strictly
  // higher, and fetched_at must equal the clock time of the second read.
  f.svc.clock().advance_ms(5 * kHourMs);
  const json m2 = f.post("live", "metrics").data()["metrics"];
  for (const char* key : {"impressions", "likes", "replies", "reposts"}) {
    EXPECT_GE(m2[key].get<std::int64_t>(), m1[key].get<std::int64_t>()) << key;
  }
  EXPECT_GT(m2["impressions"].get<std::int64_t>(), m1["impressions"].get<std::int64_t>());
  EXPECT_EQ(m2["fetched_at"], iso_utc(f.svc.clock().now_ms()));

  // Revocation takes the post down and the item back to approved with its code expired.
  Resp gone = f.post("live", "revoke");
  // Only the item and its code move back. The topic stays published, as the third part shows.
  ASSERT_EQ(gone.status, 200) << gone.text;
  EXPECT_EQ(gone.data()["status"], "revoked");
  EXPECT_EQ(item_state(f.svc, "ct_t_live"), "approved/expired/published");
  EXPECT_EQ(f.post("live", "revoke").status, 409) << "only once";
  EXPECT_EQ(f.post("live", "metrics").status, 409) << "a revoked post has no figures";
}

// Each case runs on the state the previous one left. Valid text is trimmed and stored, blank or
// null clears the id to null, and a refused call (129 characters, a number, or no key) leaves
// "p/2" in place. 128 characters is the longest value accepted.
TEST(Publishing, PostIdIsTrimmedClearedAndLimited) {
  RecordsFixture f;
  const std::string path = "/api/v1/content/publish-records/" + f.ids["no_post_id"];
  struct Case {
    json body;
    int status;
    json stored;  // after the call
  };
  const std::vector<Case> cases = {
      {{{"platform_post_id", "  1868203349120  "}}, 200, "1868203349120"},
      {{{"platform_post_id", "   "}}, 200, nullptr},
      {{{"platform_post_id", "p/1"}}, 200, "p/1"},
      {{{"platform_post_id", nullptr}}, 200, nullptr},
      {{{"platform_post_id", "p/2"}}, 200, "p/2"},
      {{{"platform_post_id", std::string(129, '9')}}, 400, "p/2"},
      {{{"platform_post_id", 42}}, 400, "p/2"},
      {json::object(), 400, "p/2"},
  };
  for (const Case& c : cases) {
    Resp r = patch(f.svc, path, c.body, f.admin);
    EXPECT_EQ(r.status, c.status) << c.body << " " << r.text;
    EXPECT_EQ(record(f.svc, f.admin, f.ids["no_post_id"])["platform_post_id"], c.stored) << c.body;
  }
  EXPECT_EQ(patch(f.svc, path, {{"platform_post_id", std::string(128, '9')}}, f.admin).status, 200);
  EXPECT_EQ(patch(f.svc, "/api/v1/content/publish-records/pr_none", {{"platform_post_id", "1"}}, f.admin).status, 404);

  // The receipt the local executor could not send: a post id completes its record.
  Resp filled = patch(f.svc, "/api/v1/content/publish-records/" + f.ids["local_failed"],
                      {{"platform_post_id", "p/682000001"}}, f.admin);
  ASSERT_EQ(filled.status, 200) << filled.text;
  // Completing it publishes the record and moves ct_t_local, shared by all local records, to its
  // published states.
  EXPECT_EQ(filled.data()["status"], "published");
  EXPECT_EQ(item_state(f.svc, "ct_t_local"), "published/active/published");
}

// Start and receipt are the executor's two calls. Start moves a queued or failed local_executor
// record to running and clears last_error, and receipt reports the outcome of a running one.
TEST(Publishing, ExecutorStartsOnlyWaitingRecordsAndReportsOnlyRunningOnes) {
  RecordsFixture f;
  struct StartCase {
    const char* name;
    int status;
    const char* message;  // part of the refusal
  };
  // Order matters: the second "local" start is refused because the first made it running. live and
  // queued are refused as not local_executor records, whatever their status.
  for (const StartCase& c : std::vector<StartCase>{{"local", 200, nullptr},
                                                   {"local_failed", 200, nullptr},
                                                   {"local", 409, "正在发布"},
                                                   {"local_published", 409, "该发布记录已发布，无需重复发布"},
                                                   {"queued", 409, "不是本机执行器"},
                                                   {"live", 409, "不是本机执行器"}}) {
    Resp r = f.post(c.name, "start");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    if (c.message) {
      EXPECT_NE(r.body["message"].get<std::string>().find(c.message), std::string::npos) << r.body["message"];
    } else {
      EXPECT_EQ(r.data()["status"], "running") << c.name;
      EXPECT_TRUE(r.data()["last_error"].is_null()) << "a new attempt clears the old failure";
    }
  }

  // What the executor reads: its record and the content to publish.
  Resp read = f.svc.get("/api/v1/content/publish-records/" + f.ids["local"], f.admin);
  // The single-record read returns both the record and its item's content, including body and
  // platform_code.
  ASSERT_EQ(read.status, 200) << read.text;
  EXPECT_EQ(read.data()["record"]["status"], "running");
  EXPECT_EQ(read.data()["content"]["id"], "ct_t_local");
  EXPECT_EQ(read.data()["content"]["body"], "正文");
  EXPECT_EQ(read.data()["content"]["platform_code"], "zhihu");

  struct ReceiptCase {
    const char* name;
    json body;
    int status;
    const char* record_status;  // after it
  };
  // A receipt's status must be published or failed. A failure receipt without last_error and a
  // non-http publish_url are refused, and a record no longer running answers 409. local_failed
  // became running at its start above, so its first failure receipt is accepted and stores a
  // trimmed last_error.
  for (const ReceiptCase& c : std::vector<ReceiptCase>{
           {"local", {{"status", "done"}}, 400, "running"},
           {"local", {{"status", "failed"}}, 400, "running"},
           {"local", {{"status", "published"}, {"publish_url", "javascript:alert(1)"}}, 400, "running"},
           {"local_failed", {{"status", "failed"}, {"last_error", "  知乎登录已失效  "}}, 200, "failed"},
           {"local_failed", {{"status", "failed"}, {"last_error", "again"}}, 409, "failed"},
           {"local",
            {{"status", "published"}, {"platform_post_id", "p/683000001"}, {"publish_url", "https://zhuanlan.zhihu.com/p/683000001"}},
            200,
            "published"},
           {"local", {{"status", "published"}, {"platform_post_id", "p/683000002"}}, 409, "published"},
           {"queued", {{"status", "published"}, {"platform_post_id", "x"}}, 409, "queued"},
       }) {
    Resp r = f.post(c.name, "receipt", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.body << ": " << r.text;
    EXPECT_EQ(record(f.svc, f.admin, f.ids[c.name])["status"], c.record_status) << c.name << " " << c.body;
  }
  // Only the first published receipt's post id and link are kept; the later 409 did not overwrite
  // them.
  json done = record(f.svc, f.admin, f.ids["local"]);
  EXPECT_EQ(done["platform_post_id"], "p/683000001");
  EXPECT_EQ(done["publish_url"], "https://zhuanlan.zhihu.com/p/683000001");
  EXPECT_EQ(record(f.svc, f.admin, f.ids["local_failed"])["last_error"], "知乎登录已失效");
  EXPECT_EQ(item_state(f.svc, "ct_t_local"), "published/active/published");
}

// The sync route starts a metrics task that reads back each published record with a post id and
// reports total, succeeded, failed and a failures list. The lost record gets a metrics_error
// written directly, which blocks its read-back until a different post id is saved.
TEST(Publishing, SyncReadsBackEveryPublishedPostAndCountsTheOneThePlatformLost) {
  RecordsFixture f;
  TestService& svc = f.svc;
  // Only this user's published records with a post id take part.
  add_item(svc, kAdmin, "ct_t_lost", {.platform = "x_twitter"});
  const std::string lost = publish(svc, f.admin, "ct_t_lost", {{"mode", "manual"}, {"publish_url", "https://x.com/a/status/1"}})
                               .data()["record"]["id"];
  {
    auto conn = svc.app().db().acquire();
    // metrics_error is set in the database; the read-back route returns it as its 409 message.
    conn->run("UPDATE publish_records SET platform_post_id = '1868', metrics_error = '平台作品不存在或已删除' WHERE id = ?", lost);
    // The demo records are left out of this count.
    conn->run("DELETE FROM publish_records WHERE user_id = ? AND content_id NOT LIKE 'ct_t_%'", user_id_of(svc, kAdmin));
  }
  Resp one = svc.post("/api/v1/content/publish-records/" + lost + "/metrics", json::object(), f.admin);
  EXPECT_EQ(one.status, 409);
  EXPECT_EQ(one.body["message"], "平台作品不存在或已删除");
  // Saving the same id again changes nothing about the lost post.
  ASSERT_EQ(patch(svc, "/api/v1/content/publish-records/" + lost, {{"platform_post_id", " 1868 "}}, f.admin).status, 200);
  EXPECT_EQ(svc.post("/api/v1/content/publish-records/" + lost + "/metrics", json::object(), f.admin).status, 409);

  // The sync answer is the task itself, not results, so figures appear only once the clock lets
  // the task finish.
  Resp sync = svc.post("/api/v1/content/publish-metrics/sync", json::object(), f.admin);
  ASSERT_EQ(sync.status, 200) << sync.text;
  EXPECT_EQ(sync.data()["task_type"], "metrics");
  const std::string task_id = sync.data()["id"];
  EXPECT_TRUE(record(svc, f.admin, f.ids["live"])["metrics"]["impressions"].is_null()) << "not before the task ends";
  svc.clock().advance_ms(60 * S);
  json t = task(svc, f.admin, task_id);
  EXPECT_EQ(t["status"], "succeeded");
  // Total 2 is live and lost. no_post_id and the local records have no post id, and the other
  // records were deleted above.
  EXPECT_EQ(t["result"]["total"], 2);
  EXPECT_EQ(t["result"]["succeeded"], 1);
  EXPECT_EQ(t["result"]["failed"], 1);
  EXPECT_EQ(t["result"]["failures"][0]["record_id"], lost);
  EXPECT_EQ(t["result"]["failures"][0]["message"], "平台作品不存在或已删除");
  EXPECT_FALSE(record(svc, f.admin, f.ids["live"])["metrics"]["impressions"].is_null());
  EXPECT_TRUE(record(svc, f.admin, lost)["metrics"]["impressions"].is_null());
  EXPECT_TRUE(record(svc, f.admin, f.ids["no_post_id"])["metrics"]["impressions"].is_null());

  // The post registered again under its new id reads back like any other.
  ASSERT_EQ(patch(svc, "/api/v1/content/publish-records/" + lost, {{"platform_post_id", "1869000000000000777"}}, f.admin)
                .status,
            200);
  EXPECT_EQ(svc.post("/api/v1/content/publish-records/" + lost + "/metrics", json::object(), f.admin).status, 200);

  // With nothing to read back the task still succeeds, with zero.
  std::string newcomer_like = svc.sign_in(kOperator);
  {
    auto conn = svc.app().db().acquire();
    // The operator's records are deleted so the sync finds none.
    conn->run("DELETE FROM publish_records WHERE user_id = ?", user_id_of(svc, kOperator));
  }
  std::string empty_task = svc.post("/api/v1/content/publish-metrics/sync", json::object(), newcomer_like).data()["id"];
  svc.clock().advance_ms(60 * S);
  json e = task(svc, newcomer_like, empty_task);
  EXPECT_EQ(e["status"], "succeeded");
  EXPECT_EQ(e["result"]["total"], 0);
}

// Calendar entries created here are planned publications. They are listed per Shanghai month and
// can be canceled once; another user's item or entry answers 404.
TEST(ContentCalendar, MonthsFollowShanghaiDaysAndEntriesCancelOnce) {
  Fixture f;
  TestService& svc = f.svc;
  add_item(svc, kAdmin, "ct_t_cal");
  add_item(svc, kOperator, "ct_t_cal_theirs");
  auto create = [&](const json& body) { return svc.post("/api/v1/content/calendar", body, f.admin); };
  auto entry = [](const char* at) {
    return json{{"content_id", "ct_t_cal"}, {"title", std::string("排期 ") + at}, {"platform_code", "gzh"},
                {"scheduled_at", at}};
  };
  // December in Shanghai runs from 2026-11-30T16:00Z to 2026-12-31T16:00Z.
  for (const char* at : {"2026-11-30T15:59:59Z", "2026-11-30T16:00:00Z", "2026-12-31T23:59:00+08:00",
                         "2026-12-31T16:00:00Z", "2026-12-01T09:00:00+08:00"}) {
    // All five times are accepted; which month lists each one is checked below.
    Resp r = create(entry(at));
    ASSERT_EQ(r.status, 200) << at << " " << r.text;
    EXPECT_EQ(r.data()["status"], "planned");
    EXPECT_EQ(r.data()["kind"], "publication");
  }
  // Keeps only this test's entries, by content id, so other entries in the same month don't
  // disturb the comparison.
  auto titles = [&](const std::string& month) {
    std::vector<std::string> out;
    Resp r = svc.get("/api/v1/content/calendar?month=" + month, f.admin);
    EXPECT_EQ(r.status, 200) << r.text;
    for (const auto& e : r.data()) {
      if (e["content_id"] == "ct_t_cal") out.push_back(e["title"]);
    }
    return out;
  };
  // Listed in time order: 16:00Z on 30 November, then 09:00 Shanghai (01:00Z) on 1 December, then
  // 23:59 Shanghai (15:59Z) on 31 December. 16:00Z on 31 December is the end bound, so it is
  // excluded here and listed in January.
  EXPECT_EQ(titles("2026-12"), (std::vector<std::string>{"排期 2026-11-30T16:00:00Z", "排期 2026-12-01T09:00:00+08:00",
                                                          "排期 2026-12-31T23:59:00+08:00"}));
  EXPECT_EQ(titles("2026-11"), (std::vector<std::string>{"排期 2026-11-30T15:59:59Z"}));
  EXPECT_EQ(titles("2027-01"), (std::vector<std::string>{"排期 2026-12-31T16:00:00Z"}));
  for (const char* bad : {"", "2026-1", "2026-13", "2026/12", "2026-12-01"}) {
    EXPECT_EQ(svc.get(std::string("/api/v1/content/calendar?month=") + bad, f.admin).status, 400) << bad;
  }
  // A missing month parameter is refused just like a malformed one.
  EXPECT_EQ(svc.get("/api/v1/content/calendar", f.admin).status, 400);

  struct Refusal {
    json body;
    int status;
  };
  // content_id, a non-blank title and a zoned scheduled_at are all required. An item of another
  // user answers 404.
  for (const Refusal& c : std::vector<Refusal>{
           {{{"title", "t"}, {"scheduled_at", "2026-12-20T10:00:00Z"}}, 400},
           {{{"content_id", "ct_t_cal"}, {"title", "   "}, {"scheduled_at", "2026-12-20T10:00:00Z"}}, 400},
           {{{"content_id", "ct_t_cal"}, {"title", "t"}}, 400},
           {{{"content_id", "ct_t_cal"}, {"title", "t"}, {"scheduled_at", "2026-12-20 10:00"}}, 400},
           {{{"content_id", "ct_t_cal_theirs"}, {"title", "t"}, {"scheduled_at", "2026-12-20T10:00:00Z"}}, 404},
       }) {
    EXPECT_EQ(create(c.body).status, c.status) << c.body;
  }
  // A past time is taken as it comes: the page's clock may run behind the service's.
  EXPECT_EQ(create(entry("2026-12-01T00:00:00Z")).status, 200);

  // Cancel works once. A second cancel gets 409, and an unknown id or another user's request gets
  // 404.
  std::string id = create(entry("2026-12-20T10:00:00Z")).data()["id"];
  Resp canceled = svc.post("/api/v1/content/calendar/" + id + "/cancel", json::object(), f.admin);
  ASSERT_EQ(canceled.status, 200) << canceled.text;
  EXPECT_EQ(canceled.data()["status"], "canceled");
  EXPECT_EQ(svc.post("/api/v1/content/calendar/" + id + "/cancel", json::object(), f.admin).status, 409);
  EXPECT_EQ(svc.post("/api/v1/content/calendar/cal_none/cancel", json::object(), f.admin).status, 404);
  EXPECT_EQ(svc.post("/api/v1/content/calendar/" + id + "/cancel", json::object(), svc.sign_in(kOperator)).status, 404);
}

// Canceling the calendar entry of a scheduled publication also cancels its record, with a fixed
// last_error, and its task. The clock is then moved an hour past the time to show the task never
// runs, and the item keeps its approved states.
TEST(ContentCalendar, CancelingAScheduledPublicationCancelsItsRecordAndTask) {
  Fixture f;
  TestService& svc = f.svc;
  add_item(svc, kAdmin, "ct_t_sched");
  const std::int64_t at = svc.clock().now_ms() + 3 * kHourMs;
  Resp r = publish(svc, f.admin, "ct_t_sched",
                   {{"mode", "platform"}, {"account_id", account_of(svc, kAdmin, "gzh")}, {"scheduled_at", iso_utc(at)}});
  ASSERT_EQ(r.status, 200) << r.text;
  std::string entry;
  // The entry is found through record_id. The fixed month assumes at falls in Shanghai's December.
  for (const auto& e : read(svc, "/api/v1/content/calendar?month=2026-12", f.admin)) {
    if (e["record_id"] == r.data()["record"]["id"]) entry = e["id"];
  }
  ASSERT_FALSE(entry.empty());
  ASSERT_EQ(svc.post("/api/v1/content/calendar/" + entry + "/cancel", json::object(), f.admin).status, 200);
  svc.clock().set_ms(at + kHourMs);
  json rec = record(svc, f.admin, r.data()["record"]["id"]);
  EXPECT_EQ(rec["status"], "canceled");
  EXPECT_EQ(rec["last_error"], "排期已取消");
  EXPECT_EQ(task(svc, f.admin, r.data()["task_id"])["status"], "canceled");
  EXPECT_EQ(item_state(svc, "ct_t_sched"), "approved/pending/generated");
}

// The reader token gets 403 on every route, even with the placeholder id x, so the permission
// refusal comes before any 404 for the missing id.
TEST(Publishing, EveryRouteNeedsContentRead) {
  TestService svc;
  std::string reader = svc.sign_in(kReader);
  struct Call {
    const char* method;
    const char* path;
  };
  for (const Call& c : std::vector<Call>{{"GET", "/api/v1/content/publish-records"},
                                         {"GET", "/api/v1/content/publish-records/x"},
                                         {"PATCH", "/api/v1/content/publish-records/x"},
                                         {"POST", "/api/v1/content/publish-records/x/metrics"},
                                         {"POST", "/api/v1/content/publish-records/x/revoke"},
                                         {"POST", "/api/v1/content/publish-records/x/start"},
                                         {"POST", "/api/v1/content/publish-records/x/receipt"},
                                         {"POST", "/api/v1/content/publish-metrics/sync"},
                                         {"POST", "/api/v1/content/items/x/publish"},
                                         {"GET", "/api/v1/content/calendar?month=2026-12"},
                                         {"POST", "/api/v1/content/calendar"},
                                         {"POST", "/api/v1/content/calendar/x/cancel"}}) {
    // The same empty JSON body is sent with every method, GET included.
    Resp r = svc.request(c.method, c.path, "{}", "application/json", reader);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path;
    EXPECT_TRUE(r.is_envelope()) << c.path;
  }
}

// The demo shows every record status and mode, and a calendar with busy days.
TEST(PublishingDemo, HoldsEveryStateAndABusyCalendar) {
  Fixture f;
  TestService& svc = f.svc;
  std::set<std::string> statuses, modes;
  // Collects the distinct statuses and modes across all of the administrator's seeded records.
  for (const auto& r : records(svc, f.admin)) {
    statuses.insert(r["status"]);
    modes.insert(r["publish_mode"]);
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"queued", "running", "published", "failed", "revoked", "canceled"}));
  EXPECT_EQ(modes, (std::set<std::string>{"platform", "local_executor", "manual"}));

  // The seeded services start on 2026-12-15 (Shanghai): December holds a day with 7
  // schedules, one with 3, the 双十二 node; the months either side have entries too.
  std::map<std::string, int> per_day;
  std::set<std::string> entry_states, nodes;
  // Days are counted by Shanghai day of month, keyed as text, so an entry at 8 December Shanghai
  // time counts under "8" even when its UTC date is the 7th.
  for (const auto& e : read(svc, "/api/v1/content/calendar?month=2026-12", f.admin)) {
    // Every listed scheduled_at must be a zoned ISO time, since the parse result is dereferenced
    // without a check.
    ShanghaiTime t = shanghai_time_of(*parse_iso_timestamp(e["scheduled_at"]));
    per_day[std::to_string(t.day)]++;
    entry_states.insert(e["kind"].get<std::string>() + ":" + e["status"].get<std::string>());
    if (e["kind"] == "event") nodes.insert(e["title"]);
  }
  EXPECT_EQ(per_day["8"], 7);
  EXPECT_EQ(per_day["22"], 3);
  EXPECT_TRUE(nodes.count("双十二大促"));
  EXPECT_TRUE(entry_states.count("publication:planned"));
  EXPECT_TRUE(entry_states.count("publication:published"));
  EXPECT_TRUE(entry_states.count("publication:canceled"));
  // The neighbouring months are only checked to be non-empty and, for January, to hold the 元旦
  // entry.
  EXPECT_FALSE(svc.get("/api/v1/content/calendar?month=2026-11", f.admin).data().empty());
  bool new_year = false;
  for (const auto& e : read(svc, "/api/v1/content/calendar?month=2027-01", f.admin)) {
    new_year = new_year || e["title"] == "元旦";
  }
  EXPECT_TRUE(new_year);

  // The medical-beauty publication waits on a pending form held by the administrator.
  bool waiting = false;
  // Publish tasks are read as one page of 100; the waiting medical-beauty task must be on that
  // page.
  const json tasks = read(svc, "/api/v1/tasks?task_type=publish&page_size=100", f.admin);
  for (const auto& t : tasks["items"]) {
    waiting = waiting || (t["status"] == "waiting_human" && t["stage"] == "等待发布审批");
  }
  EXPECT_TRUE(waiting);
}

}  // namespace
}  // namespace orvane::testing
