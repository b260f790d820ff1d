/*
 * Tests the privacy endpoints: background data exports, and account deletion with an SMS
 * confirmation code, a seven-day cooling-off period, withdrawal and code rate limiting. Time moves
 * only through the service's test clock. Expiries and deletions happen when a test calls
 * run_maintenance, and drain_jobs waits for queued background jobs to finish.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/db.h"
#include "core/time_util.h"
#include "support.h"

namespace orvane::testing {
namespace {

// One day in milliseconds, the unit the test clock advances in.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

TEST(PrivacyExport, JobRunsInTheBackgroundAndDownloads) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  EXPECT_EQ(svc.get("/api/v1/privacy/export", token).data(), json::array());

  // Hold the job thread so the queued state is observable.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  svc.app().submit_job([gate] { gate.wait(); });

  Resp created = svc.post("/api/v1/privacy/export", json::object(), token);
  ASSERT_EQ(created.status, 200) << created.text;
  EXPECT_EQ(created.data()["status"], "pending");
  EXPECT_TRUE(created.data()["file_name"].is_null());
  std::string id = created.data()["id"];
  // While an export is unfinished, a second request gets 409, and so does downloading the
  // unfinished one.
  Resp twice = svc.post("/api/v1/privacy/export", json::object(), token);
  EXPECT_EQ(twice.status, 409);
  Resp early = svc.get("/api/v1/privacy/export/" + id + "/download", token);
  EXPECT_EQ(early.status, 409);

  release.set_value();
  // Setting the promise lets the gate job return. drain_jobs then waits until the export has
  // finished before the list is read.
  svc.app().drain_jobs();
  Resp list = svc.get("/api/v1/privacy/export", token);
  ASSERT_EQ(list.data().size(), 1u);
  const json& job = list.data()[0];
  EXPECT_EQ(job["id"], id);
  EXPECT_EQ(job["status"], "completed");
  EXPECT_TRUE(job["error"].is_null());
  std::string file_name = job["file_name"];
  // Passing position 0 to rfind checks that the file name starts with the prefix.
  EXPECT_EQ(file_name.rfind("orvane-data-export-", 0), 0u);

  Resp file = svc.get("/api/v1/privacy/export/" + id + "/download", token);
  ASSERT_EQ(file.status, 200);
  // size_bytes must equal the length of the downloaded body, and the stored file name must appear
  // in Content-Disposition.
  EXPECT_EQ(static_cast<std::int64_t>(file.text.size()), job["size_bytes"].get<std::int64_t>());
  EXPECT_NE(file.header("Content-Disposition").find(file_name), std::string::npos);
  ASSERT_TRUE(file.body.is_object()) << "the file is the data, not an envelope";
  EXPECT_EQ(file.body["profile"]["phone"], kOperator);
  // The export holds the user's profile and all 25 of their seeded notifications.
  EXPECT_EQ(file.body["notifications"].size(), 25u);

  // Another user can neither see nor fetch it.
  std::string other = svc.sign_in(kReader);
  // A stranger's download gets 404 rather than 403, so it does not reveal that the export exists.
  EXPECT_EQ(svc.get("/api/v1/privacy/export/" + id + "/download", other).status, 404);
  EXPECT_EQ(svc.get("/api/v1/privacy/export", other).data(), json::array());

  // Finished files are kept for seven days.
  svc.clock().advance_ms(7 * kDay + 1000);
  svc.app().run_maintenance();
  EXPECT_EQ(svc.get("/api/v1/privacy/export", token).data()[0]["status"], "expired");
  EXPECT_EQ(svc.get("/api/v1/privacy/export/" + id + "/download", token).status, 410);
}

// Requests a deletion code for the signed-in user and reads the last SMS code recorded for the
// phone. If none was sent it returns an empty string, and the failed expectation is still
// reported.
std::string deletion_code(TestService& svc, const std::string& token, const std::string& phone) {
  Resp sent = svc.post("/api/v1/privacy/sms-codes", json::object(), token);
  EXPECT_EQ(sent.status, 200) << sent.text;
  auto code = svc.last_sms_code(phone);
  EXPECT_TRUE(code.has_value());
  return code.value_or("");
}

TEST(PrivacyDeletion, CoolingOffThenTheAccountIsGone) {
  TestService svc;
  std::string token = svc.sign_in(kFinance);
  std::string old_id = svc.get("/api/v1/auth/profile", token).data()["id"];
  EXPECT_TRUE(svc.get("/api/v1/privacy/deletion", token).data().is_null());

  std::string code = deletion_code(svc, token, kFinance);
  // Chooses a six-digit code that is sure to differ from the real one.
  std::string wrong = code == "000000" ? "111111" : "000000";
  Resp refused = svc.post("/api/v1/privacy/deletion", {{"code", wrong}, {"reason", ""}}, token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(svc.get("/api/v1/privacy/deletion", token).data().is_null());
  // A sign-in code is no closure code.
  svc.clock().advance_seconds(61);
  ASSERT_EQ(svc.post("/api/v1/auth/sms-codes", {{"phone", kFinance}}).status, 200);
  std::string login_code = *svc.last_sms_code(kFinance);
  // If the sign-in code happens to match the closure code, the check is skipped, because that code
  // would then be accepted.
  if (login_code != code) {
    EXPECT_EQ(svc.post("/api/v1/privacy/deletion", {{"code", login_code}}, token).status, 400);
  }

  std::int64_t submitted_at = svc.clock().now_ms();
  // Spaces around the code and the reason are trimmed. scheduled_at is the submit time plus seven
  // days, in ISO UTC.
  Resp ok = svc.post("/api/v1/privacy/deletion", {{"code", " " + code + " "}, {"reason", " 不再使用 "}}, token);
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.data()["scheduled_at"], iso_utc(submitted_at + 7 * kDay));
  std::string request_id = ok.data()["id"];
  Resp current = svc.get("/api/v1/privacy/deletion", token);
  EXPECT_EQ(current.data()["id"], request_id);
  EXPECT_EQ(current.data()["reason"], "不再使用");
  // A second request while one is pending gets 409.
  EXPECT_EQ(svc.post("/api/v1/privacy/deletion", {{"code", code}}, token).status, 409);

  // Two seconds before the seven days end, maintenance leaves the account alone. One second after
  // they end, the next pass deletes it and the old token gets 401.
  svc.clock().advance_ms(7 * kDay - 2000);
  svc.app().run_maintenance();
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 200) << "deleted before the period ended";

  svc.clock().advance_ms(3000);
  svc.app().run_maintenance();
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 401);
  {
    // The user row, its notifications and the deletion request itself are all removed.
    auto conn = svc.app().db().acquire();
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM users WHERE id = ?", old_id), 0);
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM notifications WHERE user_id = ?", old_id), 0);
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM deletion_requests WHERE user_id = ?", old_id), 0);
  }
  // The number can register again, as a new, empty account.
  std::string fresh = svc.sign_in(kFinance);
  Resp p = svc.get("/api/v1/auth/profile", fresh);
  EXPECT_NE(p.data()["id"], old_id);
  EXPECT_EQ(p.data()["roles"], json::array());
  EXPECT_EQ(svc.get("/api/v1/notifications", fresh).data()["total"], 0);
}

// Withdrawing a pending request cancels the deletion, and later maintenance keeps the account.
TEST(PrivacyDeletion, WithdrawalKeepsTheAccount) {
  TestService svc;
  std::string token = svc.sign_in(kReader);
  std::string code = deletion_code(svc, token, kReader);
  Resp ok = svc.post("/api/v1/privacy/deletion", {{"code", code}}, token);
  ASSERT_EQ(ok.status, 200) << ok.text;
  std::string id = ok.data()["id"];

  // Only the owner can withdraw it.
  std::string other = svc.sign_in(kOperator);
  // Another user's withdrawal gets 404, as if the request did not exist.
  EXPECT_EQ(svc.del("/api/v1/privacy/deletion/" + id, other).status, 404);

  svc.clock().advance_ms(3 * kDay);
  Resp cancelled = svc.del("/api/v1/privacy/deletion/" + id, token);
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_TRUE(cancelled.data().is_null());
  EXPECT_TRUE(svc.get("/api/v1/privacy/deletion", token).data().is_null());
  // Once withdrawn, the request is gone, so withdrawing it again gets 404.
  EXPECT_EQ(svc.del("/api/v1/privacy/deletion/" + id, token).status, 404);

  // Ten more days, well past the original schedule, and maintenance still keeps the account.
  svc.clock().advance_ms(10 * kDay);
  svc.app().run_maintenance();
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 200);
}

// A second code request straight after the first gets 429 with a retry_after of 60 seconds.
TEST(PrivacyDeletion, ConfirmationCodesAreRateLimited) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  ASSERT_EQ(svc.post("/api/v1/privacy/sms-codes", json::object(), token).status, 200);
  Resp again = svc.post("/api/v1/privacy/sms-codes", json::object(), token);
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.data()["retry_after"], 60);
}

}  // namespace
}  // namespace orvane::testing
