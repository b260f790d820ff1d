/*
 * Exercises lead capture two ways: by calling the pure rule functions directly, and by sending
 * HTTP requests to a TestService that each service test builds afresh. The helpers at the top wrap
 * svc.request for JSON PATCH and anonymous form POST, pull out a refusal message whether it came
 * as an envelope or as raw text, and fetch a lead or a capture asset. When the fetch fails they
 * record a failure instead of throwing. The service tests rely on the demo data seeded for each
 * signed-in user, such as lead ids and asset names. Where timing matters they move the service
 * clock explicitly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/clock.h"
#include "core/db.h"
#include "core/http.h"
#include "leads/capture.h"
#include "leads/leads.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Content type of a browser form post, used for submissions to public capture pages.
const char* kForm = "application/x-www-form-urlencoded";

// Serialises the body to JSON and sends it with the caller's token; used for both leads and
// capture assets.
Resp patch(TestService& svc, const std::string& path, const json& body, const std::string& token) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// Sends no token, as an anonymous visitor would; the body must already be URL-encoded.
Resp form_post(TestService& svc, const std::string& path, const std::string& body) {
  return svc.request("POST", path, body, kForm);
}

// Refusals arrive either as a JSON envelope carrying a message field or as plain text, as on
// public HTML pages; this yields the message either way so one comparison covers both.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// A non-200 reply is only a non-fatal failure: data() is still returned, so the caller's later
// checks report too instead of the test stopping here.
json lead(TestService& svc, const std::string& token, const std::string& id) {
  Resp r = svc.get("/api/v1/leads/" + id, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// Scans the user's whole asset list and returns the first exact name match; on a miss it records a
// failure and returns an empty object.
json asset_named(TestService& svc, const std::string& token, const std::string& name) {
  Resp r = svc.get("/api/v1/catch/assets", token);
  EXPECT_EQ(r.status, 200) << r.text;
  for (const json& a : r.data()) {
    if (a["name"] == name) return a;
  }
  ADD_FAILURE() << "no asset " << name;
  return json::object();
}

// --- Pure rules ---

TEST(CaptureRules, PublicPathsAreTrimmedLowerCasedAndChecked) {
  // An empty saved value means normalise_slug must refuse the typed text.
  struct Case {
    std::string typed;
    std::optional<std::string> saved;
  };
  // Covers trimming and lower-casing, both length bounds (2 and 64 kept, 1 and 65 refused), a
  // leading digit kept but a leading hyphen refused, and characters outside a-z, 0-9 and hyphen,
  // including non-ASCII and whitespace-only input.
  const Case cases[] = {
      {" Web-Site ", "web-site"},
      {"ab", "ab"},
      {"0-start", "0-start"},
      {"EXPO-2026", "expo-2026"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"a", std::nullopt},
      {"-ab", std::nullopt},
      {"a_b", std::nullopt},
      {"a/b", std::nullopt},
      {"页面", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing spaces visible in failure output.
    SCOPED_TRACE("[" + c.typed + "]");
    if (c.saved) {
      EXPECT_EQ(normalise_slug(c.typed), *c.saved);
    } else {
      // A refusal must be an ApiError with status 400 and the single shared message; any other
      // exception type escapes and fails the test.
      try {
        normalise_slug(c.typed);
        // Reached only when normalise_slug returned instead of throwing.
        ADD_FAILURE() << "accepted";
      } catch (const ApiError& e) {
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(e.message, "公开路径只能用 2–64 位小写字母、数字或连字符");
      }
    }
  }
}

TEST(CaptureRules, ConfigsAreCheckedAgainstTheCatalogNamingTheKey) {
  struct Case {
    const char* type;
    json config;
    // The expected message names the offending key or value, so each refusal must match exactly.
    const char* refusal;  // nullptr: accepted
  };
  // Weights 1 and 100 are accepted and 101 refused. A target limit of 0 is accepted and -1
  // refused. A qr_code needs both a code and at least one target, and every URL must be http or
  // https with no space in it.
  const Case cases[] = {
      {"landing_page", json::object(), nullptr},
      {"landing_page",
       {{"template", "consultation"},
        {"fields", {"name", "need"}},
        {"sms_required", false},
        {"variants", json::array({{{"key", "a"}, {"name", "A"}, {"weight", 1}}, {{"key", "b"}, {"name", "B"}, {"weight", 100}}})},
        {"channel", "paid"},
        {"tags", {"x"}},
        {"content_id", "ct"}},
       nullptr},
      {"landing_page", {{"colour", "red"}}, "未知的配置项：colour"},
      {"landing_page", {{"template", "poster"}}, "未知的模板：poster"},
      {"landing_page", {{"fields", {"name", "age"}}}, "未知的表单字段：age"},
      {"landing_page", {{"variants", json::array({{{"key", "c"}, {"name", "C"}, {"weight", 5}}})}}, "版本键只能是 a 或 b"},
      {"landing_page", {{"variants", json::array({{{"key", "a"}, {"name", "A"}, {"weight", 101}}})}},
       "A/B 权重必须是 1–100 的整数"},
      {"landing_page", {{"sms_required", "yes"}}, "配置项 sms_required 须为 true 或 false"},
      {"qr_code", {{"code", "X"}, {"targets", json::array({{{"url", "https://a.example/"}, {"limit", 0}}})}}, nullptr},
      {"qr_code", {{"code", "X"}, {"targets", json::array({{{"url", "javascript:alert(1)"}, {"limit", 0}}})}},
       "目标链接只能是 http:// 或 https:// 地址"},
      {"qr_code", {{"code", "X"}, {"targets", json::array({{{"url", "https://a.example/ x"}}})}},
       "目标链接只能是 http:// 或 https:// 地址"},
      {"qr_code",
       {{"code", "X"}, {"targets", json::array({{{"url", "https://a.example/"}}})}, {"fallback_url", "data:text/html,x"}},
       "兜底链接只能是 http:// 或 https:// 地址"},
      {"qr_code", {{"code", "X"}, {"targets", json::array()}}, "请填写至少一个目标链接"},
      {"qr_code", {{"targets", json::array({{{"url", "https://a.example/"}}})}}, "请填写归因短码（扫码才可归因到内容）"},
      {"qr_code", {{"code", "X"}, {"targets", json::array({{{"url", "https://a.example/"}, {"limit", -1}}})}},
       "次数上限须为不小于 0 的整数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.config.dump());
    try {
      validate_asset_config(c.type, c.config);
      // Reached only when validate_asset_config returned normally, so the case must expect
      // acceptance.
      EXPECT_EQ(c.refusal, nullptr) << "accepted";
    } catch (const ApiError& e) {
      // ASSERT inside the loop returns from the whole test, so an unexpected refusal ends it at
      // the first such case.
      ASSERT_NE(c.refusal, nullptr) << e.message;
      EXPECT_EQ(e.status, 400);
      EXPECT_EQ(e.message, c.refusal);
    }
  }
}

TEST(CaptureRules, VariantsFollowThePhoneAndTheWeights) {
  // Equal weights should split phones roughly in half; only_b weights b 100000 to 1, so a is
  // almost never chosen.
  const std::vector<LandingConfig::Variant> even = {{"a", "A", 50}, {"b", "B", 50}};
  const std::vector<LandingConfig::Variant> only_b = {{"a", "A", 1}, {"b", "B", 100000}};
  std::map<std::string, int> seen;
  for (int i = 0; i < 400; ++i) {
    // Builds 400 distinct numbers, 13900001000 to 13900001399.
    const std::string phone = "1390000" + std::to_string(1000 + i);
    const std::string v = pick_variant(even, phone);
    // Picking twice for the same phone checks that the choice is deterministic, not random per
    // call.
    EXPECT_EQ(pick_variant(even, phone), v) << "the same phone lands on the same version";
    ++seen[v];
  }
  // Both versions get a fair share of 400 numbers.
  EXPECT_GT(seen["a"], 140);
  // 140 of 400 is 35%, which leaves room for uneven hashing while still catching a split that
  // ignores one version.
  EXPECT_GT(seen["b"], 140);
  int b = 0;
  // Fifty further phones, 13900002000 to 13900002049; the bool comparison adds 1 for each b.
  for (int i = 0; i < 50; ++i) b += pick_variant(only_b, "1390000" + std::to_string(2000 + i)) == "b";
  // Allows at most one of the fifty to land on a, given the 1 to 100000 weighting.
  EXPECT_GE(b, 49);
  // An empty config yields default variants, and this phone lands on a under them.
  EXPECT_EQ(pick_variant(read_landing_config(json::object()).variants, "13900001234"), "a");
}

TEST(CaptureRules, QrCodeOfTheScanAddressIsAnSvgPicture) {
  const std::string svg = qr_svg("http://127.0.0.1:8790/api/v1/q/expo-2026");
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
  EXPECT_NE(svg.find("<path"), std::string::npos);
  // Longer text needs a larger symbol.
  const std::string big = qr_svg(std::string(300, 'x'));
  // Reads the integer right after the 13-character prefix; stoi stops at the following space, so
  // this is the symbol's width.
  auto size_of = [](const std::string& s) { return std::stoi(s.substr(s.find("viewBox=\"0 0 ") + 13)); };
  EXPECT_GT(size_of(big), size_of(svg));
}

// --- The lead pool ---

TEST(Leads, PagesAndFiltersTheDemoPool) {
  // The operator's demo pool holds at least 26 leads, and an unparameterised list returns a first
  // page of 20.
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  Resp first = svc.get("/api/v1/leads", op);
  ASSERT_EQ(first.status, 200) << first.text;
  const std::int64_t total = first.data()["total"];
  EXPECT_GE(total, 26);
  EXPECT_EQ(first.data()["items"].size(), 20u);
  Resp second = svc.get("/api/v1/leads?page=2&page_size=20", op);
  // Page 2 is expected to hold the rest, so this assumes the pool has no more than 40 leads.
  EXPECT_EQ(static_cast<std::int64_t>(second.data()["items"].size()), total - 20);
  // Newest first, no lead on two pages, and list items carry no full phone or trail.
  std::set<std::string> ids;
  // Starts above any timestamp string, so the first item always passes the newest-first check.
  std::string previous = "9999";
  for (const auto* page : {&first, &second}) {
    for (const json& l : page->data()["items"]) {
      // insert(...).second is false only if an id was already seen, which would mean a lead on
      // both pages.
      EXPECT_TRUE(ids.insert(l["id"]).second);
      EXPECT_LE(l["created_at"].get<std::string>(), previous);
      previous = l["created_at"];
      EXPECT_FALSE(l.contains("phone"));
      EXPECT_FALSE(l.contains("events"));
    }
  }

  // Each status filter must return only that status, and the four totals must add up to the
  // unfiltered total, so no lead carries a fifth status.
  std::int64_t by_status = 0;
  for (const char* s : {"new", "following", "converted", "lost"}) {
    Resp r = svc.get(std::string("/api/v1/leads?page_size=100&status=") + s, op);
    ASSERT_EQ(r.status, 200);
    EXPECT_GT(r.data()["total"], 0) << s;
    for (const json& l : r.data()["items"]) EXPECT_EQ(l["status"], s);
    by_status += r.data()["total"].get<std::int64_t>();
  }
  EXPECT_EQ(by_status, total);

  struct Query {
    std::string query;
    std::set<std::string> ids;
  };
  // Each query must return exactly the listed ids; an empty set means nothing may match.
  const Query queries[] = {
      {"keyword=%E7%8E%8B%E8%8A%B3", {"ld_demo_2_08"}},              // 王芳, by name
      {"keyword=0081", {"ld_demo_2_08"}},                              // by the masked phone
      {"keyword=%25", {}},                                             // "%" taken literally
      {"keyword=%3Cscript%3E", {"ld_demo_2_12"}},                      // "<script>" in a name
      {"channel=x_twitter&status=converted", {"ld_demo_2_03"}},
  };
  for (const auto& q : queries) {
    Resp r = svc.get("/api/v1/leads?page_size=100&" + q.query, op);
    ASSERT_EQ(r.status, 200) << q.query;
    std::set<std::string> got;
    for (const json& l : r.data()["items"]) got.insert(l["id"]);
    EXPECT_EQ(got, q.ids) << q.query;
  }
  // An unknown status is refused with 400 rather than answered with an empty page.
  EXPECT_EQ(svc.get("/api/v1/leads?status=won", op).status, 400);
}

TEST(Leads, DetailCarriesTheTrailNewestFirstAndSummaryCounts) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  json l = lead(svc, op, "ld_demo_2_09");
  // The detail view carries the full phone, while the masked form keeps the first three and last
  // four digits.
  EXPECT_EQ(l["phone"], "13920000091");
  EXPECT_EQ(l["phone_masked"], "139****0091");
  ASSERT_EQ(l["events"].size(), 3u);
  // Events are newest first, so the submission that created the lead is last.
  EXPECT_EQ(l["events"][2]["event_type"], "lead_submitted");
  // Each adjacent pair of events must be in non-increasing time order.
  for (std::size_t i = 1; i < l["events"].size(); ++i) {
    EXPECT_GE(l["events"][i - 1]["occurred_at"].get<std::string>(), l["events"][i]["occurred_at"].get<std::string>());
  }
  // The score is the sum of its reasons, and a strong trail makes a high grade.
  int points = 0;
  for (const json& r : l["score_reasons"]) points += r["points"].get<int>();
  EXPECT_EQ(l["score"], points);
  EXPECT_EQ(l["score_grade"], "high");
  // This demo lead is seeded as unsubscribed.
  EXPECT_NE(lead(svc, op, "ld_demo_2_05")["unsubscribed_at"], nullptr);

  Resp s = svc.get("/api/v1/catch/summary", op);
  ASSERT_EQ(s.status, 200);
  const json& sum = s.data();
  // Every summary figure must agree with the corresponding list total; assets is compared with the
  // length of the asset array.
  EXPECT_EQ(sum["leads_total"], svc.get("/api/v1/leads", op).data()["total"]);
  EXPECT_EQ(sum["leads_new"], svc.get("/api/v1/leads?status=new", op).data()["total"]);
  EXPECT_EQ(sum["leads_converted"], svc.get("/api/v1/leads?status=converted", op).data()["total"]);
  EXPECT_EQ(sum["assets"], svc.get("/api/v1/catch/assets", op).data().size());

  // Another user's lead is not there.
  EXPECT_EQ(svc.get("/api/v1/leads/ld_demo_2_09", svc.sign_in(kAdmin)).status, 404);
}

TEST(Leads, PatchChangesOnlyWhatItCarries) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  const std::string path = "/api/v1/leads/ld_demo_2_08";
  const json before = lead(svc, op, "ld_demo_2_08");
  // The seeded assignee is checked first so the status-only patch below can show it is left
  // untouched.
  ASSERT_EQ(before["assigned_to"], "小林");

  Resp r = patch(svc, path, {{"status", "converted"}}, op);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.data()["status"], "converted");
  EXPECT_EQ(r.data()["assigned_to"], "小林");
  EXPECT_EQ(r.data()["unsubscribed_at"], nullptr);

  // The assignee is trimmed before it is stored.
  r = patch(svc, path, {{"assigned_to", "  小周 "}}, op);
  EXPECT_EQ(r.data()["assigned_to"], "小周");
  EXPECT_EQ(r.data()["status"], "converted");
  // An empty string clears the assignee to null instead of storing "".
  r = patch(svc, path, {{"assigned_to", ""}}, op);
  EXPECT_EQ(r.data()["assigned_to"], nullptr);

  r = patch(svc, path, {{"unsubscribed", true}}, op);
  const json first_mark = r.data()["unsubscribed_at"];
  ASSERT_TRUE(first_mark.is_string());
  // Moving the clock 60 seconds makes a re-stamp visible if repeat marking overwrote the time.
  svc.clock().advance_seconds(60);
  // Marking again keeps the time it was first marked.
  EXPECT_EQ(patch(svc, path, {{"unsubscribed", true}}, op).data()["unsubscribed_at"], first_mark);
  // Passing false clears the mark.
  EXPECT_EQ(patch(svc, path, {{"unsubscribed", false}}, op).data()["unsubscribed_at"], nullptr);

  struct Bad {
    json body;
    int status;
  };
  // Covers an unknown status, values of the wrong JSON type, and an assignee of 65 characters.
  const Bad bad[] = {
      {{{"status", "won"}}, 400},
      {{{"status", 3}}, 400},
      {{{"unsubscribed", "yes"}}, 400},
      {{{"assigned_to", 7}}, 400},
      {{{"assigned_to", std::string(65, 'x')}}, 400},
  };
  // Every refusal must be a JSON envelope, not a bare error page.
  for (const auto& b : bad) {
    Resp refused = patch(svc, path, b.body, op);
    EXPECT_EQ(refused.status, b.status) << b.body.dump();
    EXPECT_TRUE(refused.is_envelope());
  }
  // Nothing of a refused change was kept.
  EXPECT_EQ(lead(svc, op, "ld_demo_2_08")["status"], "converted");
  // An unknown lead id gives 404 even when the body is valid.
  EXPECT_EQ(patch(svc, "/api/v1/leads/ld_nobody", {{"status", "new"}}, op).status, 404);
}

// The finance role gets a 403 envelope on every capture read, including the template list, and on
// writes to leads and assets.
TEST(Leads, FinanceHasNoCatchPermission) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  for (const char* path : {"/api/v1/leads", "/api/v1/leads/ld_demo_2_08", "/api/v1/catch/summary", "/api/v1/catch/assets",
                           "/api/v1/catch/landing-templates"}) {
    Resp r = svc.get(path, finance);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_TRUE(r.is_envelope()) << path;
  }
  EXPECT_EQ(patch(svc, "/api/v1/leads/ld_demo_2_08", {{"status", "lost"}}, finance).status, 403);
  EXPECT_EQ(svc.post("/api/v1/catch/assets", {{"type", "landing_page"}, {"name", "x"}}, finance).status, 403);
}

// --- Capture assets and their public pages ---

TEST(CaptureAssets, CreateEditPublishAndServeALandingPage) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  // The name and slug both carry spaces and the slug has capitals, so the reply shows what the
  // service stores.
  Resp created = svc.post("/api/v1/catch/assets",
                          {{"type", "landing_page"}, {"name", " 官网需求表单 "}, {"slug", " Site-Form "}, {"config", json::object()}},
                          op);
  ASSERT_EQ(created.status, 200) << created.text;
  const std::string id = created.data()["id"];
  EXPECT_EQ(created.data()["slug"], "site-form");
  EXPECT_EQ(created.data()["name"], "官网需求表单");
  EXPECT_EQ(created.data()["status"], "draft");
  // A draft has no page hash; one appears only on publication.
  EXPECT_EQ(created.data()["page_hash"], nullptr);

  // The slug is the service's, whoever holds it.
  Resp taken = svc.post("/api/v1/catch/assets", {{"type", "landing_page"}, {"name", "x"}, {"slug", "site-form"}},
                        svc.sign_in(kAdmin));
  // Slugs are unique across all users, so another user's claim conflicts with 409.
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(message_of(taken), "公开路径已被占用");
  // The same config validation used at creation also applies when patching an asset.
  EXPECT_EQ(message_of(patch(svc, "/api/v1/catch/assets/" + id, {{"config", {{"fieldz", json::array()}}}}, op)),
            "未知的配置项：fieldz");

  // Not public before publication.
  EXPECT_EQ(svc.get("/api/v1/p/site-form").status, 404);
  Resp published = svc.post("/api/v1/catch/assets/" + id + "/publish", json::object(), op);
  ASSERT_EQ(published.status, 200) << published.text;
  // page_url is built from the service origin plus the public path.
  EXPECT_EQ(published.data()["page_url"], svc.origin() + "/api/v1/p/site-form");
  Resp page = svc.get("/api/v1/p/site-form");
  ASSERT_EQ(page.status, 200);
  json after = asset_named(svc, op, "官网需求表单");
  EXPECT_EQ(after["status"], "active");
  ASSERT_TRUE(after["page_hash"].is_string());
  // Publication sets a 64-character page hash.
  EXPECT_EQ(after["page_hash"].get<std::string>().size(), 64u);
  EXPECT_NE(page.text.find("短信验证码"), std::string::npos);  // sms_required defaults to true

  // Editing keeps the publication; pausing takes the page down.
  Resp edited = patch(svc, "/api/v1/catch/assets/" + id,
                      {{"name", "官网需求表单"}, {"slug", "site-form"}, {"status", "paused"}, {"config", {{"fields", {"company"}}}}},
                      op);
  ASSERT_EQ(edited.status, 200) << edited.text;
  // An edit leaves the page hash from publication unchanged.
  EXPECT_EQ(edited.data()["page_hash"], after["page_hash"]);
  EXPECT_EQ(svc.get("/api/v1/p/site-form").status, 404);

  // A page without a slug cannot be published.
  json no_slug = asset_named(svc, op, "门店开业活动页（未设路径）");
  Resp refused = svc.post("/api/v1/catch/assets/" + no_slug["id"].get<std::string>() + "/publish", json::object(), op);
  EXPECT_EQ(refused.status, 400);
  // no_slug was read before the publish attempt; this checks that the seeded page had never been
  // published.
  EXPECT_EQ(no_slug["page_hash"], nullptr);
}

TEST(CaptureAssets, PublicPagesEscapeHostileValues) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  // The seeded name contains markup and a right-to-left override character.
  json hostile = asset_named(svc, op, "<img src=x onerror=\"window.__xss=1\">活动页\u202E名称");
  // Both the public page and the preview are fetched without a token.
  for (const std::string& path : {"/api/v1/p/" + hostile["slug"].get<std::string>(),
                                  "/api/v1/catch/assets/" + hostile["id"].get<std::string>() + "/preview"}) {
    Resp r = svc.get(path);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.text.find("<img"), std::string::npos) << path;
    // The name must appear entity-escaped in the page, quotes included.
    EXPECT_NE(r.text.find("&lt;img src=x onerror=&quot;window.__xss=1&quot;&gt;"), std::string::npos) << path;
    EXPECT_NE(r.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  }
  // A bad submission echoes the typed phone back escaped.
  Resp bad = form_post(svc, "/api/v1/p/" + hostile["slug"].get<std::string>(), "phone=%22%3E%3Cscript%3Ex");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.text.find("<script>"), std::string::npos);
  EXPECT_NE(bad.text.find("&quot;&gt;&lt;script&gt;x"), std::string::npos);

  // An overlong name is kept to 500 characters, cut between characters, not inside one.
  std::string long_name;
  // Each piece is the URL-encoded three-byte UTF-8 form of one character, so 600 characters make
  // 1800 bytes.
  for (int i = 0; i < 600; ++i) long_name += "%E5%90%8D";  // 名
  Resp ok = form_post(svc, "/api/v1/p/" + hostile["slug"].get<std::string>(), "phone=13712340000&name=" + long_name);
  ASSERT_EQ(ok.status, 200) << ok.text;
  // The keyword matches the masked phone, so exactly this submission is found.
  Resp found = svc.get("/api/v1/leads?keyword=137****0000", op);
  ASSERT_EQ(found.data()["total"], 1);
  std::string kept;
  // 500 whole characters are 1500 bytes; a cut at a byte count that is not a multiple of three
  // would split a character and fail this comparison.
  for (int i = 0; i < 500; ++i) kept += "名";
  EXPECT_EQ(found.data()["items"][0]["name"], kept);
}

TEST(CaptureAssets, PreviewNeedsTheOwnerUntilPublished) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  json draft = asset_named(svc, op, "官网需求表单");
  const std::string path = "/api/v1/catch/assets/" + draft["id"].get<std::string>() + "/preview";
  // Without a token, and with another user's token, the preview answers 401 rather than 403 or
  // 404.
  EXPECT_EQ(svc.get(path).status, 401);
  EXPECT_EQ(svc.get(path, svc.sign_in(kAdmin)).status, 401);
  Resp own = svc.get(path, op);
  ASSERT_EQ(own.status, 200);
  EXPECT_NE(own.text.find("预览"), std::string::npos);
  // The preview renders the form without a post target, so nothing can be submitted from it.
  EXPECT_EQ(own.text.find("method=\"post\""), std::string::npos) << "a preview posts nowhere";
}

TEST(CaptureAssets, SubmissionCreatesALeadWithItsEventAfterTheSmsCode) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  // The raw user id is needed for the direct SQL checks below.
  const std::string op_id = user_id_of(svc, kOperator);
  json page = asset_named(svc, op, "冬季热饮试饮");
  const std::string base = "/api/v1/p/" + page["slug"].get<std::string>();
  // The baseline lead count; refused submissions must leave it unchanged.
  const std::int64_t before = svc.get("/api/v1/catch/summary", op).data()["leads_total"];
  const std::string phone = "13712345678";

  // This page requires an SMS code, so a submission without one is refused.
  Resp no_code = form_post(svc, base, "phone=" + phone + "&name=x");
  EXPECT_EQ(no_code.status, 400);
  Resp sent = form_post(svc, base + "/sms-code", "phone=" + phone);
  ASSERT_EQ(sent.status, 200) << sent.text;
  // Reads the code the service sent to this phone; it is empty if none was sent.
  auto code = svc.last_sms_code(phone);
  ASSERT_TRUE(code);
  // A code that does not match the sent one is refused and creates no lead.
  Resp wrong = form_post(svc, base, "phone=" + phone + "&sms_code=000000");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(svc.get("/api/v1/catch/summary", op).data()["leads_total"], before);

  // code carries the visitor's attribution identifier, separate from sms_code.
  Resp ok = form_post(svc, base, "phone=" + phone + "&sms_code=" + *code + "&name=%E5%BC%A0%E4%B8%89&code=Zh3t2c");
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_NE(ok.text.find("提交成功"), std::string::npos);
  EXPECT_EQ(svc.get("/api/v1/catch/summary", op).data()["leads_total"], before + 1);

  Resp found = svc.get("/api/v1/leads?keyword=%E5%BC%A0%E4%B8%89", op);
  ASSERT_EQ(found.data()["total"], 1);
  json l = lead(svc, op, found.data()["items"][0]["id"]);
  EXPECT_EQ(l["status"], "new");
  EXPECT_EQ(l["channel"], "landing_page");
  EXPECT_EQ(l["phone_masked"], "137****5678");
  // The identifier the visitor came with wins over the page's bound content.
  EXPECT_EQ(l["source_code"], "Zh3t2c");
  EXPECT_EQ(l["source_content_id"], "ct_demo_2_02");
  // The tags come from the page's configuration.
  EXPECT_EQ(l["tags"], json::array({"冬季热饮"}));
  ASSERT_EQ(l["events"].size(), 1u);
  EXPECT_EQ(l["events"][0]["event_type"], "lead_submitted");

  // The attribution report reads the same row: one lead_submitted for that code.
  auto conn = svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM tracking_events WHERE user_id = ? AND lead_id = ? AND "
                         "event_type = 'lead_submitted' AND code = 'Zh3t2c' AND quantity = 1",
                         op_id, l["id"].get<std::string>()),
            1);
  // The lead stores the variant that pick_variant gives for this page's config and phone, and the
  // id of the page that captured it.
  auto variant = conn->query("SELECT variant, asset_id FROM leads WHERE id = ?", l["id"].get<std::string>());
  ASSERT_TRUE(variant.step());
  EXPECT_EQ(variant.text(0), pick_variant(read_landing_config(page["config"]).variants, phone));
  EXPECT_EQ(variant.text(1), page["id"]);
}

TEST(CaptureAssets, ScansMoveThroughTargetsToTheFallbackAndCountClicks) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  // Each code has two targets with limits 2 and 1; update overwrites or adds top-level keys, here
  // the optional fallback.
  auto make = [&](const std::string& slug, json extra) {
    json config = {{"code", "Lm7q2b"},
                   {"targets", json::array({{{"url", "https://a.example/1"}, {"limit", 2}},
                                            {{"url", "https://a.example/2"}, {"limit", 1}}})}};
    config.update(extra);
    Resp r = svc.post("/api/v1/catch/assets", {{"type", "qr_code"}, {"name", slug}, {"slug", slug}, {"config", config}}, op);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data();
  };
  json with_fallback = make("scan-a", {{"fallback_url", "https://a.example/full"}});
  make("scan-b", json::object());

  // Target 1 serves two scans and target 2 one; every scan after that goes to the fallback.
  const char* expected[] = {"https://a.example/1", "https://a.example/1", "https://a.example/2", "https://a.example/full",
                            "https://a.example/full"};
  for (const char* where : expected) {
    Resp r = svc.get("/api/v1/q/scan-a");
    // Every served scan is a 302 redirect to the current target.
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), where);
  }
  Resp view = svc.get("/api/v1/catch/assets/" + with_fallback["id"].get<std::string>() + "/qr", op);
  ASSERT_EQ(view.status, 200) << view.text;
  EXPECT_EQ(view.data()["scan_url"], svc.origin() + "/api/v1/q/scan-a");
  EXPECT_EQ(view.data()["image_data_url"].get<std::string>().rfind("data:image/svg+xml;base64,", 0), 0u);
  // The view reports per-target use: 2 of 2 and 1 of 1 after the five scans.
  EXPECT_EQ(view.data()["targets"][0]["used"], 2);
  EXPECT_EQ(view.data()["targets"][1]["used"], 1);
  EXPECT_EQ(view.data()["targets"][1]["limit"], 1);

  // Replacing the full first target gives the new address its own count; the second
  // target kept its place and keeps its scans.
  json edited = with_fallback["config"];
  edited["targets"][0]["url"] = "https://a.example/1b";
  Resp patched = patch(svc, "/api/v1/catch/assets/" + with_fallback["id"].get<std::string>(), {{"config", edited}}, op);
  ASSERT_EQ(patched.status, 200) << patched.text;
  view = svc.get("/api/v1/catch/assets/" + with_fallback["id"].get<std::string>() + "/qr", op);
  // The new first URL starts again at 0, while the unchanged second target keeps its count of 1.
  EXPECT_EQ(view.data()["targets"][0]["used"], 0);
  EXPECT_EQ(view.data()["targets"][1]["used"], 1);
  // With room on the new first target, the next scan goes there instead of to the fallback.
  EXPECT_EQ(svc.get("/api/v1/q/scan-a").header("Location"), "https://a.example/1b");

  // scan-b has 2 + 1 scans to give, then refuses with 404 because it has no fallback.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(svc.get("/api/v1/q/scan-b").status, 302);
  EXPECT_EQ(svc.get("/api/v1/q/scan-b").status, 404) << "full and no fallback";
  EXPECT_EQ(svc.get("/api/v1/q/nowhere").status, 404);

  // Every scan that went somewhere is a click on the code's content.
  auto conn = svc.app().db().acquire();
  // Nine clicks: six served scans of scan-a (five, then one after the edit) plus three of scan-b,
  // all under the same code; the refused scans add none.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM tracking_events WHERE user_id = ? AND event_type = 'link_click' AND "
                         "code = 'Lm7q2b' AND content_id = 'ct_demo_2_01' AND lead_id IS NULL AND source LIKE '活码%'",
                         user_id_of(svc, kOperator)),
            9);

  // A code the user has no content for is refused when saving.
  Resp unknown = svc.post("/api/v1/catch/assets",
                          {{"type", "qr_code"}, {"name", "x"}, {"slug", "scan-c"},
                           {"config", {{"code", "nope"}, {"targets", json::array({{{"url", "https://a.example/"}}})}}}},
                          op);
  // The attribution code must resolve to content of the user's, or the asset is refused.
  EXPECT_EQ(unknown.status, 400);
}

}  // namespace
}  // namespace orvane::testing
