/*
 * Tests the accounts API end to end through a fresh TestService per test. Covers listing and
 * adding accounts, keeping each user to their own accounts and write permissions, the health
 * recheck, the mock authorisation page round trip and the paged WeChat authoriser sync. Tests sign
 * in seeded users by their phone constants and read answers through Resp::data(). The helpers
 * below assert a 200 account list, find an entry by display name, pull the local path out of an
 * authorisation address and post form-encoded answers. Several tests advance the service clock, so
 * the expected timestamps are the seeded start plus those advances.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support.h"

namespace orvane::testing {
namespace {

// A non-200 answer fails the test without stopping it, and whatever data came back is still
// returned, so later mismatches are reported alongside it.
json accounts(TestService& svc, const std::string& token) {
  Resp r = svc.get("/api/v1/accounts", token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// A linear search that returns the first entry with that account_name, or nullptr. The pointer
// points into `list` and is valid only while that json lives.
const json* by_name(const json& list, const std::string& name) {
  for (const auto& a : list) {
    if (a["account_name"] == name) return &a;
  }
  return nullptr;
}

// The path of an authorisation address, e.g. /mock-auth/zhihu/<token>.
std::string path_of(const std::string& url) {
  std::smatch m;
  // The pattern needs a loopback host with any port, a word-character platform segment and a
  // 64-hex-digit token. On a mismatch the failure is recorded and an empty path comes back, so
  // later requests fail visibly instead of reading a missing match group.
  EXPECT_TRUE(std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:\d+(/mock-auth/\w+/[0-9a-f]{64}))")))
      << url;
  return m.size() > 1 ? m[1].str() : std::string();
}

Resp submit(TestService& svc, const std::string& path, const std::string& form) {
  // Sends the raw form text the way the mock page's own form would, with no token: the page is
  // reached through its link alone.
  return svc.request("POST", path, form, "application/x-www-form-urlencoded");
}

// Relies on the seed giving the administrator accounts in all four health states, no zhihu
// account, and a xiaohongshu account whose external_id is null.
TEST(Accounts, ListsOwnAccountsInEveryHealthStateAndThePlatformOptions) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  json list = accounts(svc, admin);
  std::set<std::string> health, platforms;
  bool custom_without_external = false;
  for (const auto& a : list) {
    for (const char* f : {"id", "platform_code", "platform_name", "account_name", "status", "health"}) {
      EXPECT_TRUE(a[f].is_string()) << f;
    }
    EXPECT_EQ(a["status"], "active");
    health.insert(a["health"].get<std::string>());
    platforms.insert(a["platform_code"].get<std::string>());
    // Only degraded states must give a reason. Healthy and unknown accounts may carry a null
    // health_reason.
    if (a["health"] != "healthy" && a["health"] != "unknown") EXPECT_TRUE(a["health_reason"].is_string());
    if (a["external_id"].is_null() && a["platform_code"] == "xiaohongshu") custom_without_external = true;
  }
  EXPECT_EQ(health, (std::set<std::string>{"unknown", "healthy", "warning", "error"}));
  for (const char* p : {"gzh", "wx_miniprogram", "x_twitter"}) EXPECT_TRUE(platforms.count(p)) << p;
  EXPECT_FALSE(platforms.count("zhihu")) << "the administrator has no Zhihu account yet";
  EXPECT_TRUE(custom_without_external);
  const json* warning = by_name(list, "橙帆增长笔记");
  ASSERT_TRUE(warning);
  EXPECT_EQ((*warning)["health_reason"], "授权将于 3 天后过期");

  Resp options = svc.get("/api/v1/accounts/platforms", admin);
  ASSERT_EQ(options.status, 200);
  std::set<std::string> codes, categories;
  for (const auto& o : options.data()) {
    codes.insert(o["code"].get<std::string>());
    categories.insert(o["category"].get<std::string>());
  }
  for (const char* c : {"gzh", "wx_miniprogram", "zhihu", "x_twitter", "wechat_company", "xiaohongshu"}) {
    EXPECT_TRUE(codes.count(c)) << c;
  }
  EXPECT_EQ(categories, (std::set<std::string>{"content_platform", "third_party"}));

  // Each user sees only their own accounts; reading needs a sign-in.
  std::string reader = svc.sign_in(kReader);
  // A user with no accounts gets an empty array, not 404 or null.
  EXPECT_EQ(accounts(svc, reader), json::array());
  EXPECT_EQ(svc.get("/api/v1/accounts").status, 401);
}

TEST(Accounts, AddAndDeleteAGenericAccount) {
  TestService svc;
  std::string op = svc.sign_in(kOperator);
  // Counts first, so the test holds however many accounts the operator was seeded with.
  std::size_t before = accounts(svc, op).size();
  Resp added = svc.post("/api/v1/accounts", {{"platform_code", "xiaohongshu"},
                                             {"account_name", "小红书"},
                                             {"account_type", "content"},
                                             {"external_id", nullptr}},
                        op);
  ASSERT_EQ(added.status, 200) << added.text;
  EXPECT_EQ(added.data()["platform_name"], "小红书");
  EXPECT_TRUE(added.data()["external_id"].is_null());
  json list = accounts(svc, op);
  ASSERT_EQ(list.size(), before + 1);
  // A new account is appended at the end of the list.
  EXPECT_EQ(list.back()["id"], added.data()["id"]);

  // An unknown platform code and a blank-after-trim name are both validation errors (422), not
  // 400.
  EXPECT_EQ(svc.post("/api/v1/accounts", {{"platform_code", "myspace"}, {"account_name", "x"}}, op).status, 422);
  EXPECT_EQ(svc.post("/api/v1/accounts", {{"platform_code", "douyin"}, {"account_name", " "}}, op).status, 422);

  std::string id = added.data()["id"];
  EXPECT_EQ(svc.del("/api/v1/accounts/" + id, op).status, 200);
  EXPECT_EQ(accounts(svc, op).size(), before);
  // A second delete is 404: the row is gone rather than marked.
  EXPECT_EQ(svc.del("/api/v1/accounts/" + id, op).status, 404);
}

TEST(Accounts, OthersAccountsAreOutOfReachAndWritesNeedThePermission) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  std::string finance = svc.sign_in(kFinance);
  json mine = accounts(svc, admin);
  const json* wechat = by_name(mine, "橙帆科技服务号");
  ASSERT_TRUE(wechat);
  // Another user's account answers 404 rather than 403, so its existence is not revealed. The
  // unbind through its authoriser is refused the same way.
  EXPECT_EQ(svc.del("/api/v1/accounts/" + (*wechat)["id"].get<std::string>(), op).status, 404);
  std::string external = (*wechat)["external_id"];
  EXPECT_EQ(svc.post("/api/v1/wechat/authorizers/" + external + "/unbind", json::object(), op).status, 404);
  EXPECT_EQ(accounts(svc, admin).size(), mine.size());

  // The finance clerk may look at their accounts but change nothing.
  json theirs = accounts(svc, finance);
  ASSERT_EQ(theirs.size(), 1u);
  std::string id = theirs[0]["id"];
  std::string ext = theirs[0]["external_id"];
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"POST", "/api/v1/accounts"},
      {"DELETE", "/api/v1/accounts/" + id},
      {"POST", "/api/v1/wechat/authorization-url"},
      {"POST", "/api/v1/zhihu/authorization-url"},
      {"POST", "/api/v1/x/authorization-url"},
      {"POST", "/api/v1/wechat/authorizers/sync?offset=0"},
      {"POST", "/api/v1/wechat/authorizers/" + ext + "/unbind"},
  };
  for (const auto& [method, path] : writes) {
    // Every route gets the same JSON body. The permission check must refuse before the body or the
    // ids in the path matter, so each route answers 403 inside the error envelope.
    Resp r = svc.request(method, path, R"({"platform_code":"douyin","account_name":"x"})", "", finance);
    EXPECT_EQ(r.status, 403) << method << " " << path;
    EXPECT_TRUE(r.is_envelope());
    EXPECT_EQ(r.body["code"], 403);
  }
  EXPECT_EQ(accounts(svc, finance).size(), 1u);
  // Reading authorisers stays open to the finance user.
  EXPECT_EQ(svc.get("/api/v1/wechat/authorizers", finance).status, 200);
}

TEST(Accounts, HealthRecheckAppliesTheCheckOutcomesAtTheServiceClock) {
  TestService svc;
  std::string op = svc.sign_in(kOperator);
  // Moving the clock an hour on shows that last_checked_at comes from the service clock at recheck
  // time, not from the seeded values.
  svc.clock().advance_seconds(3600);
  Resp r = svc.post("/api/v1/accounts/health", json::object(), op);
  ASSERT_EQ(r.status, 200) << r.text;
  json list = r.data();
  EXPECT_EQ(list, accounts(svc, op)) << "the recheck's answer is what the next read returns";
  struct Expect { const char* name; const char* health; const char* reason; };
  for (const Expect& e : {Expect{"林间运营手记", "healthy", nullptr},
                          Expect{"知乎·小林说运营", "warning", "授权将于 3 天后过期"},
                          Expect{"林间会员卡", "error", "授权已被小程序管理员取消"},
                          Expect{"小林的运营日常", "unknown", nullptr}}) {
    const json* a = by_name(list, e.name);
    ASSERT_TRUE(a) << e.name;
    EXPECT_EQ((*a)["health"], e.health) << e.name;
    if (e.reason) EXPECT_EQ((*a)["health_reason"], e.reason);
    else EXPECT_TRUE((*a)["health_reason"].is_null()) << e.name;
    // Every account gets the same stamp, because the clock does not move during one recheck.
    EXPECT_EQ((*a)["last_checked_at"], "2026-12-15T05:01:01.000Z") << e.name;
  }
}

TEST(Accounts, AuthorisationRoundTripThroughTheMockPage) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  EXPECT_EQ(svc.get("/api/v1/zhihu/authorizers", admin).data(), json::array());
  Resp link = svc.post("/api/v1/zhihu/authorization-url", json::object(), admin);
  ASSERT_EQ(link.status, 200) << link.text;
  // Links live for 600 seconds; the expiry test below depends on this.
  EXPECT_EQ(link.data()["expires_in"], 600);
  std::string path = path_of(link.data()["url"]);

  // The page is fetched without a token.
  Resp page = svc.get(path);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos);
  for (const char* text : {"<title>模拟授权</title>", "知乎", "演示管理员（138****0001）", "确认授权",
                           "拒绝", "value=\"知乎·增长实验室\""}) {
    EXPECT_NE(page.text.find(text), std::string::npos) << text;
  }

  svc.clock().advance_seconds(30);
  // The display name is percent-encoded and contains a bold tag. The page must escape it, while
  // the stored nick_name keeps the raw text.
  Resp done = submit(svc, path, "display_name=%E7%9F%A5%E4%B9%8E%C2%B7%3Cb%3E%E5%AE%9E%E9%AA%8C&decision=confirm");
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_NE(done.text.find("授权成功"), std::string::npos);
  EXPECT_NE(done.text.find("知乎·&lt;b&gt;实验"), std::string::npos) << "names are escaped in the page";
  EXPECT_EQ(done.text.find("<b>"), std::string::npos);

  json authorizers = svc.get("/api/v1/zhihu/authorizers", admin).data();
  ASSERT_EQ(authorizers.size(), 1u);
  EXPECT_EQ(authorizers[0]["status"], "active");
  EXPECT_EQ(authorizers[0]["nick_name"], "知乎·<b>实验");
  // The authorised time includes the 30-second advance made before submitting, not the time the
  // link was issued.
  EXPECT_EQ(authorizers[0]["authorized_at"], "2026-12-15T04:01:31.000Z");
  json after = accounts(svc, admin);
  const json* account = by_name(after, "知乎·<b>实验");
  ASSERT_TRUE(account);
  EXPECT_EQ((*account)["platform_code"], "zhihu");
  EXPECT_EQ((*account)["external_id"], authorizers[0]["id"]);

  // X answers with usernames; a leading @ typed by the user is not part of it.
  Resp x_link = svc.post("/api/v1/x/authorization-url", json::object(), admin);
  ASSERT_EQ(x_link.status, 200) << x_link.text;
  std::string x_path = path_of(x_link.data()["url"]);
  ASSERT_EQ(submit(svc, x_path, "display_name=%40growth_lab&decision=confirm").status, 200);
  json xs = svc.get("/api/v1/x/authorizers", admin).data();
  // The submitted name was %40growth_lab; the stored username drops the @.
  EXPECT_EQ(xs.back()["username"], "growth_lab");

  // Unbinding through the authoriser removes the account and leaves the authoriser inactive.
  std::string external = authorizers[0]["id"];
  EXPECT_EQ(svc.post("/api/v1/zhihu/authorizers/" + external + "/unbind", json::object(), admin).status, 200);
  EXPECT_FALSE(by_name(accounts(svc, admin), "知乎·<b>实验"));
  EXPECT_EQ(svc.get("/api/v1/zhihu/authorizers", admin).data()[0]["status"], "unbound");
  EXPECT_EQ(svc.post("/api/v1/x/authorizers/" + external + "/unbind", json::object(), admin).status, 404)
      << "an authoriser unbinds only through its own platform";
}

TEST(Accounts, MockPageRefusesUsedExpiredAndUnknownLinks) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::size_t before = accounts(svc, admin).size();

  // Rejecting still uses up the link. Afterwards both a confirm and a plain read of the page get
  // 410.
  std::string used = path_of(svc.post("/api/v1/wechat/authorization-url", json::object(), admin).data()["url"]);
  ASSERT_EQ(submit(svc, used, "display_name=A&decision=reject").status, 200);
  EXPECT_EQ(accounts(svc, admin).size(), before) << "rejecting creates nothing";
  Resp again = submit(svc, used, "display_name=A&decision=confirm");
  EXPECT_EQ(again.status, 410);
  EXPECT_NE(again.text.find("授权链接已使用"), std::string::npos);
  EXPECT_EQ(svc.get(used).status, 410);

  std::string late = path_of(svc.post("/api/v1/zhihu/authorization-url", json::object(), admin).data()["url"]);
  // At 599 seconds the link still opens. One more second reaches the 600-second life and it is
  // refused with 410, so a link is expired from exactly 600 seconds on.
  svc.clock().advance_seconds(599);
  EXPECT_EQ(svc.get(late).status, 200);
  svc.clock().advance_seconds(1);
  Resp expired = submit(svc, late, "display_name=A&decision=confirm");
  EXPECT_EQ(expired.status, 410);
  EXPECT_NE(expired.text.find("授权链接已过期"), std::string::npos);

  // A token is bound to its platform, and unknown tokens are refused alike.
  std::string fresh = path_of(svc.post("/api/v1/zhihu/authorization-url", json::object(), admin).data()["url"]);
  // The token is the last path segment. Reused under another platform it gets 404 rather than 410,
  // the same as a token that was never issued.
  std::string token = fresh.substr(fresh.rfind('/') + 1);
  EXPECT_EQ(submit(svc, "/mock-auth/x/" + token, "decision=confirm").status, 404);
  EXPECT_EQ(svc.get("/mock-auth/zhihu/" + std::string(64, 'a')).status, 404);
  EXPECT_EQ(accounts(svc, admin).size(), before);
  // The token itself never reaches the database.
  auto conn = svc.app().db().acquire();
  // Only a hash of the token is stored, so searching token_hash for the raw token finds nothing.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM authorization_links WHERE token_hash = ?", token), 0);
}

TEST(Accounts, WechatSyncPagesUntilDoneAndBringsUnboundAccountsBack) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::size_t before = accounts(svc, admin).size();
  // Follows next_offset until it comes back as 0, capped at 10 pages so a sync that never finishes
  // fails the counts instead of looping. Returns the number of pages fetched.
  auto run_sync = [&](int& created, int& updated) {
    std::int64_t offset = 0;
    int pages = 0;
    do {
      Resp r = svc.post("/api/v1/wechat/authorizers/sync?offset=" + std::to_string(offset), json::object(), admin);
      EXPECT_EQ(r.status, 200) << r.text;
      created += r.data()["created"].get<int>();
      updated += r.data()["updated"].get<int>();
      offset = r.data()["next_offset"].get<std::int64_t>();
      ++pages;
    } while (offset != 0 && pages < 10);
    return pages;
  };
  int created = 0, updated = 0;
  // Against the seeded upstream, the first sync takes two pages: two new authorisers and one
  // already known.
  EXPECT_EQ(run_sync(created, updated), 2);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(updated, 1);
  json list = accounts(svc, admin);
  EXPECT_EQ(list.size(), before + 2);
  const json* shop = by_name(list, "橙帆商城小程序");
  ASSERT_TRUE(shop);
  EXPECT_EQ((*shop)["platform_code"], "wx_miniprogram");

  // A second sync only refreshes.
  created = updated = 0;
  run_sync(created, updated);
  EXPECT_EQ(created, 0);
  // All three are known now, so each one counts as updated.
  EXPECT_EQ(updated, 3);

  // An account unbound here comes back with the next sync: WeChat still has it.
  std::string external = (*shop)["external_id"];
  ASSERT_EQ(svc.post("/api/v1/wechat/authorizers/" + external + "/unbind", json::object(), admin).status, 200);
  EXPECT_FALSE(by_name(accounts(svc, admin), "橙帆商城小程序"));
  created = updated = 0;
  // The unbound authoriser becomes an account again (created 1), while the other two are
  // refreshed.
  run_sync(created, updated);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(updated, 2);
  EXPECT_TRUE(by_name(accounts(svc, admin), "橙帆商城小程序"));

  // A negative offset is 400. An offset past the end gives an empty page with next_offset 0, which
  // is what ends the paging loop.
  EXPECT_EQ(svc.post("/api/v1/wechat/authorizers/sync?offset=-1", json::object(), admin).status, 400);
  Resp past_end = svc.post("/api/v1/wechat/authorizers/sync?offset=50", json::object(), admin);
  EXPECT_EQ(past_end.data(), (json{{"created", 0}, {"updated", 0}, {"next_offset", 0}}));
}

}  // namespace
}  // namespace orvane::testing
