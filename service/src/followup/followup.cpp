/*
 * Validates, enrols and runs automated direct-message follow-up sequences for leads. dsl_problem
 * checks a sequence definition; enroll_lead copies an active sequence's definition and version
 * onto a dm_enrollments row and at once runs any steps already due, and advance_enrollments later
 * runs the due steps of running enrolments. run_enrollment re-reads the lead before every step,
 * stops when the lead is deleted, unsubscribed, converted or lost, and sends each step's message
 * through send_direct_message. The lead event hooks end running enrolments and start those whose
 * trigger matches.
 */
#include "followup/followup.h"

#include <algorithm>
#include <cctype>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"
#include "core/validation.h"

namespace orvane {

namespace {

// Limit in code points of the trimmed text, for step messages and for direct messages alike.
constexpr std::size_t kMaxText = 1000;
constexpr std::size_t kMaxSteps = 10;
// Upper bound on a step's wait_hours; 720 hours is 30 days.
constexpr std::int64_t kMaxWaitHours = 720;

// Also the values a status trigger or a step condition may name.
const char* const kLeadStatuses[] = {"new", "following", "converted", "lost"};
const char* const kTriggers[] = {"manual", "lead_created", "lead_status_changed"};

bool is_lead_status(const json& v) {
  if (!v.is_string()) return false;
  return std::any_of(std::begin(kLeadStatuses), std::end(kLeadStatuses),
                     [&](const char* s) { return v.get<std::string>() == s; });
}

std::string lower(std::string s) {
  // Lowercases byte by byte; the unsigned char cast keeps bytes above 127 valid input for tolower.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// One-based step label used as the prefix of every step error.
std::string step_label(std::size_t i) { return "第 " + std::to_string(i + 1) + " 步"; }

// A message text, trimmed: the problem with it, or nothing.
std::optional<std::string> text_problem(const json& v, const std::string& what) {
  // Whitespace-only text counts as empty; length is checked on the trimmed text.
  if (!v.is_string() || trim(v.get<std::string>()).empty()) return what + "不能为空";
  if (code_points(trim(v.get<std::string>())) > kMaxText) return what + "不能超过 1000 字";
  return std::nullopt;
}

// Checks one step message: an object, a binding owned by this user, a text, and an optional
// recipient_id that, when present and not null, must be a non-blank string. Returns the first
// problem found.
std::optional<std::string> message_problem(Connection& conn, const std::string& user_id, const json& m,
                                           const std::string& step, const std::string& what) {
  if (!m.is_object()) return step + "缺少" + what;
  if (!m.contains("binding_id") || !m["binding_id"].is_string() || m["binding_id"].get<std::string>().empty()) {
    return step + "未选择私信账号";
  }
  // The binding is looked up by id and owner together, so another user's binding reads as missing.
  if (conn.scalar("SELECT COUNT(*) FROM dm_bindings WHERE id = ? AND user_id = ?", m["binding_id"].get<std::string>(),
                  user_id) == 0) {
    return step + "的私信账号不存在";
  }
  if (auto p = text_problem(m.value("text", json()), step + what)) return p;
  if (m.contains("recipient_id") && !m["recipient_id"].is_null() &&
      (!m["recipient_id"].is_string() || trim(m["recipient_id"].get<std::string>()).empty())) {
    return step + "收件人格式不正确";
  }
  return std::nullopt;
}

// Snapshot of a lead's fields that decide exits, step conditions and the fallback recipient.
struct LeadState {
  std::string status;
  std::int64_t score = 0;
  bool unsubscribed = false;
  std::string channel;
  std::optional<std::string> dm_user_id;
};

std::optional<LeadState> lead_state(Connection& conn, const std::string& lead_id) {
  auto st = conn.query("SELECT status, score, unsubscribed_at IS NOT NULL, channel, dm_user_id FROM leads WHERE id = ?",
                       lead_id);
  if (!st.step()) return std::nullopt;
  return LeadState{st.text(0), st.int64(1), st.int64(2) != 0, st.text(3), st.opt_text(4)};
}

// Why a lead's follow-up stops, or nothing while it may go on.
std::optional<std::string> exit_reason_of(const LeadState& lead) {
  // Unsubscribing is checked first, so an unsubscribed converted lead exits as unsubscribed.
  if (lead.unsubscribed) return "线索已退订";
  if (lead.status == "converted") return "线索已转化";
  if (lead.status == "lost") return "线索已流失";
  return std::nullopt;
}

// Every condition present must hold; a when with neither key always holds. A score equal to the
// threshold passes.
bool condition_holds(const json& when, const LeadState& lead) {
  if (when.contains("lead_status") && when["lead_status"].get<std::string>() != lead.status) return false;
  if (when.contains("lead_score_gte") && lead.score < when["lead_score_gte"].get<std::int64_t>()) return false;
  return true;
}

void finish(Connection& conn, const std::string& id, const std::string& status, const std::optional<std::string>& reason,
            std::int64_t now) {
  // Clearing next_run_at takes the enrolment out of advance_enrollments' due query.
  conn.run("UPDATE dm_enrollments SET status = ?, next_run_at = NULL, exit_reason = ?, updated_at = ? WHERE id = ?",
           status, reason, now, id);
}

// Runs the due steps of one running enrolment.
void run_enrollment(Connection& conn, const std::string& id, std::int64_t now) {
  auto st = conn.query(
      "SELECT user_id, lead_id, dsl, current_step, next_run_at FROM dm_enrollments WHERE id = ? AND status = 'running'",
      id);
  // Only running enrolments with a pending due time run.
  if (!st.step() || st.is_null(4)) return;
  const std::string user_id = st.text(0);
  const std::string lead_id = st.text(1);
  // Steps come from the definition copied at enrolment, so later edits to the sequence do not
  // reach running enrolments.
  const json dsl = json::parse(st.text(2));
  std::size_t current = static_cast<std::size_t>(st.int64(3));
  std::int64_t due = st.int64(4);
  const json& steps = dsl["steps"];
  // Catches up every step whose time has come in one call, and each message is stamped with its
  // due time rather than now. Example: step 1 waits 24 h and step 2 waits 24 h after enrolment at
  // T; a run at T+50h sends step 1 as of T+24h and step 2 as of T+48h.
  while (due <= now) {
    // The lead is re-read before every step so a status change between steps stops the sequence.
    auto lead = lead_state(conn, lead_id);
    if (!lead) return finish(conn, id, "exited", "线索已删除", now);
    if (auto reason = exit_reason_of(*lead)) return finish(conn, id, "exited", reason, now);
    const json& step = steps[current];
    const json* message = &step["send"];
    // A failed condition sends the else message, or sends nothing when there is none; the step
    // still counts as done.
    if (step.contains("when") && !condition_holds(step["when"], *lead)) {
      message = step.contains("else") ? &step["else"] : nullptr;
    }
    if (message) {
      std::string recipient = trim(message->value("recipient_id", std::string()));
      // Without an explicit recipient, the lead's DM user id is used only when the lead came in
      // through the binding's own channel.
      if (recipient.empty()) {
        std::string channel;
        auto b = conn.query("SELECT channel_code FROM dm_bindings WHERE id = ?", (*message)["binding_id"].get<std::string>());
        if (b.step()) channel = b.text(0);
        if (lead->dm_user_id && lead->channel == channel) recipient = *lead->dm_user_id;
      }
      try {
        if (recipient.empty()) throw ApiError(400, step_label(current) + "没有收件人：线索不是经该私信通道来的");
        send_direct_message(conn, user_id, (*message)["binding_id"].get<std::string>(), recipient,
                            (*message)["text"].get<std::string>(), due);
      } catch (const ApiError& e) {
        // Any send error fails the whole enrolment with the error text as exit reason; later steps
        // are not attempted.
        return finish(conn, id, "failed", std::string(e.what()), now);
      }
    }
    ++current;
    if (current >= steps.size()) {
      // A completed enrolment keeps current_step at the last step's index.
      conn.run("UPDATE dm_enrollments SET current_step = ?, updated_at = ? WHERE id = ?",
               static_cast<std::int64_t>(current - 1), now, id);
      return finish(conn, id, "completed", std::nullopt, now);
    }
    // Each wait counts from the previous step's due time, not from when it actually ran, so late
    // runs do not push later steps back.
    due += steps[current].value("wait_hours", std::int64_t{0}) * kHourMs;
    conn.run("UPDATE dm_enrollments SET current_step = ?, next_run_at = ?, updated_at = ? WHERE id = ?",
             static_cast<std::int64_t>(current), due, now, id);
  }
}

json enrollment_json(const Statement& st) {
  return json{{"id", st.text(0)},
              {"sequence_id", st.text(1)},
              {"sequence_name", st.text(2)},
              {"status", st.text(3)},
              {"current_step", st.int64(4)},
              {"next_run_at", st.is_null(5) ? json(nullptr) : json(iso_utc(st.int64(5)))},
              {"exit_reason", st.is_null(6) ? json(nullptr) : json(st.text(6))},
              {"version", st.int64(7)},
              {"created_at", iso_utc(st.int64(8))}};
}

// Column order must match the indexes read in enrollment_json.
constexpr const char* kEnrollmentColumns =
    "id, sequence_id, sequence_name, status, current_step, next_run_at, exit_reason, version, created_at";

void enroll_by_trigger(Connection& conn, const std::string& lead_id, const std::string& type, std::int64_t now) {
  auto lead = lead_state(conn, lead_id);
  // Unsubscribed or deleted leads are never enrolled by a trigger.
  if (!lead || lead->unsubscribed) return;
  auto owner = conn.query("SELECT user_id FROM leads WHERE id = ?", lead_id);
  if (!owner.step()) return;
  const std::string user_id = owner.text(0);
  std::vector<std::string> matching;
  auto st = conn.query("SELECT id, dsl FROM dm_sequences WHERE user_id = ? AND status = 'active' ORDER BY created_at",
                       user_id);
  // Matching sequences are gathered first because enroll_lead issues its own queries; status
  // triggers also need the trigger's status to equal the lead's current one.
  while (st.step()) {
    json trigger = json::parse(st.text(1)).value("trigger", json::object());
    if (trigger.value("type", "") != type) continue;
    if (type == "lead_status_changed" && trigger.value("status", "") != lead->status) continue;
    matching.push_back(st.text(0));
  }
  for (const auto& seq : matching) {
    try {
      // Any ApiError from enroll_lead skips only that sequence; the others are still tried.
      enroll_lead(conn, user_id, seq, lead_id, now);
    } catch (const ApiError&) {
      // Already running in that sequence: a trigger never enrols twice.
    }
  }
}

}  // namespace

const std::vector<DmChannel>& dm_channels() {
  // Built once on first call; the returned reference and find_dm_channel's pointers into it stay
  // valid for the program's lifetime.
  static const std::vector<DmChannel> channels = {
      {"x_twitter", "X 私信", {"send_text", "receive", "resolve_recipient", "dm_inbox"}, false},
  };
  return channels;
}

const DmChannel* find_dm_channel(const std::string& code) {
  for (const auto& c : dm_channels()) {
    if (code == c.channel_code) return &c;
  }
  // No channel with that code gives null.
  return nullptr;
}

std::string send_direct_message(Connection& conn, const std::string& user_id, const std::string& binding_id,
                                const std::string& recipient, const std::string& text, std::int64_t now) {
  auto st = conn.query(
      "SELECT b.status, b.account_id, a.status, a.health FROM dm_bindings b JOIN platform_accounts a ON a.id = "
      "b.account_id WHERE b.id = ? AND b.user_id = ?",
      binding_id, user_id);
  // The binding must belong to user_id; account state is checked before the text, so an expired
  // authorisation is reported even for an empty message.
  if (!st.step()) throw ApiError(404, "私信账号不存在");
  const std::string account_id = st.text(1);
  if (st.text(0) != "active") throw ApiError(409, "该私信账号已停用，启用后才能发送");
  if (st.text(2) != "active" || st.text(3) == "error") {
    throw ApiError(403, "私信账号授权已失效，请到「账号」重新授权后再发送");
  }
  // The trimmed body is both what gets validated and what gets stored.
  const std::string body = trim(text);
  if (body.empty()) throw ApiError(400, "请填写消息正文");
  if (code_points(body) > kMaxText) throw ApiError(400, "消息正文不能超过 1000 字");
  const std::string to = trim(recipient);
  if (to.empty()) throw ApiError(400, "请选择收件人");
  std::optional<std::string> resolved;
  // A leading @ means a username, matched case-insensitively through the lowercased directory
  // name; anything else must be a directory user id as given.
  if (to[0] == '@') {
    auto u = conn.query("SELECT user_id FROM dm_directory WHERE lower(username) = ?", lower(to.substr(1)));
    if (u.step()) resolved = u.text(0);
  } else if (conn.scalar("SELECT COUNT(*) FROM dm_directory WHERE user_id = ?", to) > 0) {
    resolved = to;
  }
  if (!resolved) throw ApiError(404, "未找到该用户：" + to);
  // Sending only records an outbound dm_messages row under the binding's account; the resolved
  // user id is returned.
  conn.run("INSERT INTO dm_messages(id, account_id, peer_id, direction, text, created_at) VALUES (?, ?, ?, 'outbound', ?, ?)",
           new_id(), account_id, *resolved, body, now);
  return *resolved;
}

// Returns the first problem in user-facing text, or nothing when the definition is valid.
std::optional<std::string> dsl_problem(Connection& conn, const std::string& user_id, const json& dsl) {
  if (!dsl.is_object()) return "序列定义格式不正确";
  const json trigger = dsl.value("trigger", json());
  if (!trigger.is_object() || !trigger.contains("type") || !trigger["type"].is_string() ||
      std::none_of(std::begin(kTriggers), std::end(kTriggers),
                   [&](const char* t) { return trigger["type"].get<std::string>() == t; })) {
    return "请选择触发方式";
  }
  if (trigger["type"] == "lead_status_changed" && !is_lead_status(trigger.value("status", json()))) {
    return "请选择触发状态";
  }
  const json steps = dsl.value("steps", json());
  if (!steps.is_array() || steps.empty()) return "序列至少需要一个步骤";
  if (steps.size() > kMaxSteps) return "序列最多 10 个步骤";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json& s = steps[i];
    const std::string n = step_label(i);
    if (!s.is_object()) return n + "格式不正确";
    const json wait = s.value("wait_hours", json());
    // wait_hours is required on every step: a missing value reads as null and fails the integer
    // check.
    if (!wait.is_number_integer() || wait.get<std::int64_t>() < 0 || wait.get<std::int64_t>() > kMaxWaitHours) {
      return n + "等待时长必须是 0–720 的整数小时";
    }
    if (auto p = message_problem(conn, user_id, s.value("send", json()), n, "消息正文")) return p;
    const bool has_when = s.contains("when");
    if (has_when) {
      const json& w = s["when"];
      if (!w.is_object() || (!w.contains("lead_status") && !w.contains("lead_score_gte"))) {
        return n + "执行条件不能为空";
      }
      if (w.contains("lead_status") && !is_lead_status(w["lead_status"])) return n + "执行条件的线索状态不正确";
      // The score threshold must be an integer from 0 to 100.
      if (w.contains("lead_score_gte") &&
          (!w["lead_score_gte"].is_number_integer() || w["lead_score_gte"].get<std::int64_t>() < 0 ||
           w["lead_score_gte"].get<std::int64_t>() > 100)) {
        return n + "分数门槛必须是 0–100 的整数";
      }
    }
    // An else message needs a when and must use the same binding as the step's send message.
    if (s.contains("else")) {
      if (!has_when) return n + "配置未命中消息时必须同时设置条件";
      if (auto p = message_problem(conn, user_id, s["else"], n, "未命中消息")) return p;
      if (s["else"]["binding_id"] != s["send"]["binding_id"]) return n + "未命中消息必须使用该步骤的私信账号";
    }
  }
  return std::nullopt;
}

json enroll_lead(Connection& conn, const std::string& user_id, const std::string& sequence_id,
                 const std::string& lead_id, std::int64_t now) {
  auto seq = conn.query("SELECT name, status, dsl, version FROM dm_sequences WHERE id = ? AND user_id = ?", sequence_id,
                        user_id);
  if (!seq.step()) throw ApiError(404, "序列不存在");
  if (seq.text(1) != "active") throw ApiError(409, "只有已启用的序列可以加入线索");
  // The lead is checked by owner first, so lead_state below finds the row.
  if (conn.scalar("SELECT COUNT(*) FROM leads WHERE id = ? AND user_id = ?", lead_id, user_id) == 0) {
    throw ApiError(404, "线索不存在");
  }
  auto lead = lead_state(conn, lead_id);
  if (lead->unsubscribed) throw ApiError(409, "该线索已退订，不能加入自动化序列");
  // A lead runs at most once at a time in a sequence; it may re-enter after the earlier enrolment
  // ends.
  if (conn.scalar("SELECT COUNT(*) FROM dm_enrollments WHERE sequence_id = ? AND lead_id = ? AND status = 'running'",
                  sequence_id, lead_id) > 0) {
    throw ApiError(409, "该线索已在此序列中进行");
  }
  const json dsl = json::parse(seq.text(2));
  const std::string id = new_id();
  // The first step's wait counts from enrolment; a zero wait makes it due at once.
  const std::int64_t first = now + dsl["steps"][0].value("wait_hours", std::int64_t{0}) * kHourMs;
  conn.run("INSERT INTO dm_enrollments(id, user_id, sequence_id, lead_id, sequence_name, dsl, version, status, "
           "current_step, next_run_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'running', 0, ?, ?, ?)",
           id, user_id, sequence_id, lead_id, seq.text(0), seq.text(2), seq.int64(3), first, now, now);
  // Runs immediately so due steps send now; the row returned next may already be completed, failed
  // or exited.
  run_enrollment(conn, id, now);
  auto st = conn.query(std::string("SELECT ") + kEnrollmentColumns + " FROM dm_enrollments WHERE id = ?", id);
  st.step();
  return enrollment_json(st);
}

// An empty user_id advances every user's due enrolments; otherwise only that user's. Ids are
// gathered before running, oldest due first.
void advance_enrollments(Connection& conn, const std::string& user_id, std::int64_t now) {
  std::vector<std::string> due;
  auto st = conn.query(
      "SELECT id FROM dm_enrollments WHERE status = 'running' AND next_run_at <= ? AND (? = '' OR user_id = ?) "
      "ORDER BY next_run_at",
      now, user_id, user_id);
  while (st.step()) due.push_back(st.text(0));
  for (const auto& id : due) run_enrollment(conn, id, now);
}

json enrollment_json_of_lead(Connection& conn, const std::string& lead_id) {
  // Newest first; rowid orders enrolments created in the same millisecond.
  auto st = conn.query(std::string("SELECT ") + kEnrollmentColumns +
                           " FROM dm_enrollments WHERE lead_id = ? ORDER BY created_at DESC, rowid DESC",
                       lead_id);
  json items = json::array();
  while (st.step()) items.push_back(enrollment_json(st));
  return items;
}

void followup_lead_created(Connection& conn, const std::string& lead_id, std::int64_t now) {
  enroll_by_trigger(conn, lead_id, "lead_created", now);
}

void followup_lead_status_changed(Connection& conn, const std::string& lead_id, std::int64_t now) {
  auto lead = lead_state(conn, lead_id);
  if (!lead) return;
  // Conversion, loss or unsubscription ends all of the lead's running enrolments before status
  // triggers are matched.
  if (auto reason = exit_reason_of(*lead)) {
    conn.run("UPDATE dm_enrollments SET status = 'exited', next_run_at = NULL, exit_reason = ?, updated_at = ? "
             "WHERE lead_id = ? AND status = 'running'",
             *reason, now, lead_id);
  }
  enroll_by_trigger(conn, lead_id, "lead_status_changed", now);
}

void followup_lead_unsubscribed(Connection& conn, const std::string& lead_id, std::int64_t now) {
  // Ends every running enrolment of the lead regardless of its current status.
  conn.run("UPDATE dm_enrollments SET status = 'exited', next_run_at = NULL, exit_reason = '线索已退订', "
           "updated_at = ? WHERE lead_id = ? AND status = 'running'",
           now, lead_id);
}

}  // namespace orvane
