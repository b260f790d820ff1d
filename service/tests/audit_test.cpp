/*
 * Tests the audit-trail list endpoint and the actions that write to it, each test against its own
 * TestService. Totals from the API are checked against direct COUNT queries on audit_log through
 * entries(), so the expected numbers follow the seed instead of being fixed. The tests cover
 * newest-first paging, filter trimming and validation, which refusals leave a row, that the table
 * itself refuses UPDATE and DELETE, and that review and approval decisions are written once and
 * only when they stand. The last test checks legal-document validation and that the trail keeps
 * titles and lengths, never document text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/db.h"
#include "seed/content_demo.h"
#include "support.h"

namespace orvane::testing {
namespace {

const std::string kLogs = "/api/v1/audit-logs";
const std::string kDocs = "/api/v1/legal/documents";

// Serializes the body and sends it as JSON with PUT; the legal-document saves are the only
// callers.
Resp put(TestService& svc, const std::string& token, const std::string& path, const json& body) {
  return svc.request("PUT", path, body.dump(), "application/json", token);
}

// Pastes the condition into the SQL text and counts matching audit rows; the default "1 = 1"
// counts every row. Callers pass only fixed literals and seeded ids.
std::int64_t entries(TestService& svc, const std::string& where = "1 = 1") {
  auto conn = svc.app().db().acquire();
  return conn->scalar("SELECT COUNT(*) FROM audit_log WHERE " + where);
}

TEST(AuditLogList, PagesNewestFirstAndFiltersByTrimmedActionAndDecision) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  const std::int64_t all = entries(svc);
  // With at least 60 rows, pages 1 and 2 are both full, so the boundary walk below compares 40
  // rows.
  ASSERT_GE(all, 60);

  Resp first = svc.get(kLogs + "?page=1&page_size=20", admin);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["total"], all);
  // The last page number is the ceiling of all / 20, and its size is the remainder mapped to
  // 1..20. For all = 63: page (63 + 19) / 20 = 4 holds (63 - 1) % 20 + 1 = 3 items. For all = 60:
  // page 3 holds 20 items, not 0.
  Resp last = svc.get(kLogs + "?page=" + std::to_string((all + 19) / 20) + "&page_size=20", admin);
  ASSERT_EQ(last.status, 200);
  EXPECT_EQ(last.data()["items"].size(), static_cast<std::size_t>((all - 1) % 20 + 1));
  // Newest first, also across the page boundary; no entry on two pages.
  std::set<std::string> ids;
  // The check is a plain string comparison, and "9999" sorts after any created_at that begins with
  // a four-digit year, so the first row always passes.
  std::string previous = "9999";
  for (int page = 1; page <= 2; ++page) {
    Resp r = svc.get(kLogs + "?page=" + std::to_string(page) + "&page_size=20", admin);
    for (const json& row : r.data()["items"]) {
      EXPECT_LE(row["created_at"].get<std::string>(), previous);
      previous = row["created_at"];
      // insert reports false for an id that is already in the set, which catches a row shown on
      // two pages.
      EXPECT_TRUE(ids.insert(row["id"].get<std::string>()).second);
    }
  }

  // Seeded rows carry every shape the page shows: objects and nulls, address or none.
  bool null_before = false, object_before = false, null_ip = false, both_results = false;
  // The flags are OR-ed across this one wide page, so each shape needs only one example in the
  // first 100 rows.
  Resp wide = svc.get(kLogs + "?page_size=100", admin);
  for (const json& row : wide.data()["items"]) {
    null_before |= row["before"].is_null();
    object_before |= row["before"].is_object();
    null_ip |= row["ip_address"].is_null();
    // Set only by a row whose error_code and outcome are both filled.
    both_results |= !row["error_code"].is_null() && !row["outcome"].is_null();
    // The keys must be present even when their value is null.
    for (const char* field : {"id", "created_at", "action", "actor_name", "actor_channel", "target_type",
                              "target_id", "decision", "error_code", "outcome", "request_id", "device"}) {
      EXPECT_TRUE(row.contains(field)) << field;
    }
  }
  EXPECT_TRUE(null_before && object_before && null_ip && both_results);

  struct Case {
    std::string query;
    std::string action;    // every row must have it ("" = any)
    std::string decision;  // every row must have it ("" = any)
    std::string where;     // the rows it must find
  };
  // Each case's expected total comes from running its where clause directly. The first case checks
  // that encoded spaces around the action are trimmed, and the last that a blank action and an
  // empty decision act as no filter.
  const Case cases[] = {
      {"action=%20%20task:retry%20", "task:retry", "", "action = 'task:retry'"},
      {"decision=denied", "", "denied", "decision = 'denied'"},
      {"action=content:publish&decision=allowed", "content:publish", "allowed",
       "action = 'content:publish' AND decision = 'allowed'"},
      {"action=content", "", "", "action = 'content'"},  // exact code, not a prefix
      {"action=%20&decision=", "", "", "1 = 1"},          // blank filters are no filters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Resp r = svc.get(kLogs + "?page_size=100&" + c.query, admin);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.data()["total"], entries(svc, c.where));
    for (const json& row : r.data()["items"]) {
      if (!c.action.empty()) EXPECT_EQ(row["action"], c.action);
      if (!c.decision.empty()) EXPECT_EQ(row["decision"], c.decision);
    }
  }
  // Without this, the trimmed-action case would also pass if no task:retry rows existed, since
  // both totals would be 0.
  EXPECT_GT(entries(svc, "action = 'task:retry'"), 0);

  // An unknown decision, page 0 and an over-long action must each give 400. The bare "action="
  // entry is padded to 65 'a's in the loop, because an empty action is accepted in the table
  // above.
  for (const char* bad : {"decision=maybe", "page=0", "action=" /* filled below */}) {
    std::string query = bad;
    if (query == "action=") query += std::string(65, 'a');
    EXPECT_EQ(svc.get(kLogs + "?" + query, admin).status, 400) << query;
  }
}

TEST(AuditLogList, RefusedChangesAreRecordedRefusedReadsAreNot) {
  TestService svc;
  std::string op = svc.sign_in(kOperator);
  std::string admin = svc.sign_in(kAdmin);
  // Taken after both sign-ins, so any rows they write do not shift the comparisons below.
  const std::int64_t before = entries(svc);

  // The operator may neither read the trail nor change an agreement.
  EXPECT_EQ(svc.get(kLogs, op).status, 403);
  EXPECT_EQ(svc.get(kDocs, op).status, 403);
  // Two refused reads leave the count unchanged.
  EXPECT_EQ(entries(svc), before);

  Resp refused = put(svc, op, kDocs + "/user_agreement", {{"title", "改"}, {"content", "改"}});
  EXPECT_EQ(refused.status, 403);
  // A refused change does add exactly one row, with before and after null and the method and path
  // as its target.
  ASSERT_EQ(entries(svc), before + 1);
  // Newest-first order with a page size of 1 returns the denial that was just recorded.
  Resp list = svc.get(kLogs + "?decision=denied&page_size=1", admin);
  const json& row = list.data()["items"][0];
  EXPECT_EQ(row["action"], "legal:write");
  EXPECT_EQ(row["decision"], "denied");
  EXPECT_EQ(row["error_code"], "permission_denied");
  EXPECT_EQ(row["target_type"], "api");
  EXPECT_EQ(row["target_id"], "PUT /api/v1/legal/documents/user_agreement");
  EXPECT_EQ(row["actor_name"], "运营小林");
  EXPECT_EQ(row["before"], nullptr);
  EXPECT_EQ(row["after"], nullptr);
  // The refusal changed nothing.
  Resp doc = svc.get(kDocs + "/user_agreement");
  EXPECT_EQ(doc.data()["title"], "用户协议");
}

TEST(AuditLogList, EntriesCannotBeRewrittenOrRemoved) {
  TestService svc;
  // This connection bypasses the HTTP layer, so the refusals expected below must come from the
  // database itself.
  auto conn = svc.app().db().acquire();
  const std::int64_t count = conn->scalar("SELECT COUNT(*) FROM audit_log");
  ASSERT_GT(count, 0);
  EXPECT_ANY_THROW(conn->run("UPDATE audit_log SET decision = 'allowed' WHERE decision = 'denied'"));
  EXPECT_ANY_THROW(conn->run("DELETE FROM audit_log"));
  // The failed statements left every row in place.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM audit_log"), count);
  // entries() opens its own connection; both views must report the same denied count.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM audit_log WHERE decision = 'denied'"),
            entries(svc, "decision = 'denied'"));
}

TEST(AuditHooks, ReviewDecisionIsRecordedOnlyWhenItStands) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  // A seeded item that starts in pending_review, as the before snapshot asserted below shows.
  const std::string id = demo_content_id(1, 8);
  const std::string path = "/api/v1/content/items/" + id + "/review";
  // Limits the counts to this item's review rows, so rows from other seeded reviews do not
  // interfere.
  const std::string mine = "action = 'content:review' AND target_id = '" + id + "'";

  // Refused by the review's own rules: rolled back with the change, nothing recorded.
  ASSERT_EQ(svc.post(path, {{"action", "reject"}}, admin).status, 409);
  EXPECT_EQ(entries(svc, mine), 0);

  // Approving succeeds even with manual_confirmed false, and the decision writes exactly one row.
  Resp ok = svc.post(path, {{"action", "approve"}, {"manual_confirmed", false}}, admin);
  ASSERT_EQ(ok.status, 200) << ok.text;
  ASSERT_EQ(entries(svc, mine), 1);
  Resp list = svc.get(kLogs + "?action=content:review&page_size=1", admin);
  const json& row = list.data()["items"][0];
  EXPECT_EQ(row["target_id"], id);
  EXPECT_EQ(row["decision"], "allowed");
  EXPECT_EQ(row["outcome"], "approved");
  EXPECT_EQ(row["actor_name"], "演示管理员");
  EXPECT_EQ(row["actor_channel"], "desktop");
  // The before and after snapshots hold only the status, not the whole item.
  EXPECT_EQ(row["before"], json({{"status", "pending_review"}}));
  EXPECT_EQ(row["after"], json({{"status", "approved"}}));
  EXPECT_FALSE(row["request_id"].get<std::string>().empty());
}

TEST(AuditHooks, ApprovalDecisionIsRecordedOnceWithItsComment) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  // Uses whichever approval form the seed has pending, rather than a fixed id.
  Resp pending = svc.get("/api/v1/approvals?tab=pending&page_size=1", admin);
  ASSERT_EQ(pending.status, 200) << pending.text;
  ASSERT_FALSE(pending.data()["items"].empty());
  const std::string id = pending.data()["items"][0]["id"];
  const std::string path = "/api/v1/approvals/" + id + "/decide";
  const std::string mine = "action = 'approval:decide' AND target_id = '" + id + "'";

  // The comment is sent with spaces around it; the trail stores it trimmed, as the after snapshot
  // shows.
  ASSERT_EQ(svc.post(path, {{"decision", "reject"}, {"comment", " 功效表述缺少依据 "}}, admin).status, 200);
  // Decided already: refused by the form, and not a second decision in the trail.
  EXPECT_EQ(svc.post(path, {{"decision", "approve"}}, admin).status, 409);
  // Still one row after the second, refused decide.
  ASSERT_EQ(entries(svc, mine), 1);
  const json row = svc.get(kLogs + "?action=approval:decide&page_size=1", admin).data()["items"][0];
  EXPECT_EQ(row["target_type"], "approval_form");
  EXPECT_EQ(row["target_id"], id);
  EXPECT_EQ(row["outcome"], "rejected");
  // A successful decision leaves error_code null.
  EXPECT_EQ(row["error_code"], nullptr);
  EXPECT_EQ(row["before"], json({{"status", "pending"}}));
  EXPECT_EQ(row["after"], json({{"status", "rejected"}, {"comment", "功效表述缺少依据"}}));
}

TEST(LegalDocuments, SaveChecksTheFieldsAndThePublicPageFollows) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  Resp listed = svc.get(kDocs, admin);
  ASSERT_EQ(listed.status, 200) << listed.text;
  // Exactly two documents, listed in the order checked below.
  ASSERT_EQ(listed.data().size(), 2u);
  EXPECT_EQ(listed.data()[0]["code"], "user_agreement");
  EXPECT_EQ(listed.data()[1]["code"], "privacy_policy");
  const json original = listed.data()[0];
  // Validation refusals must not add to this count, unlike the permission refusal in the earlier
  // test.
  const std::int64_t trail = entries(svc);

  struct Refusal {
    std::string code;
    json body;
    int status;
  };
  // The cases are a blank title, a missing title, a non-string title, a title that is too long,
  // whitespace-only content, missing content, content of 100001 characters, and an unknown code,
  // which gives 404.
  const Refusal refusals[] = {
      {"user_agreement", {{"title", "   "}, {"content", "正文"}}, 400},
      {"user_agreement", {{"content", "正文"}}, 400},
      {"user_agreement", {{"title", 7}, {"content", "正文"}}, 400},
      {"user_agreement", {{"title", std::string(101 * 3, '\0')}, {"content", "正文"}}, 400},
      {"user_agreement", {{"title", "用户协议"}, {"content", " \n\t\n "}}, 400},
      {"user_agreement", {{"title", "用户协议"}}, 400},
      {"user_agreement", {{"title", "用户协议"}, {"content", std::string(100001, 'x')}}, 400},
      {"cookie_policy", {{"title", "Cookie"}, {"content", "正文"}}, 404},
  };
  // r is a copy, so replacing the marker title does not change the table.
  for (Refusal r : refusals) {
    // A title whose first byte is NUL marks the over-long case; it is replaced with 101 three-byte
    // CJK characters (303 bytes), one more than the 100 characters accepted further down.
    if (r.body.contains("title") && r.body["title"].is_string() && r.body["title"].get<std::string>()[0] == '\0') {
      std::string title;
      for (int i = 0; i < 101; ++i) title += "协";
      r.body["title"] = title;
    }
    Resp res = put(svc, admin, kDocs + "/" + r.code, r.body);
    EXPECT_EQ(res.status, r.status) << r.body.dump().substr(0, 80);
    // Even the 404 carries a CJK message.
    EXPECT_TRUE(has_cjk(res.body["message"].get<std::string>())) << res.text.substr(0, 200);
  }
  // None of the refusals changed the stored document.
  EXPECT_EQ(svc.get(kDocs + "/user_agreement").data(), original);
  EXPECT_EQ(entries(svc), trail);

  // A title of exactly 100 characters is fine; the body is kept as typed, spaces and all.
  std::string title = "  ";
  for (int i = 0; i < 100; ++i) title += "新";
  const std::string content = "  # 新版用户协议\n\n第一条 **服务内容**\n";
  // Moves the test clock forward one minute, so the new updated_at must sort after the original.
  svc.clock().advance_ms(60000);
  Resp saved = put(svc, admin, kDocs + "/user_agreement", {{"title", title + "  "}, {"content", content}});
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["title"], title.substr(2));
  EXPECT_EQ(saved.data()["content"], content);
  EXPECT_GT(saved.data()["updated_at"].get<std::string>(), original["updated_at"].get<std::string>());

  // The public page reads the new text without signing in; the other document is untouched.
  Resp pub = svc.get(kDocs + "/user_agreement");
  ASSERT_EQ(pub.status, 200);
  EXPECT_EQ(pub.data(), saved.data());
  // Entry 1, privacy_policy, is exactly as first listed.
  EXPECT_EQ(svc.get(kDocs, admin).data()[1], listed.data()[1]);

  // One allowed entry with titles and lengths, never the documents themselves.
  ASSERT_EQ(entries(svc), trail + 1);
  Resp row = svc.get(kLogs + "?action=legal:write&page_size=1", admin);
  const json& e = row.data()["items"][0];
  EXPECT_EQ(e["decision"], "allowed");
  EXPECT_EQ(e["target_id"], "user_agreement");
  EXPECT_EQ(e["before"]["title"], "用户协议");
  EXPECT_EQ(e["after"]["title"], title.substr(2));
  // The content is 25 characters: 2 spaces, "#", a space, 6 CJK, 2 newlines, 3 CJK, a space, "**",
  // 4 CJK, "**" and a newline. The length is therefore counted in characters, not UTF-8 bytes.
  EXPECT_EQ(e["after"]["content_length"], 25);
  EXPECT_EQ(e["after"].dump().find("服务内容"), std::string::npos);
  // Checks the first 12 bytes of the old body against the before snapshot, so neither snapshot
  // holds document text.
  EXPECT_EQ(e["before"].dump().find(original["content"].get<std::string>().substr(0, 12)), std::string::npos);
}

}  // namespace
}  // namespace orvane::testing
