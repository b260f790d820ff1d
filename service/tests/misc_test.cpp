/*
 * Covers service behaviour outside media: public legal documents, billing credits and subscription
 * expiry, and empty session lists. It also tests permission guards, persistence and migrations
 * across restarts, path routing and command-line parsing. Most tests start a TestService; the
 * storage tests reuse a temporary data folder in a second instance to see what survives. The
 * routing and migration tests drive Router and apply_migrations directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/cli.h"
#include "core/db.h"
#include "core/migrations.h"
#include "core/router.h"
#include "support.h"

namespace orvane::testing {
namespace {

TEST(Legal, BothAgreementsArePublicMarkdown) {
  TestService svc;
  // Each document must be markdown with CJK text, a heading, a list and a table.
  for (const std::string code : {"user_agreement", "privacy_policy"}) {
    SCOPED_TRACE(code);
    Resp r = svc.get("/api/v1/legal/documents/" + code);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.data()["code"], code);
    EXPECT_TRUE(r.data()["updated_at"].is_string());
    std::string md = r.data()["content"];
    EXPECT_TRUE(has_cjk(md));
    EXPECT_NE(md.find("\n## "), std::string::npos) << "headings";
    EXPECT_NE(md.find("\n- "), std::string::npos) << "lists";
    EXPECT_NE(md.find("| --- |"), std::string::npos) << "a table";
  }
  EXPECT_EQ(svc.get("/api/v1/legal/documents/user_agreement").data()["title"], "用户协议");
  EXPECT_EQ(svc.get("/api/v1/legal/documents/privacy_policy").data()["title"], "隐私政策");
  // Codes other than these two return 404.
  EXPECT_EQ(svc.get("/api/v1/legal/documents/terms").status, 404);
  // A stale token does not block a public page.
  EXPECT_EQ(svc.get("/api/v1/legal/documents/user_agreement", std::string(64, 'f')).status, 200);
}

TEST(Billing, CreditsCarryTheSubscriptionOrNull) {
  TestService svc;
  Resp admin = svc.get("/api/v1/billing/credits", svc.sign_in(kAdmin));
  ASSERT_EQ(admin.status, 200);
  const json& sub = admin.data()["subscription"];
  ASSERT_TRUE(sub.is_object());
  EXPECT_TRUE(sub["cycle"] == "week" || sub["cycle"] == "month");
  EXPECT_TRUE(sub["plan_code"].is_string());
  EXPECT_TRUE(sub["refundable_amount"].is_string());
  EXPECT_GT(sub["current_period_end"].get<std::string>(), std::string("2026-12-15"));
  const json& plans = admin.data()["plans"];
  ASSERT_FALSE(plans.empty());
  bool plan_found = false;
  for (const auto& p : plans) {
    // Each plan must carry all five fields, and one plan must match the subscription's plan_code.
    for (const char* f : {"code", "name", "cycle", "price_amount", "grant_amount"}) {
      EXPECT_TRUE(p.contains(f)) << f;
    }
    plan_found = plan_found || p["code"] == sub["plan_code"];
  }
  EXPECT_TRUE(plan_found);

  // A user without any permission still reads credits (the user menu does).
  Resp newcomer = svc.get("/api/v1/billing/credits", svc.sign_in(kNewcomer));
  ASSERT_EQ(newcomer.status, 200);
  EXPECT_TRUE(newcomer.data()["subscription"].is_null());
  // The plan list is the same whatever the user.
  EXPECT_EQ(newcomer.data()["plans"].size(), plans.size());

  // A subscription past its end no longer counts.
  std::string token = svc.sign_in(kAdmin);
  // Advances the service clock 40 days (40*24*3600*1000 = 3,456,000,000 ms). A fresh sign-in
  // afterwards sees no subscription.
  svc.clock().advance_ms(40LL * 24 * 3600 * 1000);
  std::string later = svc.sign_in(kAdmin);
  EXPECT_TRUE(svc.get("/api/v1/billing/credits", later).data()["subscription"].is_null());
}

TEST(Sessions, EmptyPagedList) {
  TestService svc;
  // The newcomer has no demo chats.
  Resp r = svc.get("/api/v1/sessions?page=1&page_size=100", svc.sign_in(kNewcomer));
  ASSERT_EQ(r.status, 200);
  // The whole payload is compared: no items and a total of 0.
  EXPECT_EQ(r.data(), json({{"items", json::array()}, {"total", 0}}));
}

TEST(Guards, PermissionGuardedRouteChecksTheCode) {
  TestService svc([](App& app) {
    // Registered without the /api/v1 prefix, which routes() adds, as the requests below show.
    app.routes().get("/test/users-only", Guard::needs("user:read"),
                     [](RequestContext& ctx) -> Reply { return json{{"who", ctx.user().phone}}; });
  });
  // With no token the route answers 401. A token lacking user:read gets 403 with its message.
  EXPECT_EQ(svc.get("/api/v1/test/users-only").status, 401);
  Resp denied = svc.get("/api/v1/test/users-only", svc.sign_in(kReader));
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body["message"], "没有访问权限");
  Resp ok = svc.get("/api/v1/test/users-only", svc.sign_in(kAdmin));
  EXPECT_EQ(ok.status, 200);
  // The handler returns the user's phone, which for the admin equals kAdmin.
  EXPECT_EQ(ok.data()["who"], kAdmin);
}

TEST(Storage, RestartKeepsDataAndAppliesMigrationsOnce) {
  std::string dir = make_temp_dir();
  std::string token;
  std::int64_t users = 0;
  {
    TestService first({}, dir);
    token = first.sign_in(kOperator);
    first.post("/api/v1/notifications/read-all", json::object(), token);
    // Counts users after first seeding so the restart can detect a second seeding.
    users = first.app().db().acquire()->scalar("SELECT COUNT(*) FROM users");
  }
  {
    TestService second({}, dir);
    auto conn = second.app().db().acquire();
    // Each migration is recorded exactly once, not once per start.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM schema_migrations"),
              static_cast<std::int64_t>(schema_migrations().size()));
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM users"), users) << "demo data seeded twice";
    // SQLite keeps WAL mode in the database file, so reading wal after reopening shows it was set.
    auto mode = conn->query("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    // The session and the read state survived.
    EXPECT_EQ(second.get("/api/v1/notifications/unread-count", token).data()["unread_count"], 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(Storage, DemoDataIsSeededOnlyIntoANewDatabase) {
  std::string dir = make_temp_dir();
  {
    TestService first({}, dir);
    auto conn = first.app().db().acquire();
    // The database already exists after this, so the next start must not reseed the deleted users.
    conn->run("DELETE FROM users");
  }
  {
    TestService second({}, dir);
    auto conn = second.app().db().acquire();
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM users"), 0) << "deleted accounts came back";
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM permissions"), 41) << "catalogue is synced on every start";
  }
  std::filesystem::remove_all(dir);
}

TEST(Storage, FailedMigrationLeavesNothingBehind) {
  std::string dir = make_temp_dir();
  {
    Connection conn(dir + "/m.sqlite3");
    // Migration 2 begins with a valid CREATE and then hits a syntax error.
    std::vector<Migration> broken = {{1, "ok", "CREATE TABLE a (x INTEGER);"},
                                     {2, "broken", "CREATE TABLE b (y INTEGER); SELEC nonsense;"}};
    EXPECT_THROW(apply_migrations(conn, broken), DbError);
    // Only migration 1 is recorded and table b is absent, so migration 2 was rolled back as a
    // unit.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM schema_migrations"), 1);
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'"), 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(Routing, LiteralSegmentsWinAndEncodedSlashesStayInOneSegment) {
  Router router;
  auto tag = [](const char* name) {
    return [name](RequestContext&) -> Reply { return json(name); };
  };
  Routes r(router, "/api/v1");
  // The literal read-all and the {id} pattern overlap here; the literal must win.
  r.post("/notifications/read-all", Guard::user(), tag("all"));
  r.post("/notifications/{id}", Guard::user(), tag("one"));
  r.get("/legal/documents/{code}", Guard::open(), tag("doc"));

  Router::Match m;
  ASSERT_EQ(router.match("POST", "/api/v1/notifications/read-all", m), Router::Outcome::Found);
  EXPECT_EQ(m.route->pattern, "/api/v1/notifications/read-all");
  // %2D decodes to '-', so the encoded path still reaches the literal route.
  ASSERT_EQ(router.match("POST", "/api/v1/notifications/read%2Dall", m), Router::Outcome::Found);
  EXPECT_EQ(m.route->pattern, "/api/v1/notifications/read-all") << "decoded before comparing";
  // The encoded slash becomes part of the id instead of splitting the path into another segment.
  ASSERT_EQ(router.match("POST", "/api/v1/notifications/a%2Fb", m), Router::Outcome::Found);
  EXPECT_EQ(m.params["id"], "a/b");
  ASSERT_EQ(router.match("GET", "/api/v1/legal/documents/%E7%94%A8%E6%88%B7", m), Router::Outcome::Found);
  EXPECT_EQ(m.params["code"], "用户");
  // The path matches only a POST route, so GET gets MethodNotAllowed listing POST.
  EXPECT_EQ(router.match("GET", "/api/v1/notifications/x", m), Router::Outcome::MethodNotAllowed);
  EXPECT_EQ(m.allowed_methods, std::vector<std::string>{"POST"});
  // An extra segment matches nothing.
  EXPECT_EQ(router.match("GET", "/api/v1/legal/documents/a/b", m), Router::Outcome::NotFound);
  // %G0 is not a valid escape, so the result is BadPath rather than NotFound.
  EXPECT_EQ(router.match("GET", "/api/v1/legal/documents/%G0", m), Router::Outcome::BadPath);
  // The same shape with a different parameter name counts as a duplicate and throws.
  EXPECT_THROW(r.get("/legal/documents/{other}", Guard::open(), tag("dup")), std::invalid_argument);
}

TEST(CommandLine, FlagsAndDefaults) {
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  // When XDG_DATA_HOME is set, it decides the default data folder.
  CliResult d = parse_command_line({});
  EXPECT_FALSE(d.error);
  EXPECT_EQ(d.config.port, 8790);
  EXPECT_EQ(d.config.data_dir, "/tmp/xdg-test/orvane-local-service");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/someone", 1);
  // Without XDG_DATA_HOME the folder falls back to HOME/.local/share.
  EXPECT_EQ(parse_command_line({}).config.data_dir, "/home/someone/.local/share/orvane-local-service");

  // Flags work both as "--flag value" and "--flag=value", and --allow-origin may repeat,
  // collecting values in order.
  CliResult r = parse_command_line({"--port", "0", "--data-dir=/srv/x", "--allow-origin",
                                    "http://127.0.0.1:4173", "--allow-origin=http://localhost:9000"});
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.config.port, 0);
  EXPECT_EQ(r.config.data_dir, "/srv/x");
  EXPECT_EQ(r.config.extra_origins,
            (std::vector<std::string>{"http://127.0.0.1:4173", "http://localhost:9000"}));
  EXPECT_TRUE(parse_command_line({"--help"}).show_help);

  // Each case must error: out-of-range or malformed ports, a flag missing its value, an origin
  // with a path or the wildcard, and an unknown flag.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--port", "70000"}, {"--port", "-1"}, {"--port"}, {"--port", "80a"},
           {"--allow-origin", "http://x.example/path"}, {"--allow-origin", "*"},
           {"--data-dir"}, {"--verbose"}}) {
    EXPECT_TRUE(parse_command_line(bad).error.has_value()) << bad[0];
  }
}

}  // namespace
}  // namespace orvane::testing
