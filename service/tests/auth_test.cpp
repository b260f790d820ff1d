/*
 * Tests SMS-code sign-in, session tokens, per-user permissions and avatar uploads through the HTTP
 * API, each test with a fresh TestService. Codes are read back through last_sms_code instead of a
 * real message, and the test clock is advanced to cross expiry and rate-limit windows without
 * waiting. A few tests reach into the database to check how tokens are stored or to disable an
 * account. Avatar tests check the content type and size rules, and that stored files are served
 * only under their generated names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/crypto.h"
#include "core/db.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Puts a JSON array of strings into a set, so permission checks ignore order and duplicates;
// get<std::string> throws on a non-string element.
std::set<std::string> as_set(const json& array) {
  std::set<std::string> out;
  for (const auto& v : array) out.insert(v.get<std::string>());
  return out;
}

TEST(SignIn, CodeAppearsInLogAndSignsInOnce) {
  TestService svc;
  Resp sent = svc.post("/api/v1/auth/sms-codes", {{"phone", kAdmin}});
  ASSERT_EQ(sent.status, 200) << sent.text;
  EXPECT_EQ(sent.body["code"], 0);

  // The exact line other tools read, in the observer and in service.log.
  auto code = svc.last_sms_code(kAdmin);
  ASSERT_TRUE(code.has_value());
  std::ifstream file(svc.data_dir() + "/service.log");
  std::stringstream text;
  text << file.rdbuf();
  // The line must stand alone, with a newline on each side, and carry the seeded admin number and
  // the code.
  EXPECT_NE(text.str().find("\n[sms] code for 13800000001: " + *code + "\n"), std::string::npos);

  Resp ok = svc.post("/api/v1/auth/sessions", {{"phone", kAdmin}, {"code", *code}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  std::string token = ok.data()["access_token"];
  // 64 lowercase hex characters, the width of a 32-byte value.
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));

  // Single use: the same code does not sign in twice.
  Resp again = svc.post("/api/v1/auth/sessions", {{"phone", kAdmin}, {"code", *code}});
  // A used code is refused with 400 and a CJK message, not with 401.
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(has_cjk(again.body["message"].get<std::string>()));

  Resp profile = svc.get("/api/v1/auth/profile", token);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.data()["phone"], kAdmin);
  EXPECT_EQ(profile.data()["nickname"], "演示管理员");
  EXPECT_TRUE(profile.data()["avatar_url"].is_null());
  // Both roles, in this order.
  EXPECT_EQ(profile.data()["roles"], json::array({"admin", "owner"}));

  Resp out = svc.del("/api/v1/auth/sessions/current", token);
  EXPECT_EQ(out.status, 200);
  Resp after = svc.get("/api/v1/auth/profile", token);
  // After sign-out the same token is refused, and the envelope's code repeats the 401.
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.body["code"], 401);
}

TEST(SignIn, TokensAreStoredOnlyAsHashes) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  auto conn = svc.app().db().acquire();
  // The raw token is never stored; the row holds its sha256_hex, passed as a bound parameter.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM access_tokens WHERE token_hash = ?", token), 0);
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM access_tokens WHERE token_hash = ?", sha256_hex(token)), 1);
}

TEST(SignIn, CodeExpiresAfterFiveMinutes) {
  TestService svc;
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kReader}}).status, 200);
  auto code = svc.last_sms_code(kReader);
  // One second past five minutes, so the code fails with the expiry message rather than a plain
  // mismatch.
  svc.clock().advance_seconds(5 * 60 + 1);
  Resp r = svc.post("/api/v1/auth/sessions", {{"phone", kReader}, {"code", *code}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["message"], "验证码已过期，请重新获取");
}

TEST(SignIn, WrongGuessesBurnTheCode) {
  TestService svc;
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kReader}}).status, 200);
  std::string code = *svc.last_sms_code(kReader);
  // Always differs from the real code, so every attempt below is wrong.
  std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) {
    Resp r = svc.post("/api/v1/auth/sessions", {{"phone", kReader}, {"code", wrong}});
    EXPECT_EQ(r.status, 400);
  }
  // After five wrong tries even the right code is refused.
  Resp late = svc.post("/api/v1/auth/sessions", {{"phone", kReader}, {"code", code}});
  EXPECT_EQ(late.status, 400) << "the right code must not work after the attempt limit";
}

TEST(SignIn, CodeRequestsAreRateLimitedWithRetryAfter) {
  TestService svc;
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}}).status, 200);
  svc.clock().advance_seconds(15);
  Resp limited = svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}});
  ASSERT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body["code"], 429);
  // 15 s after the first request the wait is 45 s, so the window per number is 60 s (60 - 15 =
  // 45).
  EXPECT_EQ(limited.data()["retry_after"], 45);
  // Another number is not held back by the first.
  EXPECT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kReader}}).status, 200);
  // Exactly 60 s after the first request the same number may ask again.
  svc.clock().advance_seconds(45);
  EXPECT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}}).status, 200);
}

TEST(SignIn, NewCodeReplacesTheOldOne) {
  TestService svc;
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}}).status, 200);
  std::string first = *svc.last_sms_code(kFinance);
  // 61 s clears the 60 s window, so the second request is accepted.
  svc.clock().advance_seconds(61);
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}}).status, 200);
  std::string second = *svc.last_sms_code(kFinance);
  // The two codes may match by chance; only then is the check on the old code skipped.
  if (first != second) {
    EXPECT_EQ(svc.post("/api/v1/auth/sessions", {{"phone", kFinance}, {"code", first}}).status, 400);
  }
  EXPECT_EQ(svc.post("/api/v1/auth/sessions", {{"phone", kFinance}, {"code", second}}).status, 200);
}

TEST(SignIn, UnknownNumberGetsAnAccountWithoutPermissions) {
  TestService svc;
  // A number missing from the seed; signing in creates the account, with no roles and no
  // permissions.
  std::string token = svc.sign_in("19912345678");
  Resp p = svc.get("/api/v1/auth/profile", token);
  ASSERT_EQ(p.status, 200);
  EXPECT_EQ(p.data()["phone"], "19912345678");
  EXPECT_TRUE(p.data()["nickname"].is_null());
  EXPECT_EQ(p.data()["roles"], json::array());
  EXPECT_EQ(p.data()["permissions"], json::array());
  std::string id = p.data()["id"];
  // Signing in again finds the same account.
  std::string again = svc.sign_in("19912345678");
  EXPECT_EQ(svc.get("/api/v1/auth/profile", again).data()["id"], id);
}

TEST(SignIn, TokenExpiresAfterThirtyDays) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  // 30 days minus 120 s is still valid. Another 120 s lands exactly on 30 days, and the token is
  // refused there.
  svc.clock().advance_ms(30LL * 24 * 3600 * 1000 - 120 * 1000);
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 200);
  svc.clock().advance_seconds(120);
  Resp r = svc.get("/api/v1/auth/profile", token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["message"], "登录已失效，请重新登录");
}

TEST(SignIn, DisabledAccountIsRefused) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  {
    auto conn = svc.app().db().acquire();
    conn->run("UPDATE users SET status = 'disabled' WHERE phone = ?", std::string(kOperator));
  }
  // The existing token stops working at once, and a fresh sign-in gets 403 even though requesting
  // a code still succeeds.
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 401);
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kOperator}}).status, 200);
  Resp r = svc.post("/api/v1/auth/sessions",
                    {{"phone", kOperator}, {"code", *svc.last_sms_code(kOperator)}});
  EXPECT_EQ(r.status, 403);
}

// Every code the navigation checks; the administrator must hold each of them.
const std::vector<std::string> kNavigationCodes = {
    "dashboard:read", "content:read", "catch:read", "attribution:read", "strategy:read",
    "media:read", "task:read", "approval:read", "usage:read", "finance:read", "finance:approve",
    "account:write", "user:read", "user:write", "role:read", "role:write", "permission:read",
    "skill:read", "skill:write", "prompt:read", "prompt:write", "subagent:read", "subagent:write",
    "model:read", "model:write", "billing:read", "billing:write", "industry:read",
    "industry:write", "event:read", "compliance:read", "compliance:write", "publish_policy:read",
    "publish_policy:write", "platform:read", "platform:write", "credential:read",
    "credential:write", "audit:read", "legal:read", "legal:write"};

struct ProfileCase {
  const char* phone;
  std::vector<std::string> roles;
  std::vector<std::string> must_have;
  std::vector<std::string> must_not_have;
  // -1 skips the size check, for roles whose full list is not pinned.
  int exact_count;  // -1: not checked
};

TEST(Profile, PermissionsPerSeededUser) {
  TestService svc;
  const std::vector<ProfileCase> cases = {
      {kAdmin, {"admin", "owner"}, kNavigationCodes, {}, static_cast<int>(kNavigationCodes.size())},
      {kOperator, {"content_operator"}, {"content:read", "catch:read", "strategy:read", "task:read", "approval:read"},
       {"user:read", "finance:read", "role:write"}, -1},
      {kFinance, {"finance"}, {"finance:read", "finance:approve", "usage:read"},
       {"content:read", "user:write"}, -1},
      {kReader, {"skill_reader"}, {"skill:read"}, {"prompt:read", "skill:write"}, 1},
      {kNewcomer, {}, {}, {"dashboard:read"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    // Each user signs in on the same service, so the profiles come from one seeded database.
    Resp p = svc.get("/api/v1/auth/profile", svc.sign_in(c.phone));
    ASSERT_EQ(p.status, 200) << p.text;
    EXPECT_EQ(p.data()["roles"], json(c.roles));
    auto perms = as_set(p.data()["permissions"]);
    for (const auto& code : c.must_have) EXPECT_TRUE(perms.count(code)) << code;
    for (const auto& code : c.must_not_have) EXPECT_FALSE(perms.count(code)) << code;
    if (c.exact_count >= 0) EXPECT_EQ(static_cast<int>(perms.size()), c.exact_count);
  }
}

TEST(Avatar, UploadIsServedBackUnderTheOrigin) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  std::string png = png_bytes();
  Resp up = svc.upload("/api/v1/auth/profile/avatar", {{"file", png, "me.png", "image/png"}}, token);
  ASSERT_EQ(up.status, 200) << up.text;
  std::string url = svc.get("/api/v1/auth/profile", token).data()["avatar_url"];
  // A 32-hex generated name with an extension matching the image type. The URL has no leading
  // slash, so requests add one.
  EXPECT_TRUE(std::regex_match(url, std::regex("files/avatars/[0-9a-f]{32}\\.png"))) << url;

  Resp img = svc.get("/" + url);
  ASSERT_EQ(img.status, 200);
  EXPECT_EQ(img.text, png);
  EXPECT_EQ(img.header("Content-Type"), "image/png");
  EXPECT_EQ(img.header("X-Content-Type-Options"), "nosniff");

  // A new avatar replaces the old file.
  Resp up2 = svc.upload("/api/v1/auth/profile/avatar", {{"file", jpeg_bytes(), "me.jpg", "image/jpeg"}}, token);
  ASSERT_EQ(up2.status, 200) << up2.text;
  std::string url2 = up2.data()["avatar_url"];
  EXPECT_NE(url2, url);
  EXPECT_EQ(svc.get("/" + url2).header("Content-Type"), "image/jpeg");
  // The old file is no longer served once it is replaced.
  EXPECT_EQ(svc.get("/" + url).status, 404);
}

TEST(Avatar, RejectsWhatIsNotAnAllowedImage) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  struct Case {
    const char* name;
    httplib::MultipartFormDataItems items;
    int status;
  };
  // Starts with valid PNG bytes, so only the size limit can refuse it (413), not the content
  // check.
  std::string big = png_bytes() + std::string(5 * 1024 * 1024, '\0');
  // Declared type, extension and actual bytes must all agree on PNG or JPEG; anything else gets
  // 415. A missing "file" field or an empty file gets 422.
  const std::vector<Case> cases = {
      {"text declared as png", {{"file", "hello, not an image", "a.png", "image/png"}}, 415},
      {"jpeg bytes declared as png", {{"file", jpeg_bytes(), "a.png", "image/png"}}, 415},
      {"png bytes declared as text", {{"file", png_bytes(), "a.txt", "text/plain"}}, 415},
      {"svg (script-capable) refused", {{"file", "<svg xmlns='http://www.w3.org/2000/svg'/>", "a.svg", "image/svg+xml"}}, 415},
      {"over 5 MB", {{"file", big, "big.png", "image/png"}}, 413},
      {"wrong field name", {{"avatar", png_bytes(), "a.png", "image/png"}}, 422},
      {"empty file", {{"file", "", "a.png", "image/png"}}, 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resp r = svc.upload("/api/v1/auth/profile/avatar", c.items, token);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_TRUE(r.is_envelope());
  }
  // No refused upload set an avatar.
  EXPECT_TRUE(svc.get("/api/v1/auth/profile", token).data()["avatar_url"].is_null());
  // Without a token the upload is refused with 401, before the file is looked at.
  EXPECT_EQ(svc.upload("/api/v1/auth/profile/avatar", {{"file", png_bytes(), "a.png", "image/png"}}, "").status, 401);
}

TEST(Avatar, FileRouteOnlyServesStoredNames) {
  TestService svc;
  // Encoded traversal, an existing file name in the data directory, an encoded "..", and a 32-hex
  // name with a non-image extension all get a 404 envelope.
  for (const char* path : {"/files/avatars/..%2F..%2Forvane.sqlite3", "/files/avatars/service.log",
                           "/files/avatars/%2e%2e", "/files/avatars/0123456789abcdef0123456789abcdef.sh"}) {
    SCOPED_TRACE(path);
    Resp r = svc.get(path);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.is_envelope());
  }
}

}  // namespace
}  // namespace orvane::testing
