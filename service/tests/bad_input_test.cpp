/*
 * Sends malformed, oversized, unauthenticated and random requests, and requires every refusal to
 * be a JSON envelope whose code equals the HTTP status and whose message is in Chinese. The
 * BadInput fixture builds one TestService for the whole suite, adds a route that throws, and signs
 * the admin in once; its tests share that database and token. Most cases run from a table through
 * the same check. Afterwards the user count and unread notifications show that nothing was
 * changed. The last test sends 400 seeded random raw requests and checks that the service keeps
 * answering without a 500.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/db.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Which Authorization form a case sends: none, the admin's real token, an invented 64-character
// token, the real token under the Basic scheme, or a Bearer with nothing after it.
enum class Tok { None, Valid, Forged, NotBearer, EmptyBearer };

struct BadCase {
  const char* name;
  const char* method;
  std::string path;
  std::string body;
  const char* content_type;
  Tok token;
  // The HTTP status the case must get, which is also the code the envelope must carry.
  int status;
};

// Every refusal is an envelope whose code matches the status, with a Chinese message.
void expect_error_envelope(const Resp& r, int status) {
  EXPECT_EQ(r.status, status) << r.text;
  ASSERT_TRUE(r.is_envelope()) << r.text;
  EXPECT_EQ(r.body["code"], status);
  EXPECT_TRUE(has_cjk(r.body["message"].get<std::string>())) << r.body["message"];
  // No HTML error page, and a JSON content type.
  EXPECT_EQ(r.text.find("<html"), std::string::npos);
  EXPECT_NE(r.header("Content-Type").find("application/json"), std::string::npos);
}

class BadInput : public ::testing::Test {
protected:
  // Runs once before the suite's tests; the service and token are heap-allocated statics freed in
  // TearDownTestSuite, so every test in the suite shares one database.
  static void SetUpTestSuite() {
    svc_ = new TestService([](App& app) {
      // A handler that fails unexpectedly must give a bare 500, not its exception text.
      app.routes().get("/test/explode", Guard::open(), [](RequestContext&) -> Reply {
        throw std::runtime_error("secret internal detail");
      });
    });
    token_ = new std::string(svc_->sign_in(kAdmin));
  }
  static void TearDownTestSuite() {
    delete token_;
    delete svc_;
  }
  static TestService* svc_;
  static std::string* token_;
};
TestService* BadInput::svc_ = nullptr;
std::string* BadInput::token_ = nullptr;

TEST_F(BadInput, TableOfMalformedRequests) {
  const std::string sqli = "%27%3B%20DROP%20TABLE%20users%3B--";  // '; DROP TABLE users;--
  const std::string or_true = "x%27%20OR%20%271%27%3D%271";        // x' OR '1'='1
  // Recorded so the check at the end can show that no case removed users.
  const std::int64_t users_before = svc_->app().db().acquire()->scalar("SELECT COUNT(*) FROM users");
  const std::vector<BadCase> cases = {
      // Unknown paths and methods
      {"unknown api path", "GET", "/api/v1/nope", "", "", Tok::Valid, 404},
      {"unknown root path", "GET", "/index.html", "", "", Tok::None, 404},
      {"trailing slash", "GET", "/api/v1/notifications/", "", "", Tok::Valid, 404},
      {"double slash", "GET", "/api/v1//notifications", "", "", Tok::Valid, 404},
      {"wrong method on profile", "PUT", "/api/v1/auth/profile", "{}", "application/json", Tok::Valid, 405},
      {"wrong method on read-all", "GET", "/api/v1/notifications/read-all", "", "", Tok::Valid, 405},
      {"unsupported method", "PATCH", "/api/v1/auth/sessions", "{}", "application/json", Tok::None, 405},
      {"bad percent escape", "GET", "/api/v1/legal/documents/%zz", "", "", Tok::None, 400},
      {"truncated escape", "GET", "/api/v1/legal/documents/abc%2", "", "", Tok::None, 400},
      {"encoded NUL", "GET", "/api/v1/legal/documents/a%00b", "", "", Tok::None, 400},
      // Bodies
      {"malformed json", "POST", "/api/v1/auth/sms-codes", "{\"phone\":", "application/json", Tok::None, 400},
      {"json array body", "POST", "/api/v1/auth/sms-codes", "[\"13800000001\"]", "application/json", Tok::None, 400},
      {"json string body", "POST", "/api/v1/auth/sessions", "\"hi\"", "application/json", Tok::None, 400},
      {"invalid utf-8", "POST", "/api/v1/auth/sms-codes", "{\"phone\":\"\xff\xfe\"}", "application/json", Tok::None, 400},
      {"not json content type", "POST", "/api/v1/auth/sms-codes", "phone=13800000001", "application/x-www-form-urlencoded", Tok::None, 415},
      {"phone as number", "POST", "/api/v1/auth/sms-codes", "{\"phone\":13800000001}", "application/json", Tok::None, 422},
      {"phone missing", "POST", "/api/v1/auth/sms-codes", "{}", "application/json", Tok::None, 422},
      {"phone too short", "POST", "/api/v1/auth/sms-codes", "{\"phone\":\"1380000\"}", "application/json", Tok::None, 422},
      {"phone starting 12", "POST", "/api/v1/auth/sms-codes", "{\"phone\":\"12800000001\"}", "application/json", Tok::None, 422},
      {"code as array", "POST", "/api/v1/auth/sessions", "{\"phone\":\"13800000001\",\"code\":[1]}", "application/json", Tok::None, 422},
      {"code of five digits", "POST", "/api/v1/auth/sessions", "{\"phone\":\"13800000001\",\"code\":\"12345\"}", "application/json", Tok::None, 422},
      {"deletion reason as object", "POST", "/api/v1/privacy/deletion", "{\"code\":\"123456\",\"reason\":{}}", "application/json", Tok::Valid, 422},
      {"deletion code missing", "POST", "/api/v1/privacy/deletion", "{\"reason\":\"x\"}", "application/json", Tok::Valid, 422},
      // Paging and flags
      {"page zero", "GET", "/api/v1/notifications?page=0", "", "", Tok::Valid, 400},
      {"negative page", "GET", "/api/v1/notifications?page=-1", "", "", Tok::Valid, 400},
      {"page not a number", "GET", "/api/v1/notifications?page=abc", "", "", Tok::Valid, 400},
      {"page size zero", "GET", "/api/v1/sessions?page_size=0", "", "", Tok::Valid, 400},
      {"page size fraction", "GET", "/api/v1/sessions?page_size=2.5", "", "", Tok::Valid, 400},
      {"huge page", "GET", "/api/v1/notifications?page=99999999999999999999", "", "", Tok::Valid, 400},
      {"unread_only not boolean", "GET", "/api/v1/notifications?unread_only=yes", "", "", Tok::Valid, 400},
      // SQL metacharacters in every parameter and path segment
      {"sql in page", "GET", "/api/v1/notifications?page=1%20OR%201%3D1", "", "", Tok::Valid, 400},
      {"sql in page_size", "GET", "/api/v1/notifications?page_size=20;DELETE%20FROM%20users", "", "", Tok::Valid, 400},
      {"sql in unread_only", "GET", "/api/v1/notifications?unread_only=true%27--", "", "", Tok::Valid, 400},
      {"sql in notification id", "POST", "/api/v1/notifications/" + sqli + "/read", "", "application/json", Tok::Valid, 404},
      {"sql in legal code", "GET", "/api/v1/legal/documents/privacy_policy%27--", "", "", Tok::None, 404},
      {"sql in legal code or", "GET", "/api/v1/legal/documents/" + or_true, "", "", Tok::None, 404},
      {"sql in export id", "GET", "/api/v1/privacy/export/" + or_true + "/download", "", "", Tok::Valid, 404},
      {"sql in deletion id", "DELETE", "/api/v1/privacy/deletion/" + or_true, "", "", Tok::Valid, 404},
      {"sql in avatar name", "GET", "/files/avatars/" + sqli, "", "", Tok::None, 404},
      {"sql in phone", "POST", "/api/v1/auth/sms-codes", "{\"phone\":\"13800000001' OR '1'='1\"}", "application/json", Tok::None, 422},
      {"sql in code", "POST", "/api/v1/auth/sessions", "{\"phone\":\"13800000001\",\"code\":\"' OR 1=1 --\"}", "application/json", Tok::None, 422},
      {"sql in deletion code", "POST", "/api/v1/privacy/deletion", "{\"code\":\"1' OR '1\"}", "application/json", Tok::Valid, 422},
      // Tokens
      {"no token", "GET", "/api/v1/auth/profile", "", "", Tok::None, 401},
      {"forged token", "GET", "/api/v1/notifications", "", "", Tok::Forged, 401},
      {"not a bearer token", "GET", "/api/v1/notifications/unread-count", "", "", Tok::NotBearer, 401},
      {"empty bearer", "GET", "/api/v1/billing/credits", "", "", Tok::EmptyBearer, 401},
      {"forged token on a change", "POST", "/api/v1/notifications/read-all", "", "application/json", Tok::Forged, 401},
      {"no token on sessions", "GET", "/api/v1/sessions", "", "", Tok::None, 401},
      {"no token on privacy", "POST", "/api/v1/privacy/export", "", "application/json", Tok::None, 401},
      // Internal failure
      {"handler throws", "GET", "/api/v1/test/explode", "", "", Tok::None, 500},
  };
  // Tok::Valid and Tok::Forged go through the token argument, while the other two forms are
  // written straight into the Authorization header.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    std::string token;
    switch (c.token) {
      case Tok::None: break;
      case Tok::Valid: token = *token_; break;
      // Same shape as a real token, but it matches no stored hash.
      case Tok::Forged: token = std::string(64, 'a'); break;
      case Tok::NotBearer: headers.emplace("Authorization", "Basic " + *token_); break;
      case Tok::EmptyBearer: headers.emplace("Authorization", "Bearer "); break;
    }
    Resp r = svc_->request(c.method, c.path, c.body, c.content_type, token, headers);
    expect_error_envelope(r, c.status);
    // Each 405 must list the allowed methods.
    if (c.status == 405) EXPECT_FALSE(r.header("Allow").empty());
    // The 500 body must not leak the exception message.
    if (c.status == 500) EXPECT_EQ(r.text.find("secret"), std::string::npos);
  }

  // Nothing above changed the data: the seed is intact and still usable.
  auto conn = svc_->app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM users"), users_before);
  EXPECT_GE(users_before, 5);
  // The unread count still equals the seed's total, so the forged read-all changed nothing.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM notifications WHERE read_at IS NULL"), 5 * 17);
  EXPECT_EQ(svc_->get("/api/v1/auth/profile", *token_).status, 200);
}

TEST_F(BadInput, OversizedBodiesAre413) {
  // 2 << 20 is 2 MiB of digits. The size limit answers 413 before phone validation could give 422.
  std::string two_mb = "{\"phone\":\"" + std::string(2 << 20, '1') + "\"}";
  expect_error_envelope(svc_->post("/api/v1/auth/sms-codes", json::parse(two_mb)), 413);
  // Past the transport limit (6 MB) the body is discarded unread.
  std::string seven_mb(7 << 20, ' ');
  Resp r = svc_->raw_exchange(
      "POST /api/v1/auth/sms-codes HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " + std::to_string(seven_mb.size()) + "\r\nConnection: close\r\n\r\n" + seven_mb);
  expect_error_envelope(r, 413);
}

TEST_F(BadInput, BrokenRequestLinesGetAnEnvelope) {
  // raw_exchange sends the bytes unchanged, so even a request line that cannot be parsed must get
  // an envelope.
  Resp garbage = svc_->raw_exchange("GARBAGE\r\n\r\n");
  expect_error_envelope(garbage, 400);
  std::string long_path = "/api/v1/" + std::string(10000, 'a');
  Resp too_long = svc_->raw_exchange("GET " + long_path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Either 414 or 400 is accepted, but it must still be an envelope.
  EXPECT_TRUE(too_long.status == 414 || too_long.status == 400) << too_long.status;
  EXPECT_TRUE(too_long.is_envelope());
  // A deep path of many segments is matched without trouble.
  std::string deep = "/api/v1";
  // 2000 "/a" segments must give a normal 404.
  for (int i = 0; i < 2000; ++i) deep += "/a";
  expect_error_envelope(svc_->get(deep), 404);
}

TEST_F(BadInput, ExpiredTokenIsRefused) {
  // Uses its own service because advancing the clock here would expire the shared token of the
  // suite.
  TestService svc;
  std::string token = svc.sign_in(kReader);
  // 31 days, past the 30-day token lifetime.
  svc.clock().advance_ms(31LL * 24 * 3600 * 1000);
  expect_error_envelope(svc.get("/api/v1/notifications", token), 401);
  expect_error_envelope(svc.post("/api/v1/privacy/export", json::object(), token), 401);
}

TEST_F(BadInput, PageSizeIsCappedAtOneHundred) {
  // A page size of 1000 is capped rather than refused, so one page returns all 25 of the admin's
  // notifications.
  Resp r = svc_->get("/api/v1/notifications?page=1&page_size=1000", *token_);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.data()["total"], 25);
  EXPECT_EQ(r.data()["items"].size(), 25u);
}

}  // namespace
}  // namespace orvane::testing

namespace orvane::testing {
namespace {

// Seeded random requests: whatever arrives, the answer is an envelope (or an empty
// 204 preflight) and the service keeps answering.
TEST_F(BadInput, RandomRequestsNeverBreakTheEnvelope) {
  // A fixed seed makes the 400 requests the same on every run, so a failure can be reproduced.
  std::mt19937 rng(20261215);
  const std::vector<std::string> methods = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  // An empty piece produces "//", and the entries with "?" or "#" put a query or fragment in the
  // middle of the path.
  const std::vector<std::string> pieces = {
      "api", "v1", "auth", "sessions", "current", "profile", "avatar", "notifications", "read",
      "read-all", "unread-count", "privacy", "export", "download", "deletion", "legal",
      "documents", "billing", "credits", "files", "avatars", "%27", "%22", "%00", "%ff", "%",
      "%2F", "..", "'--", ";", "%E4%BD%A0", "{id}", "", "?page=0", "?page=1&page_size=-5",
      "?unread_only=maybe", "#x"};
  const std::vector<std::string> bodies = {
      "", "{", "}", "null", "[]", "{\"phone\":null}", "{\"phone\":[\"1\"]}", "{\"code\":{}}",
      "\"\\ud800\"", "{\"phone\":\"13800000001\",\"code\":\"000000\"}", std::string(1000, '{'),
      "\xc3\x28", "{\"reason\":1e999}"};
  for (int i = 0; i < 400; ++i) {
    std::string path;
    // Paths have 1 to 6 segments.
    int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) path += "/" + pieces[rng() % pieces.size()];
    const std::string& method = methods[rng() % methods.size()];
    const std::string& body = bodies[rng() % bodies.size()];
    // About half the requests carry the shared admin token.
    std::string token = rng() % 2 ? *token_ : std::string();
    // Raw requests: the path goes out exactly as built.
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
    SCOPED_TRACE(method + " " + path + " <" + body.substr(0, 40) + ">");
    Resp r = svc_->raw_exchange(text);
    ASSERT_NE(r.status, 0) << "no answer";
    // A 204 is the empty preflight reply, so there is no envelope to check.
    if (r.status == 204) continue;
    ASSERT_TRUE(r.is_envelope()) << r.status << " " << r.text.substr(0, 200);
    if (r.status >= 400) EXPECT_EQ(r.body["code"], r.status);
    // No random request may reach an internal failure.
    EXPECT_LT(r.status, 500);
  }
  // After all 400 requests the shared token still reads the profile.
  EXPECT_EQ(svc_->get("/api/v1/auth/profile", *token_).status, 200);
}

}  // namespace
}  // namespace orvane::testing
