/*
 * Tests the chat service end to end over HTTP: creating and deleting sessions, the
 * server-sent-event reply stream, how each assistant turn is stored, the agent's command-line
 * checks and the demo data. Helpers post through TestService and read replies over a real httplib
 * connection. frame_events then splits the body into events and checks that every block is well
 * formed, and the tests compare those events with stored history and database rows.
 * set_agent_for_tests sets the agent's pace to 0 ms and supplies scripts before each service
 * starts. Replies that wait on service time finish because with_running_clock keeps the manual
 * clock moving.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "agent/agent.h"
#include "core/cli.h"
#include "core/db.h"
#include "support.h"

namespace orvane::testing {
namespace {

// The ten event names a stream may carry. frame_events fails on any other name, and
// BuiltInRepliesCoverEveryEventKind requires the built-in replies together to send exactly this
// set.
const std::set<std::string> kEventNames = {"plan",     "message", "tool_call",         "task",
                                           "subagent", "choices", "approval_required", "local_executor",
                                           "error",    "done"};

// One framed event. For every name but "error", the envelope's code 0 and message "ok" have
// already been checked, and only its inner data is kept here.
struct Event {
  std::string name;
  json data;  // the envelope's payload, or an error's plain object
};

// What send_message gathers. status stays 0 and content_type stays empty when the request fails
// outright. Only chat fills events; send_message leaves it empty.
struct Stream {
  int status = 0;
  std::string content_type;
  std::string body;
  std::vector<Event> events;
};

// Frames a body the way the page does: blocks end at a blank line (two line feeds; a
// carriage return is no line end), "event:" names it, "data:" lines are joined.
// Every block must be a well-formed event of a known name with a valid payload.
std::vector<Event> frame_events(const std::string& body) {
  std::vector<Event> events;
  std::size_t start = 0;
  while (true) {
    // Only a double line feed closes a block. A reply framed with "\r\n\r\n" contains no "\n\n" at
    // all, so it is seen as one unfinished block and fails the check below.
    std::size_t end = body.find("\n\n", start);
    if (end == std::string::npos) {
      // With no terminator left, start must sit at the end of the body. For example, a body ending
      // in "data: {}\n" with a single line feed leaves bytes over and fails here.
      EXPECT_EQ(start, body.size()) << "bytes after the last complete event: " << body.substr(start);
      break;
    }
    std::string block = body.substr(start, end - start);
    // Skips both line feeds so the next search begins at the following block.
    start = end + 2;
    std::string name;
    std::string data;
    int data_lines = 0;
    std::size_t at = 0;
    // Using <= lets an empty block, as from three line feeds in a row, still yield one empty line.
    // That line then fails as unexpected. A last line without a line feed is handled by the npos
    // break.
    while (at <= block.size()) {
      std::size_t nl = block.find('\n', at);
      std::string line = block.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      // rfind with position 0 is a starts-with test. The prefix includes the space, so
      // "event:message" counts as an unexpected line.
      if (line.rfind("event: ", 0) == 0) {
        // A second event line in the same block fails here.
        EXPECT_TRUE(name.empty()) << block;
        name = line.substr(7);
      } else if (line.rfind("data: ", 0) == 0) {
        // Several data lines are joined with line feeds, so "data: a" then "data: b" give "a\nb".
        // The check below still demands exactly one data line per block.
        data += (data_lines++ ? "\n" : "") + line.substr(6);
      } else {
        ADD_FAILURE() << "unexpected line in block: " << line;
      }
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    // A block with no event line leaves name empty, and it fails here.
    EXPECT_TRUE(kEventNames.count(name)) << "unknown event: " << block;
    EXPECT_EQ(data_lines, 1) << block;
    // With no callback and exceptions turned off, bad JSON gives a discarded value instead of a
    // throw. Framing then goes on and the failure names the block.
    json parsed = json::parse(data, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << block;
    // Error payloads are plain objects with a string message and no code. Every other event must
    // be wrapped in an envelope with code 0, message "ok" and non-null data.
    if (name == "error") {
      EXPECT_TRUE(parsed.is_object() && parsed["message"].is_string() && !parsed.contains("code")) << block;
      events.push_back({name, parsed});
    } else {
      EXPECT_EQ(parsed["code"], 0) << block;
      EXPECT_EQ(parsed["message"], "ok") << block;
      EXPECT_FALSE(parsed["data"].is_null()) << block;
      // Only the inner data is kept, so tests read fields such as delta or record_id directly.
      events.push_back({name, parsed["data"]});
    }
  }
  return events;
}

// Sets the agent's pace to 0 ms. By default the scripts are an empty array, which leaves only the
// built-in replies. It must run in the config callback, before the service starts.
void set_agent_for_tests(ServiceConfig& config, json scripts = json::array()) {
  config.agent_pace_ms = 0;
  config.agent_scripts = std::move(scripts);
}

// Creates a session for token and returns the new session's id.
std::string new_session(TestService& svc, const std::string& token, const std::string& title = "测试会话") {
  Resp r = svc.post("/api/v1/sessions", json{{"title", title}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data()["id"].get<std::string>();
}

// Returns the session's stored messages as an array. The tests read the user turn as h[0] and its
// assistant turn as h[1].
json history(TestService& svc, const std::string& token, const std::string& session) {
  Resp r = svc.get("/api/v1/sessions/" + session + "/messages", token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// POSTs a message and reads the reply over a real connection. `keep_reading` sees the
// body so far after each chunk and may hang up by returning false.
Stream send_message(TestService& svc, const std::string& token, const std::string& session, const json& body,
                    std::function<bool(const std::string&)> keep_reading = {}) {
  // Uses its own httplib client rather than the TestService helpers. This way the body can be read
  // chunk by chunk and the connection closed in the middle of a reply.
  httplib::Client client("127.0.0.1", svc.port());
  // The 20-second read timeout bounds how long a stuck stream can hold a test.
  client.set_read_timeout(20, 0);
  httplib::Request req;
  req.method = "POST";
  req.path = "/api/v1/sessions/" + session + "/messages:stream";
  req.headers = {{"Authorization", "Bearer " + token}, {"Accept", "text/event-stream"},
                 {"Content-Type", "application/json"}};
  req.body = body.dump();
  Stream out;
  // Appends each chunk, then consults keep_reading. A false return makes httplib abort the
  // transfer, which the service sees as a hang-up. Without keep_reading the whole body is read.
  req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
    out.body.append(data, n);
    return !keep_reading || keep_reading(out.body);
  };
  // An aborted or failed read leaves res empty, so status stays 0, but body still holds every byte
  // that arrived.
  auto res = client.send(req);
  if (res) {
    out.status = res->status;
    out.content_type = res->get_header_value("Content-Type");
  }
  return out;
}

// Sends content with empty skill codes, references and platform. It checks status 200, the
// event-stream type and the absence of carriage returns, then frames the events. Tests whose
// replies are meant to break framing call send_message instead.
Stream chat(TestService& svc, const std::string& token, const std::string& session, const std::string& content) {
  Stream s = send_message(svc, token, session, json{{"content", content}, {"skill_codes", json::array()},
                                                    {"reference_asset_ids", json::array()}, {"platform", ""}});
  EXPECT_EQ(s.status, 200) << content << ": " << s.body;
  EXPECT_EQ(s.content_type, "text/event-stream");
  // This check covers the whole body, including JSON inside data lines, and names the message
  // whose reply held the carriage return.
  EXPECT_EQ(s.body.find('\r'), std::string::npos) << "a carriage return in the reply to " << content;
  s.events = frame_events(s.body);
  return s;
}

// Moves the manual clock on while `work` runs, for replies that wait on service time.
template <typename F>
auto with_running_clock(TestService& svc, F work) {
  // running is atomic because the ticker thread reads it while this thread clears it.
  std::atomic<bool> running{true};
  // The ticker adds 1000 ms of service time for about every real millisecond, so a wait of several
  // service seconds ends within a few real milliseconds.
  std::thread ticker([&] {
    while (running) {
      svc.clock().advance_ms(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // work must return a value, because its result is passed back after the ticker stops.
  auto result = work();
  running = false;
  // The join comes before returning, so no thread touches svc once the caller moves on or destroys
  // it.
  ticker.join();
  return result;
}

// Polls the log up to 500 times, 10 ms apart, for about five seconds in all. It returns true as
// soon as any line contains needle.
bool wait_for_log(TestService& svc, const std::string& needle) {
  for (int i = 0; i < 500; ++i) {
    for (const auto& line : svc.log_lines()) {
      if (line.find(needle) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Accepts only lowercase hexadecimal in groups of 8-4-4-4-12. An uppercase id fails both UUID
// tests.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

TEST(ChatSessions, CreateListAndDelete) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kNewcomer);  // no role at all: the chat needs a sign-in only

  // Without a token the create is refused with 401 before the body is looked at.
  EXPECT_EQ(svc.post("/api/v1/sessions", json{{"title", "x"}}).status, 401);
  Resp made = svc.post("/api/v1/sessions", json{{"title", "  新品推文  "}}, token);
  ASSERT_EQ(made.status, 200) << made.text;
  // Spaces around the title are trimmed before it is stored and returned.
  EXPECT_EQ(made.data()["title"], "新品推文");
  for (const char* field : {"id", "created_at", "updated_at"}) {
    EXPECT_TRUE(made.data()[field].is_string()) << field;
  }

  // 128 code points are allowed (an emoji is one), 129 are not.
  std::string title_128;
  // 127 three-byte characters plus one four-byte emoji make 385 UTF-8 bytes and 129 UTF-16 units.
  // Since this title is accepted, the limit is not counted in either of those units.
  for (int i = 0; i < 127; ++i) title_128 += "字";
  title_128 += "😀";
  EXPECT_EQ(svc.post("/api/v1/sessions", json{{"title", title_128}}, token).status, 200);
  struct Bad {
    json body;
    const char* why;
  };
  // Each bad title must get 400 and an envelope whose message contains CJK text.
  for (const Bad& bad : std::vector<Bad>{{json{{"title", "   "}}, "blank"},
                                         {json::object(), "missing"},
                                         {json{{"title", 12}}, "not text"},
                                         {json{{"title", title_128 + "a"}}, "129 code points"}}) {
    Resp r = svc.post("/api/v1/sessions", bad.body, token);
    EXPECT_EQ(r.status, 400) << bad.why;
    EXPECT_TRUE(r.is_envelope() && has_cjk(r.body["message"].get<std::string>())) << bad.why << r.text;
  }

  // Newest first; a message moves its session to the top.
  std::string older = made.data()["id"];
  std::string newer = new_session(svc, token, "第二个");
  // Moving the clock by 1000 ms dates the message after every creation. Older can then rise to the
  // top only because of the message, not because of a tie.
  svc.clock().advance_ms(1000);
  chat(svc, token, older, "你好");
  Resp list = svc.get("/api/v1/sessions?page=1&page_size=100", token);
  ASSERT_EQ(list.status, 200);
  // The three sessions are made, the 128-code-point one and newer.
  EXPECT_EQ(list.data()["total"], 3);
  EXPECT_EQ(list.data()["items"][0]["id"], older);

  // Another user sees none of it.
  std::string other = svc.sign_in(kOperator);
  // Another user gets 404 here, the same status an unknown session gets, for reading, deleting and
  // posting alike.
  EXPECT_EQ(svc.get("/api/v1/sessions/" + older + "/messages", other).status, 404);
  EXPECT_EQ(svc.del("/api/v1/sessions/" + older, other).status, 404);
  EXPECT_EQ(svc.post("/api/v1/sessions/" + older + "/messages:stream", json{{"content", "hi"}}, other).status, 404);

  // Deleting takes the messages along.
  EXPECT_EQ(history(svc, token, older).size(), 2u);
  Resp gone = svc.del("/api/v1/sessions/" + older, token);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(svc.get("/api/v1/sessions/" + older + "/messages", token).status, 404);
  // A second delete of the same id also gets 404.
  EXPECT_EQ(svc.del("/api/v1/sessions/" + older, token).status, 404);
  // Reads the table directly, because the messages endpoint already answers 404 for a deleted
  // session.
  auto conn = svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM chat_messages WHERE session_id = ?", older), 0);
  json left = svc.get("/api/v1/sessions", token).data();
  EXPECT_EQ(left["total"], 2);
  for (const auto& item : left["items"]) EXPECT_NE(item["id"], older);
  // No clock advance separates the creation of the two sessions left, so their order is not
  // checked. The test only requires that newer is one of them.
  EXPECT_TRUE(left["items"][0]["id"] == newer || left["items"][1]["id"] == newer);
}

TEST(ChatStream, RefusalsComeBeforeTheStreamAsEnvelopes) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  // An image owned by the admin. The operator must be refused when referencing it, just as with an
  // unknown id.
  std::string admin_image;
  {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ? AND kind = 'image' LIMIT 1",
                          user_id_of(svc, kAdmin));
    ASSERT_TRUE(st.step());
    admin_image = st.text(0);
  }
  const std::string path = "/api/v1/sessions/" + session + "/messages:stream";
  struct Case {
    std::string path;
    std::string body;
    int status;
  };
  // Every case must fail with a JSON envelope even though the client asks for an event stream. The
  // cases are an unknown session, blank, missing or non-string content, truncated JSON, unknown or
  // foreign asset ids, and skill_codes that is not an array.
  for (const Case& c : std::vector<Case>{
           {"/api/v1/sessions/unknown/messages:stream", R"({"content":"你好"})", 404},
           {path, R"({"content":"   "})", 400},
           {path, R"({})", 400},
           {path, R"({"content":"你好",)", 400},
           {path, R"({"content":7})", 400},
           {path, R"({"content":"你好","reference_asset_ids":["no-such-asset"]})", 400},
           {path, R"({"content":"你好","reference_asset_ids":[")" + admin_image + R"("]})", 400},
           {path, R"({"content":"你好","skill_codes":"data"})", 400},
       }) {
    // svc.request sends the body string as written, which allows the truncated JSON case.
    Resp r = svc.request("POST", c.path, c.body, "application/json", token, {{"Accept", "text/event-stream"}});
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_TRUE(r.is_envelope()) << c.body << " -> " << r.text;
  }
  EXPECT_EQ(history(svc, token, session).size(), 0u) << "a refused message was stored";
}

TEST(ChatStream, UserMessageIsStoredWithItsChipsAndImages) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  std::vector<std::string> images;
  {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ? AND kind = 'image' LIMIT 2",
                          user_id_of(svc, kOperator));
    while (st.step()) images.push_back(st.text(0));
  }
  ASSERT_EQ(images.size(), 2u);
  // The 5000 ms advance dates the messages after the session's creation. That lets the updated_at
  // check below show the session followed its reply.
  svc.clock().advance_ms(5000);
  // send_message is used because only the stored messages are checked here, not the framing.
  Stream s = send_message(svc, token, session,
                          json{{"content", "看看这两张图"}, {"skill_codes", {"wechat_article"}},
                               {"reference_asset_ids", images}, {"platform", "zhihu"}});
  ASSERT_EQ(s.status, 200);
  json h = history(svc, token, session);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["role"], "user");
  EXPECT_EQ(h[0]["content"], "看看这两张图");
  // A user message stores no finish reason, no subagent and an empty tool_calls array. Its skill
  // codes and asset ids are kept as sent, in order.
  EXPECT_TRUE(h[0]["finish_reason"].is_null());
  EXPECT_EQ(h[0]["skill_codes"], json({"wechat_article"}));
  EXPECT_EQ(h[0]["reference_asset_ids"], json(images));
  EXPECT_TRUE(h[0]["subagent"].is_null());
  EXPECT_EQ(h[0]["tool_calls"], json::array());
  EXPECT_EQ(h[1]["role"], "assistant");
  // The assistant record carries every field, even the ones this reply leaves empty.
  for (const char* field : {"id", "role", "content", "finish_reason", "created_at", "tool_calls", "interaction",
                            "skill_codes", "reference_asset_ids", "subagent"}) {
    EXPECT_TRUE(h[1].contains(field)) << field;
  }
  Resp list = svc.get("/api/v1/sessions", token);
  // The session's updated_at equals the assistant message's created_at, so the newest-first order
  // follows the last reply.
  EXPECT_EQ(list.data()["items"][0]["updated_at"], h[1]["created_at"]);
}

// Every built-in reply is well framed and ends as the page expects; together they
// send every kind of event.
TEST(ChatStream, BuiltInRepliesCoverEveryEventKind) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  std::set<std::string> seen;
  // Each built-in reply is listed with a keyword and an alias. Both are sent, and both must end
  // the same way.
  for (const auto& help : agent::keyword_help()) {
    if (std::string(help.alias) == "slow") continue;  // paced in real time on purpose
    // The running clock lets replies that wait on service time reach their end.
    Stream s = with_running_clock(svc, [&] { return chat(svc, token, session, help.keyword); });
    ASSERT_FALSE(s.events.empty()) << help.keyword;
    for (const auto& e : s.events) seen.insert(e.name);
    const std::string last = s.events.back().name;
    // The disconnect reply must stop without done or error, as a dropped connection would.
    if (std::string(help.alias) == "disconnect") {
      EXPECT_TRUE(last != "done" && last != "error") << help.keyword;
    } else if (std::string(help.alias) == "error") {
      EXPECT_EQ(last, "error");
      EXPECT_EQ(s.events.back().data["message"], "模型服务暂时不可用，请稍后重试");
    } else {
      EXPECT_EQ(last, "done") << help.keyword;
    }
    // The English alias picks the same reply.
    Stream alias = with_running_clock(svc, [&] { return chat(svc, token, session, help.alias); });
    // Only the last event names are compared. An empty alias stream gives "", so the mismatch is
    // still reported.
    EXPECT_EQ(alias.events.size() > 0 ? alias.events.back().name : "", last) << help.alias;
  }
  // The union of events over all replies must equal the full set of names.
  EXPECT_EQ(seen, kEventNames);

  // Anything else gets the default reply, which lists every keyword.
  Stream fallback = chat(svc, token, session, "随便聊聊");
  std::string text;
  for (const auto& e : fallback.events) {
    // The message deltas are joined to rebuild the reply's full text.
    if (e.name == "message") text += e.data["delta"].get<std::string>();
  }
  for (const auto& help : agent::keyword_help()) {
    EXPECT_NE(text.find(help.keyword), std::string::npos) << help.keyword;
    EXPECT_NE(text.find(help.alias), std::string::npos) << help.alias;
  }
  EXPECT_EQ(fallback.events.back().name, "done");
}

// The record named by the local_executor event of a "本机发布" answer, or "" when none.
std::string local_publish_answer(TestService& svc, const std::string& token, const std::string& session) {
  // Each answer must end with done. A second local_executor event in one answer is reported, and
  // its record id overwrites the first.
  Stream answer = chat(svc, token, session, "本机发布");
  EXPECT_EQ(answer.events.back().name, "done");
  std::string record_id;
  for (const auto& e : answer.events) {
    if (e.name == "local_executor") {
      EXPECT_TRUE(record_id.empty()) << "one local_executor event per answer";
      record_id = e.data["record_id"];
    }
  }
  return record_id;
}

TEST(ChatStream, PublishPromptOffersTheLocalPublish) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  Stream ask = chat(svc, token, new_session(svc, token), "把这篇 SCRM 选型文章发布到知乎");
  const Event* prompt = nullptr;
  for (const auto& e : ask.events) {
    // Keeps the last choices event of the reply.
    if (e.name == "choices") prompt = &e;
  }
  ASSERT_NE(prompt, nullptr);
  std::vector<std::string> labels;
  // Labels are collected so the check does not depend on the order of the options.
  for (const auto& o : prompt->data["options"]) labels.push_back(o["label"]);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "本机发布"), labels.end());
  EXPECT_FALSE(prompt->data["choice_id"].get<std::string>().empty());
}

TEST(ChatStream, LocalPublishTakesTheNewestApprovedZhihuItemsRecord) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  // The newcomer has no demo content, so every row below is this test's own.
  std::string token = svc.sign_in(kNewcomer);
  std::string user = user_id_of(svc, kNewcomer);
  std::string session = new_session(svc, token);
  auto conn = svc.app().db().acquire();
  // Service time. The clock is not advanced in this test, so the offsets below alone decide which
  // row is newest.
  const std::int64_t now = svc.app().now_ms();
  // Inserts an item created ten minutes ago and updated one minute ago, with version 3. A record
  // made from it must copy that version as snapshot_version.
  auto add_item = [&](const std::string& id, const char* platform, const char* status, std::int64_t approved_at) {
    conn->run(
        "INSERT INTO content_items(id, user_id, title, body, platform_code, content_type, version, status, "
        "created_at, approved_at, updated_at) VALUES (?, ?, ?, '正文', ?, 'copy', 3, ?, ?, ?, ?)",
        id, user, "标题 " + id, std::string(platform), std::string(status), now - 10 * 60000,
        std::optional<std::int64_t>(approved_at), now - 60000);
  };
  // Inserts a zhihu publish record with no unique code or short link.
  auto add_record = [&](const std::string& id, const std::string& content_id, const char* mode, const char* status,
                        std::int64_t created_at) {
    conn->run(
        "INSERT INTO publish_records(id, user_id, content_id, platform, publish_mode, status, created_at) "
        "VALUES (?, ?, ?, 'zhihu', ?, ?, ?)",
        id, user, content_id, std::string(mode), std::string(status), created_at);
  };
  // Counts this user's records for one item, whatever their mode or status.
  auto records_of = [&](const std::string& content_id) {
    return conn->scalar("SELECT COUNT(*) FROM publish_records WHERE user_id = ? AND content_id = ?", user, content_id);
  };

  // Nothing to publish: told so, no event.
  EXPECT_EQ(local_publish_answer(svc, token, session), "");

  // No approved Zhihu item: the newest queued local-executor record is handed over.
  add_record("pr_old", "ct_gone", "local_executor", "queued", now - 5 * 60000);
  add_record("pr_new", "ct_gone", "local_executor", "queued", now - 4 * 60000);
  // pr_platform and pr_failed are newer than pr_new, at one minute ago against four. They are
  // still passed over because of their mode and their status.
  add_record("pr_platform", "ct_gone", "platform", "queued", now - 60000);
  add_record("pr_failed", "ct_gone", "local_executor", "failed", now - 60000);
  EXPECT_EQ(local_publish_answer(svc, token, session), "pr_new");

  // Approved Zhihu items win over that; the newest approval counts, not other
  // platforms, not items still in review, and not the item's failed attempt.
  add_item("ct_older", "zhihu", "approved", now - 9 * 60000);
  add_item("ct_newest", "zhihu", "approved", now - 5 * 60000);
  // ct_gzh and ct_review were approved two minutes ago, more recently than ct_newest at five. They
  // are still passed over because of their platform and their status.
  add_item("ct_gzh", "gzh", "approved", now - 2 * 60000);
  add_item("ct_review", "zhihu", "pending_review", now - 2 * 60000);
  // A failed attempt for ct_newest, which must not be reused.
  add_record("pr_newest_failed", "ct_newest", "local_executor", "failed", now - 3 * 60000);
  // A pending content code for ct_newest. The new record must copy it as unique_code and build its
  // short link from it.
  conn->run(
      "INSERT INTO content_codes(content_id, user_id, code, status, created_at, updated_at) "
      "VALUES ('ct_newest', ?, 'ZH7Q2K', 'pending', ?, ?)",
      user, now, now);
  std::string made = local_publish_answer(svc, token, session);
  ASSERT_FALSE(made.empty());
  for (const char* old : {"pr_old", "pr_new", "pr_newest_failed"}) EXPECT_NE(made, old);
  {  // the statement is finished before the service writes again
    auto row = conn->query(
        "SELECT content_id, platform, publish_mode, status, unique_code, short_link, snapshot_version "
        "FROM publish_records WHERE id = ? AND user_id = ?",
        made, user);
    // The record should be queued, in local_executor mode, with short link "/r/" plus the code and
    // snapshot version 3 from the item.
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "ct_newest");
    EXPECT_EQ(row.text(1), "zhihu");
    EXPECT_EQ(row.text(2), "local_executor");
    EXPECT_EQ(row.text(3), "queued");
    EXPECT_EQ(row.opt_text(4), std::optional<std::string>("ZH7Q2K"));
    EXPECT_EQ(row.opt_text(5), std::optional<std::string>("/r/ZH7Q2K"));
    EXPECT_EQ(row.int64(6), 3);
  }

  // Asked again, the same queued record, not a second one.
  EXPECT_EQ(local_publish_answer(svc, token, session), made);
  // The two records are ct_newest's failed attempt and the queued one made above.
  EXPECT_EQ(records_of("ct_newest"), 2);

  // Once that item is published the next approved one gets its own record, without a code.
  conn->run("UPDATE publish_records SET status = 'published' WHERE id = ?", made);
  conn->run("UPDATE content_items SET status = 'published' WHERE id = 'ct_newest'");
  std::string next = local_publish_answer(svc, token, session);
  EXPECT_NE(next, made);
  // ct_older has no content code row, so its record has a null unique_code and a null short_link.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM publish_records WHERE id = ? AND content_id = 'ct_older' AND "
                         "status = 'queued' AND unique_code IS NULL AND short_link IS NULL",
                         next),
            1);

  // Another user's items and records are never handed over.
  std::string other = svc.sign_in(kReader);
  std::string theirs = local_publish_answer(svc, other, new_session(svc, other));
  // Whatever the reader is handed, even "", must not be one of this user's records.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM publish_records WHERE id = ? AND user_id = ?", theirs, user), 0);
}

TEST(ChatStream, TaskReplyFollowsARealTaskAndReadsBackTheUsersImages) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  // The clock runs so the media task the reply starts can succeed while the reply follows it.
  Stream s = with_running_clock(svc, [&] { return chat(svc, token, session, "后台任务"); });

  std::string task_id;
  json summary;
  for (const auto& e : s.events) {
    if (e.name == "task") task_id = e.data["task_id"];
    // The finished get_task call carries the task as a JSON string, which is parsed here for
    // comparison with the task API.
    if (e.name == "tool_call" && e.data["tool_name"] == "mcp__tallow__get_task" && e.data["status"] == "finished") {
      summary = json::parse(e.data["result_summary"].get<std::string>());
    }
  }
  // The task named in the stream must exist for this user and have succeeded.
  Resp task = svc.get("/api/v1/tasks/" + task_id, token);
  ASSERT_EQ(task.status, 200) << task_id;
  EXPECT_EQ(task.data()["task_type"], "media");
  EXPECT_EQ(task.data()["status"], "succeeded");

  EXPECT_EQ(summary["task_type"], "media");
  EXPECT_EQ(summary["status"], "succeeded");
  EXPECT_EQ(summary["result"]["kind"], "image");
  ASSERT_FALSE(summary["result"]["asset_ids"].empty());
  auto conn = svc.app().db().acquire();
  // Every image id in the task's result must be an image owned by the operator.
  for (const auto& id : summary["result"]["asset_ids"]) {
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM media_assets WHERE id = ? AND user_id = ? AND kind = 'image'",
                           id.get<std::string>(), user_id_of(svc, kOperator)),
              1);
  }
}

// The article's images are asset://{uuid} references to the user's own library.
TEST(ChatStream, ArticleRefersToTheUsersOwnImagesByUuid) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kAdmin);
  Stream s = chat(svc, token, new_session(svc, token), "写一篇公众号文章");
  std::string text;
  for (const auto& e : s.events) {
    if (e.name == "message") text += e.data["delta"].get<std::string>();
  }
  // The article comes as an html code block whose first element is a section.
  EXPECT_NE(text.find("```html\n<section"), std::string::npos);
  // The capture accepts any case, so kUuid, which allows lowercase only, decides whether the form
  // is right.
  std::regex ref("asset://([0-9a-fA-F-]+)");
  int refs = 0;
  auto conn = svc.app().db().acquire();
  // refs is counted by the loop increment, once for each reference found.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it, ++refs) {
    std::string id = (*it)[1];
    EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM media_assets WHERE id = ? AND user_id = ?", id,
                           user_id_of(svc, kAdmin)),
              1);
  }
  // At least two references must appear.
  EXPECT_GE(refs, 2);
}

// What is kept of a turn: the text after the last new tool call, nothing when it asked
// a choice, and how it ended.
TEST(ChatStream, StoredAssistantMessageFollowsTheTurn) {
  auto msg = [](const char* delta) { return json{{"event", "message"}, {"data", {{"delta", delta}}}}; };
  // A tool_call step for the search tool with a null result summary. The id lets two steps stand
  // for the same call.
  auto call = [](const char* id, const char* status) {
    return json{{"event", "tool_call"},
                {"data", {{"tool_call_id", id}, {"tool_name", "mcp__tallow__search"}, {"status", status},
                          {"arguments", {{"q", "选题"}}}, {"result_summary", nullptr}}}};
  };
  auto done = [](const char* reason) { return json{{"event", "done"}, {"data", {{"finish_reason", reason}}}}; };
  // A clarify question with no options. The case below sends it twice with the same choice_id.
  auto choice = json{{"event", "choices"},
                     {"data", {{"choice_id", "c1"}, {"kind", "clarify"}, {"question", "选哪个？"},
                               {"options", json::array()}, {"allow_multi", false}, {"allow_free_text", false}}}};
  // For each scripted reply, the expected stored content, finish reason, number of tool calls and
  // number of interaction entries.
  struct Case {
    const char* keyword;
    json steps;
    const char* content;
    const char* finish_reason;
    std::size_t tool_calls;
    std::size_t interaction;
  };
  // The cases cover the following. A call's own finish keeps the text said since it started. Each
  // new call id clears earlier text, so only "三" remains. A repeated choice is stored once, with
  // no content. An error, or a script ending without done, is stored as "error" and keeps the
  // partial text. Text after done is dropped. A raw envelope with code 0 counts, but one with code
  // 1 does not.
  std::vector<Case> cases = {
      {"rule-plain", {msg("你好，"), msg("世界"), done("completed")}, "你好，世界", "completed", 0, 0},
      // The same call finishing does not clear what was said since it started.
      {"rule-same-call",
       {msg("先查一下。"), call("a", "started"), msg("查到了，"), call("a", "finished"), msg("结论如下"),
        done("max-tokens")},
       "查到了，结论如下", "max-tokens", 1, 0},
      {"rule-new-call",
       {msg("一"), call("a", "finished"), msg("二"), call("b", "failed"), msg("三"), done("completed")}, "三",
       "completed", 2, 0},
      {"rule-choice", {msg("需要确认"), choice, choice, done("completed")}, "", "completed", 0, 1},
      {"rule-error",
       {msg("写到一半"), json{{"event", "error"}, {"raw_data", R"({"message":"模型服务暂时不可用"})"}}},
       "写到一半", "error", 0, 0},
      {"rule-no-end", {msg("半截话")}, "半截话", "error", 0, 0},
      {"rule-after-done", {msg("到此为止"), done("completed"), msg("多余")}, "到此为止", "completed", 0, 0},
      {"rule-raw-envelope",
       {json{{"event", "message"}, {"raw_data", R"({"code":0,"message":"ok","data":{"delta":"原样"}})"}},
        json{{"event", "message"}, {"raw_data", R"({"code":1,"message":"x","data":{"delta":"被拒"}})"}},
        done("completed")},
       "原样", "completed", 0, 0},
  };
  json scripts = json::array();
  // Each case becomes a script that fires on its keyword.
  for (const auto& c : cases) scripts.push_back(json{{"keyword", c.keyword}, {"steps", c.steps}});
  // The scripts reach the config before the service starts.
  TestService svc({}, {}, [&](ServiceConfig& cfg) { set_agent_for_tests(cfg, scripts); });
  std::string token = svc.sign_in(kOperator);
  for (const auto& c : cases) {
    // A fresh session per case keeps its history to exactly the user message and the reply.
    std::string session = new_session(svc, token);
    // Not framed-checked: one case sends a refused envelope on purpose.
    send_message(svc, token, session, json{{"content", std::string("请按 ") + c.keyword + " 回复"}});
    json h = history(svc, token, session);
    ASSERT_EQ(h.size(), 2u) << c.keyword;
    const json& a = h[1];
    EXPECT_EQ(a["content"], c.content) << c.keyword;
    EXPECT_EQ(a["finish_reason"], c.finish_reason) << c.keyword;
    EXPECT_EQ(a["tool_calls"].size(), c.tool_calls) << c.keyword;
    EXPECT_EQ(a["interaction"].size(), c.interaction) << c.keyword;
  }
  // The final record of each call is what is kept.
  std::string session = new_session(svc, token);
  // Sending the keyword alone fires the same script.
  send_message(svc, token, session, json{{"content", "rule-same-call"}});
  // Of the two records of call "a", the stored one is the later, finished one.
  EXPECT_EQ(history(svc, token, session)[1]["tool_calls"][0]["status"], "finished");
}

TEST(ChatStream, BuiltInAnalysisKeepsItsReportAndFinalToolCalls) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  Stream s = chat(svc, token, session, "帮我分析一下近 30 天的内容数据");
  std::set<std::string> phases;
  for (const auto& e : s.events) {
    if (e.name == "subagent") phases.insert(e.data["phase"].get<std::string>());
  }
  // Each of these phases must appear among the subagent events, including a failed one.
  EXPECT_EQ(phases, (std::set<std::string>{"started", "working", "reported", "failed"}));
  // The reply opens with a plan event that announces subagents.
  EXPECT_EQ(s.events.front().name, "plan");
  EXPECT_EQ(s.events.front().data["subagents"], true);

  json kept = history(svc, token, session)[1];
  EXPECT_EQ(kept["content"].get<std::string>().rfind("## 近 30 天内容运营分析报告", 0), 0u)
      << "the narration before the last tool call is not part of the answer";
  // The three kept calls must be finished, failed and finished, in that order. Each must carry a
  // numeric duration, an arguments object and a string summary.
  ASSERT_EQ(kept["tool_calls"].size(), 3u);
  std::vector<std::string> statuses;
  for (const auto& t : kept["tool_calls"]) {
    statuses.push_back(t["status"]);
    EXPECT_TRUE(t["duration_ms"].is_number()) << t;
    EXPECT_TRUE(t["arguments"].is_object()) << t;
    EXPECT_TRUE(t["result_summary"].is_string()) << t;
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"finished", "failed", "finished"}));
}

// A reader who hangs up stops the reply at once, even in the middle of a long wait,
// and nothing of it is kept.
TEST(ChatStream, ClientThatHangsUpStopsTheReply) {
  // The script sends one message, then waits 600000 ms of service time before done.
  json scripts = json::array(
      {json{{"keyword", "等很久"},
            {"steps", json::array({json{{"event", "message"}, {"data", {{"delta", "开始"}}}},
                                   json{{"wait_ms", 600000}},
                                   json{{"event", "done"}, {"data", {{"finish_reason", "completed"}}}}})}}});
  TestService svc({}, {}, [&](ServiceConfig& c) { set_agent_for_tests(c, scripts); });
  std::string token = svc.sign_in(kOperator);
  std::string session = new_session(svc, token);
  // Reading stops, and the connection closes, as soon as "开始" has arrived.
  Stream s = send_message(svc, token, session, json{{"content", "等很久"}},
                          [](const std::string& body) { return body.find("开始") == std::string::npos; });
  EXPECT_NE(s.body.find("开始"), std::string::npos);
  // The service clock stands still: only noticing the closed connection ends the wait.
  EXPECT_TRUE(wait_for_log(svc, "回复已中断"));
  json h = history(svc, token, session);
  // Only the user message remains. The partial assistant turn is not stored.
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["role"], "user");
}

// Open streams hold a worker thread each; ordinary requests still get answered.
TEST(ChatStream, OpenStreamsLeaveRoomForOrdinaryRequests) {
  json scripts = json::array(
      {json{{"keyword", "挂起"},
            {"steps", json::array({json{{"event", "message"}, {"data", {{"delta", "稍等"}}}},
                                   json{{"wait_ms", 60000}},
                                   json{{"event", "done"}, {"data", {{"finish_reason", "completed"}}}}})}}});
  TestService svc({}, {}, [&](ServiceConfig& c) { set_agent_for_tests(c, scripts); });
  std::string token = svc.sign_in(kOperator);
  // Eight replies stay open at once while ordinary requests are made.
  constexpr int kStreams = 8;
  std::atomic<int> started{0};
  std::vector<Stream> results(kStreams);
  std::vector<std::thread> readers;
  for (int i = 0; i < kStreams; ++i) {
    std::string session = new_session(svc, token);
    // session and i are captured by value. Each thread writes only its own results slot, so no
    // lock is needed.
    readers.emplace_back([&, session, i] {
      bool counted = false;
      results[i] = send_message(svc, token, session, json{{"content", "挂起"}}, [&](const std::string& body) {
        // counted belongs to each thread, so started rises once per stream however many chunks
        // arrive.
        if (!counted && body.find("稍等") != std::string::npos) {
          counted = true;
          ++started;
        }
        return true;
      });
    });
  }
  // Waits up to 2000 × 5 ms, about ten seconds, for every stream to have sent its first message.
  for (int i = 0; i < 2000 && started < kStreams; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(started.load(), kStreams);
  // Browsers keep several connections of their own besides the streams.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(svc.get("/api/v1/sessions", token).status, 200);
    EXPECT_EQ(svc.get("/api/v1/notifications/unread-count", token).status, 200);
  }
  // Advancing 61000 ms passes each script's 60000 ms wait, so every stream reaches done and the
  // readers can be joined.
  svc.clock().advance_ms(61000);
  for (auto& t : readers) t.join();
  for (const auto& r : results) {
    EXPECT_EQ(r.status, 200);
    // Every stream must have finished normally with its done event.
    EXPECT_NE(r.body.find("event: done"), std::string::npos);
  }
}

// Extra scripts come first and write raw framing exactly as given.
TEST(ChatStream, ExtraScriptsWriteTheirStepsVerbatim) {
  // The keyword "分析" also appears in the built-in analysis prompt, so this script must be matched
  // first. A raw step is written byte for byte, CRLF included. raw_data "a\nb" becomes two data
  // lines. A done event with null data is still wrapped in an envelope.
  json scripts = json::array({json{{"keyword", "分析"},
                                   {"steps", json::array({json{{"raw", "event: message\r\ndata: {}\r\n\r\n"}},
                                                          json{{"event", "message"}, {"raw_data", "a\nb"}},
                                                          json{{"event", "done"}, {"data", nullptr}}})}}});
  TestService svc({}, {}, [&](ServiceConfig& c) { set_agent_for_tests(c, scripts); });
  std::string token = svc.sign_in(kOperator);
  Stream s = send_message(svc, token, new_session(svc, token), json{{"content", "帮我分析"}});
  // The keys appear as code, data, message in the expected output.
  EXPECT_EQ(s.body,
            "event: message\r\ndata: {}\r\n\r\n"
            "event: message\ndata: a\ndata: b\n\n"
            "event: done\ndata: {\"code\":0,\"data\":null,\"message\":\"ok\"}\n\n");
}

TEST(ChatCommandLine, AgentFlagsAndScriptFileChecks) {
  std::string dir = make_temp_dir();
  // Writes a file into the temporary directory and returns its path.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  CliResult defaults = parse_command_line({});
  // With no flags, the pace is -1 and there are no scripts.
  EXPECT_EQ(defaults.config.agent_pace_ms, -1);
  EXPECT_TRUE(defaults.config.agent_scripts.empty());

  // A script mixing message, error raw_data, raw and wait steps is accepted. The delta's
  // markup-like text shows that delta content is not checked.
  CliResult ok = parse_command_line(
      {"--agent-pace", "0", "--agent-scripts",
       write("ok.json", R"([{"keyword":"xss","steps":[{"event":"message","data":{"delta":"<img src=x>"}},
                            {"event":"error","raw_data":"{\"message\":\"x\"}"},{"raw":"\n\n"},{"wait_ms":5}]}])")});
  ASSERT_FALSE(ok.error) << *ok.error;
  EXPECT_EQ(ok.config.agent_pace_ms, 0);
  EXPECT_EQ(ok.config.agent_scripts.size(), 1u);

  struct Bad {
    std::string text;
    std::string reason;  // part of the error
  };
  // Each bad file must give an error containing its reason text. Where the text names a position,
  // items and steps are counted from 1.
  for (const Bad& bad : std::vector<Bad>{
           {"[{\"keyword\":", "不是合法的 JSON"},
           {R"({"keyword":"a","steps":[]})", "顶层必须是数组"},
           {R"([{"steps":[]}])", "第 1 项的 keyword"},
           {R"([{"keyword":"a","steps":{}}])", "steps 必须是数组"},
           {R"([{"keyword":"a","steps":[{"event":"message"}]}])", "第 1 步"},
           {R"([{"keyword":"a","steps":[{"event":"message","data":{},"raw_data":""}]}])", "二者之一"},
           {R"([{"keyword":"a","steps":[]},{"keyword":"b","steps":[{"wait_ms":-1}]}])", "第 2 项的第 1 步"},
           {R"([{"keyword":"a","steps":[{"event":"a\nb","data":1}]}])", "不含换行"},
           {R"([{"keyword":"a","steps":[{"jump":1}]}])", "必须含有"},
       }) {
    CliResult r = parse_command_line({"--agent-scripts", write("bad.json", bad.text)});
    ASSERT_TRUE(r.error) << bad.text;
    EXPECT_NE(r.error->find(bad.reason), std::string::npos) << *r.error;
  }
  // A script file that does not exist is an error.
  EXPECT_TRUE(parse_command_line({"--agent-scripts", dir + "/missing.json"}).error);
  // -1 is refused although it is the default, as are non-numeric, too large and empty values.
  for (const char* pace : {"-1", "abc", "10001", ""}) {
    EXPECT_TRUE(parse_command_line({"--agent-pace", pace}).error) << pace;
  }
  // Removes the temporary directory with everything written into it.
  std::filesystem::remove_all(dir);
}

// The demo chats show every kind of message record, with the users' own images.
TEST(ChatDemo, HistoriesShowEveryKindOfMessage) {
  TestService svc({}, {}, [](ServiceConfig& c) { set_agent_for_tests(c); });
  // The admin and the operator must each have demo chats of every kind.
  for (const char* phone : {kAdmin, kOperator}) {
    std::string token = svc.sign_in(phone);
    Resp list = svc.get("/api/v1/sessions?page=1&page_size=100", token);
    // Each of them must have at least five sessions.
    ASSERT_GE(list.data()["total"].get<int>(), 5) << phone;
    std::set<std::string> kinds;
    std::set<std::string> own_images;
    {
      auto conn = svc.app().db().acquire();
      // Collects all the user's own asset ids, to check the references stored in messages against
      // them.
      auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ?", user_id_of(svc, phone));
      while (st.step()) own_images.insert(st.text(0));
    }
    for (const auto& s : list.data()["items"]) {
      EXPECT_TRUE(has_cjk(s["title"].get<std::string>()));
      json h = history(svc, token, s["id"]);
      // The session with this title must hold exactly 500 messages, as the expected set below
      // says.
      if (s["title"] == "长会话") kinds.insert("long:" + std::to_string(h.size()));
      for (const auto& m : h) {
        if (!m["skill_codes"].empty()) kinds.insert("skills");
        for (const auto& id : m["reference_asset_ids"]) {
          // Every referenced asset must belong to the same user.
          EXPECT_TRUE(own_images.count(id.get<std::string>())) << id;
          kinds.insert("references");
        }
        for (const auto& t : m["tool_calls"]) {
          kinds.insert("tool:" + t["status"].get<std::string>());
          EXPECT_TRUE(t["duration_ms"].is_number() && t["arguments"].is_object()) << t;
          if (t["tool_name"] == "mcp__tallow__get_task") {
            // The get_task summary is a JSON string. It counts as a media result only when it
            // holds a succeeded media task with asset ids.
            json r = json::parse(t["result_summary"].get<std::string>());
            if (r["task_type"] == "media" && r["status"] == "succeeded" && !r["result"]["asset_ids"].empty()) {
              kinds.insert("media result");
            }
          }
        }
        if (!m["interaction"].empty()) kinds.insert("choices");
        if (!m["subagent"].is_null() && m["subagent"]["display_name"].is_string()) kinds.insert("colleague");
        if (m["finish_reason"] == "error") kinds.insert("error");
        const std::string content = m["content"];
        if (content.find("```chart") != std::string::npos) kinds.insert("chart");
        if (content.find("<section") != std::string::npos) kinds.insert("article");
      }
    }
    // Set equality means every kind must appear for the user. It also rules out tool statuses
    // other than finished and failed, and any long-session length other than 500.
    EXPECT_EQ(kinds, (std::set<std::string>{"long:500", "skills", "references", "tool:finished", "tool:failed",
                                            "media result", "choices", "colleague", "error", "chart", "article"}))
        << phone;
  }
}

// Media assets are named by UUIDs, the form asset:// references in articles carry.
TEST(ChatDemo, MediaAssetIdsAreUuids) {
  // Uses the default configuration, since only the seeded assets are read.
  TestService svc;
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT id FROM media_assets");
  int n = 0;
  while (st.step()) {
    ++n;
    EXPECT_TRUE(std::regex_match(st.text(0), kUuid)) << st.text(0);
  }
  // At least one asset must exist, so the UUID check does not pass on an empty table.
  EXPECT_GT(n, 0);
}

}  // namespace
}  // namespace orvane::testing
