#pragma once

// The scripted agent's reply read over a real connection, its events framed the way the
// page frames them (blocks end at a blank line; "event:" names one, "data:" carries
// the envelope). For tests that look at what a reply says rather than how it is framed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace orvane::testing {

struct ReplyEvent {
  std::string name;
  json data;  // the envelope's payload, or an error's plain object
};

inline std::vector<ReplyEvent> reply_events(TestService& svc, const std::string& token,
                                            const std::string& session, const std::string& content) {
  httplib::Client client("127.0.0.1", svc.port());
  client.set_read_timeout(20, 0);
  httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept", "text/event-stream"}};
  auto res = client.Post("/api/v1/sessions/" + session + "/messages:stream", headers,
                         json{{"content", content}}.dump(), "application/json");
  std::vector<ReplyEvent> events;
  if (!res) {
    ADD_FAILURE() << "no answer to " << content;
    return events;
  }
  EXPECT_EQ(res->status, 200) << res->body;
  const std::string& body = res->body;
  for (std::size_t start = 0, end; (end = body.find("\n\n", start)) != std::string::npos; start = end + 2) {
    const std::string block = body.substr(start, end - start);
    const std::size_t data_at = block.find("\ndata: ");
    if (block.rfind("event: ", 0) != 0 || data_at == std::string::npos) {
      ADD_FAILURE() << "malformed block: " << block;
      continue;
    }
    ReplyEvent e{block.substr(7, data_at - 7), json::parse(block.substr(data_at + 7), nullptr, false)};
    if (e.name != "error") e.data = e.data.is_object() ? e.data["data"] : json();
    events.push_back(std::move(e));
  }
  return events;
}

inline std::string new_chat_session(TestService& svc, const std::string& token) {
  Resp r = svc.post("/api/v1/sessions", json{{"title", "测试会话"}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data()["id"].get<std::string>();
}

}  // namespace orvane::testing
