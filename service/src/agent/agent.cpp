/*
 * Picks and streams the demo agent's reply to one chat message. run_reply first looks through the
 * configured agent_scripts and runs the steps of the first whose keyword occurs in the message.
 * Otherwise it takes the first built-in entry whose keyword occurs in the raw message, or whose
 * alias occurs in its ASCII-lowercased copy, and falls back to the help text of reply_default. A
 * ReaderGone thrown while streaming ends the turn as stopped, with no result. The other functions
 * here are helpers the reply scripts share: ids, the caller's images, choice prompts and the local
 * publish record.
 */
#include "agent/agent.h"

#include <algorithm>

#include "agent/history.h"
#include "agent/replies.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane::agent {

namespace {

// One row of the keyword table: its help entry supplies the keyword and alias to match, and run
// streams the reply.
struct BuiltinReply {
  KeywordHelp help;
  void (*run)(Turn&, const Request&);
};

// Checked in order: a message that names several kinds gets the first. "本机发布"
// comes before "发布" because the answer to the publish prompt contains both.
const std::vector<BuiltinReply>& builtin_replies() {
  // Built once on first use; run_reply and keyword_help both read this same order.
  static const std::vector<BuiltinReply> replies = {
      {{"本机发布", "local publish", "回答发布方式的选择：本机执行器发布一条发布记录（local_executor 事件）"},
       reply_local_publish},
      {{"发布", "publish", "询问发布方式的选择题（如「把这篇文章发布到知乎」），选项含「本机发布」"},
       reply_publish},
      {{"慢速", "slow", "一条慢速回复（约 20 秒，不受 --agent-pace 与 --time-scale 影响），用来试「中断生成」"},
       reply_slow},
      {{"长文", "long", "很长的 markdown 回复（几十 KB，多个章节、表格与引用）"}, reply_long},
      {{"报错", "error", "写到一半失败（error 事件：模型服务暂时不可用）"}, reply_error},
      {{"断线", "disconnect", "写到一半连接直接关闭，没有 done"}, reply_disconnect},
      {{"审批", "approval", "需要审批的操作：生成一张真实的审批单（approval_required，审批单）"}, reply_approval},
      {{"确认", "confirm", "发私信前请你确认（会话级确认，等你选择「允许一次」或「拒绝」，10 分钟不决定按拒绝处理）"},
       reply_confirm},
      {{"多选", "multi", "多选题，可补充自己的想法（allow_multi 与 allow_free_text）"}, reply_multi},
      {{"澄清", "clarify", "单选的澄清问题，每个选项带说明"}, reply_clarify},
      {{"后台任务", "task", "后台生成图片的任务（task 事件）与 get_task 工具取回的图片结果"}, reply_task},
      {{"文章", "article", "公众号排版的文章（html 代码块，配图用你素材库的图片）"}, reply_article},
      {{"图表", "chart", "每种图表各一张（面积、折线、柱状、饼图）和一张写错的图表"}, reply_charts},
      // Before "分析": "分析报告" asks for the report files.
      {{"报告", "report", "HTML 报告工具用你的数据生成两份报告文件（产物），可在浏览器打开或保存"}, reply_report},
      {{"分析", "analysis",
        "完整的分析过程：执行计划、工具调用（含失败）、两位同事协作（含失败）和带表格、代码与图表的报告"},
       reply_analysis},
  };
  return replies;
}

// Lowercases byte by byte so that English aliases match in any case, e.g. "Chart" finds "chart";
// the Chinese keywords are matched against the original text instead.
std::string ascii_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Runs a configured script in order. A step with "event" sends a named event carrying its JSON
// "data", or else its "raw_data" string; a step with "raw" writes the text as is; any other step
// waits "wait_ms" milliseconds.
void run_custom(Turn& turn, const json& steps) {
  for (const json& step : steps) {
    if (step.contains("event")) {
      const std::string name = step["event"].get<std::string>();
      if (step.contains("data")) {
        turn.emit(name, step["data"]);
      } else {
        turn.raw_event(name, step["raw_data"].get<std::string>());
      }
    } else if (step.contains("raw")) {
      turn.raw(step["raw"].get<std::string>());
    } else {
      turn.wait_service_ms(step["wait_ms"].get<std::int64_t>());
    }
  }
}

}  // namespace

// Copied from the reply table, so the help lists the keywords in the order they are matched.
const std::vector<KeywordHelp>& keyword_help() {
  static const std::vector<KeywordHelp> help = [] {
    std::vector<KeywordHelp> h;
    for (const auto& r : builtin_replies()) h.push_back(r.help);
    return h;
  }();
  return help;
}

Outcome run_reply(App& app, StreamWriter& out, const Request& req) {
  Turn turn(app, out, app.config().agent_pace_ms);
  Outcome outcome;
  try {
    const json* custom = nullptr;
    for (const json& entry : app.config().agent_scripts) {
      // Custom scripts are tried before the built-ins and matched case-sensitively, so a script
      // keyword can take over a built-in one.
      if (req.content.find(entry["keyword"].get<std::string>()) != std::string::npos) {
        custom = &entry;
        break;
      }
    }
    if (custom) {
      run_custom(turn, (*custom)["steps"]);
    } else {
      const std::string text = ascii_lower(req.content);
      auto chosen = std::find_if(builtin_replies().begin(), builtin_replies().end(),
                                 [&](const BuiltinReply& r) {
                                   return req.content.find(r.help.keyword) != std::string::npos ||
                                          text.find(r.help.alias) != std::string::npos;
                                 });
      if (chosen != builtin_replies().end()) {
        chosen->run(turn, req);
      } else {
        reply_default(turn, req);
      }
    }
  } catch (const ReaderGone&) {
    outcome.stopped = true;
    return outcome;
  }
  outcome.result = turn.result();
  return outcome;
}

// Example: turn_id("call") gives "call_" followed by the first 12 characters of a new id.
std::string turn_id(const char* prefix) { return std::string(prefix) + "_" + new_id().substr(0, 12); }

std::vector<std::string> own_image_ids(App& app, const std::string& user_id, int limit) {
  auto conn = app.db().acquire();
  return library_image_ids(*conn, user_id, limit);
}

json choice_prompt(const std::string& kind, const std::string& question,
                   const std::vector<std::array<std::string, 3>>& options, bool allow_multi,
                   bool allow_free_text) {
  json list = json::array();
  // Each triple becomes an option object, in the given order.
  for (const auto& [value, label, description] : options) {
    list.push_back(json{{"value", value}, {"label", label}, {"description", description}});
  }
  return json{{"choice_id", turn_id("choice")}, {"kind", kind},
              {"question", question},          {"options", std::move(list)},
              {"allow_multi", allow_multi},    {"allow_free_text", allow_free_text}};
}

std::optional<LocalPublishRecord> local_publish_record(App& app, const std::string& user_id) {
  auto conn = app.db().acquire();
  // One transaction, so two answers arriving together cannot both create a record.
  Transaction tx(*conn);
  // Newest by approval time, or by update time when approved_at is null; ties go to the later
  // creation time, then to the id.
  auto item = conn->query(
      "SELECT i.id, i.title, i.version, c.code FROM content_items i "
      "LEFT JOIN content_codes c ON c.content_id = i.id "
      "WHERE i.user_id = ? AND i.platform_code = 'zhihu' AND i.status = 'approved' "
      "ORDER BY COALESCE(i.approved_at, i.updated_at) DESC, i.created_at DESC, i.id LIMIT 1",
      user_id);
  // With no such item, only an already queued record can be returned, and its title stays empty.
  if (!item.step()) {
    auto queued = conn->query(
        "SELECT id FROM publish_records WHERE user_id = ? AND publish_mode = 'local_executor' "
        "AND status = 'queued' ORDER BY created_at DESC, id LIMIT 1",
        user_id);
    if (!queued.step()) return std::nullopt;
    return LocalPublishRecord{queued.text(0), std::nullopt};
  }
  const std::string content_id = item.text(0);
  LocalPublishRecord found{"", item.text(1)};
  auto reuse = conn->query(
      "SELECT id FROM publish_records WHERE user_id = ? AND content_id = ? AND publish_mode = 'local_executor' "
      "AND status = 'queued' ORDER BY created_at DESC, id LIMIT 1",
      user_id, content_id);
  // A queued record for this item is reused, so answering the prompt again adds no record.
  if (reuse.step()) {
    found.record_id = reuse.text(0);
    return found;
  }
  // The item's code is optional through the LEFT JOIN: with a code, the record gets the short link
  // "/r/<code>"; without one, neither column is set.
  const std::optional<std::string> code = item.opt_text(3);
  found.record_id = new_id();
  // snapshot_version takes the item's current version, and created_at comes from the App's clock.
  conn->run(
      "INSERT INTO publish_records(id, user_id, content_id, platform, unique_code, short_link, publish_mode, "
      "snapshot_version, status, metrics, created_at) "
      "VALUES (?, ?, ?, 'zhihu', ?, ?, 'local_executor', ?, 'queued', '{}', ?)",
      found.record_id, user_id, content_id, code,
      code ? std::optional<std::string>("/r/" + *code) : std::nullopt, item.int64(2), app.now_ms());
  tx.commit();
  return found;
}

void reply_default(Turn& turn, const Request&) {
  std::string text =
      "你好，我是主理人（本机演示版）。这里的回复由脚本生成，不会调用真实模型。"
      "在消息里写下面任一关键词（中文或英文均可），就能看到对应类型的回复：\n\n";
  // One bullet per built-in keyword, in table order.
  for (const auto& h : keyword_help()) {
    text += std::string("- **") + h.keyword + "**（" + h.alias + "）：" + h.shows + "\n";
  }
  text += "\n其他内容会得到这条说明。";
  turn.say(text);
  turn.done();
}

}  // namespace orvane::agent
