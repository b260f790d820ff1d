/*
 * Tests the per-user notification inbox over the HTTP API: paging, read state and isolation
 * between users. Expected counts come from seeded data: 25 notifications for the operator and 17
 * unread for both finance and admin. The unread helper reads the count endpoint and is called
 * around each mark to measure its effect.
 */
#include <gtest/gtest.h>

#include <set>

#include "support.h"

namespace orvane::testing {
namespace {

// Records a failure through EXPECT but still returns the parsed count, so callers keep comparing.
int unread(TestService& svc, const std::string& token) {
  Resp r = svc.get("/api/v1/notifications/unread-count", token);
  EXPECT_EQ(r.status, 200);
  return r.data()["unread_count"].get<int>();
}

// 25 items at page size 20 give pages of 20, 5 and 0; the empty third page still reports total 25.
TEST(Notifications, PagesInNewestFirstOrder) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  Resp p1 = svc.get("/api/v1/notifications?unread_only=false&page=1&page_size=20", token);
  Resp p2 = svc.get("/api/v1/notifications?unread_only=false&page=2&page_size=20", token);
  Resp p3 = svc.get("/api/v1/notifications?unread_only=false&page=3&page_size=20", token);
  ASSERT_EQ(p1.status, 200);
  EXPECT_EQ(p1.data()["total"], 25);
  EXPECT_EQ(p1.data()["items"].size(), 20u);
  EXPECT_EQ(p2.data()["items"].size(), 5u);
  EXPECT_EQ(p3.data()["items"].size(), 0u);
  EXPECT_EQ(p3.data()["total"], 25);

  std::set<std::string> ids;
  std::set<std::string> categories;
  // previous carries across both pages and starts above any timestamp, so each created_at must
  // compare less than or equal to the one before, by string order, including across the page
  // boundary.
  std::string previous = "9999";
  for (const auto* page : {&p1, &p2}) {
    for (const auto& n : page->data()["items"]) {
      for (const char* field : {"id", "title", "body", "category", "created_at"}) {
        EXPECT_TRUE(n[field].is_string()) << field;
      }
      EXPECT_TRUE(n["read_at"].is_null() || n["read_at"].is_string());
      EXPECT_TRUE(n["link"].is_null() || n["link"].is_string());
      std::string created = n["created_at"];
      EXPECT_LE(created, previous);
      previous = created;
      ids.insert(n["id"].get<std::string>());
      categories.insert(n["category"].get<std::string>());
    }
  }
  // 25 distinct ids over two pages means no item repeated and none skipped.
  EXPECT_EQ(ids.size(), 25u) << "pages overlap";
  for (const char* c : {"system", "billing_refund", "task"}) EXPECT_TRUE(categories.count(c)) << c;
  // Default paging is page 1 of 20.
  EXPECT_EQ(svc.get("/api/v1/notifications", token).data()["items"].size(), 20u);
}

TEST(Notifications, ReadStateFollowsMarking) {
  TestService svc;
  std::string token = svc.sign_in(kFinance);
  int before = unread(svc, token);
  EXPECT_EQ(before, 17);
  Resp only = svc.get("/api/v1/notifications?unread_only=true&page=1&page_size=100", token);
  EXPECT_EQ(only.data()["total"], before);
  for (const auto& n : only.data()["items"]) EXPECT_TRUE(n["read_at"].is_null());

  std::string id = only.data()["items"][0]["id"];
  svc.clock().advance_seconds(10);
  Resp marked = svc.post("/api/v1/notifications/" + id + "/read", json::object(), token);
  ASSERT_EQ(marked.status, 200) << marked.text;
  std::string read_at = marked.data()["read_at"];
  EXPECT_EQ(unread(svc, token), before - 1);
  // Marking again keeps the first read time and the count.
  svc.clock().advance_seconds(10);
  Resp again = svc.post("/api/v1/notifications/" + id + "/read", json::object(), token);
  EXPECT_EQ(again.data()["read_at"], read_at);
  EXPECT_EQ(unread(svc, token), before - 1);

  Resp all = svc.post("/api/v1/notifications/read-all", json::object(), token);
  ASSERT_EQ(all.status, 200);
  // read-all reports only the rows it changed: 16, the 17 unread minus the one already marked.
  EXPECT_EQ(all.data()["updated"], before - 1);
  EXPECT_EQ(unread(svc, token), 0);
  Resp none = svc.get("/api/v1/notifications?unread_only=true&page=1&page_size=20", token);
  EXPECT_EQ(none.data()["total"], 0);
  EXPECT_EQ(none.data()["items"], json::array());
}

// Another user's notification id gives 404 when marked, and a read-all by one user leaves
// another's unread count at 17.
TEST(Notifications, OthersMessagesAreOutOfReach) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string reader = svc.sign_in(kReader);
  Resp mine = svc.get("/api/v1/notifications?unread_only=true&page=1&page_size=1", admin);
  std::string admins_id = mine.data()["items"][0]["id"];
  Resp r = svc.post("/api/v1/notifications/" + admins_id + "/read", json::object(), reader);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(unread(svc, admin), 17);
  // Read-all by one user leaves the others untouched.
  svc.post("/api/v1/notifications/read-all", json::object(), reader);
  EXPECT_EQ(unread(svc, admin), 17);
}

}  // namespace
}  // namespace orvane::testing
