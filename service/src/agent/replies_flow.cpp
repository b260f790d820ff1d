// Replies that exercise the turn's other events: a background task, choice prompts,
// approvals and confirmations, failures, and a reply slow enough to interrupt.
#include "agent/replies.h"

#include "approvals/confirmations.h"
#include "approvals/forms.h"
#include "core/auth.h"
#include "core/app.h"
#include "core/db.h"
#include "core/task_runner.h"

namespace orvane::agent {

// Creates a media task from a scripted plan and shows it as a task card. It then polls the task on
// the service clock and reports the outcome through a started and finished tool_call pair.
void reply_task(Turn& turn, const Request& req) {
  std::vector<std::string> images = own_image_ids(turn.app(), req.user_id, 3);
  turn.say("好的，我在后台生成三张热柠檬茶的新品海报（3:4 竖图，2K）。生成需要一点时间，进度会显示在下面的任务卡里。\n\n");

  TaskPlan plan;
  // The plan adds up to 9 seconds of service time: 1 s queue, 1 s dispatch, then stages of 2, 4
  // and 1 s. Its success result carries the user's image ids, which may be empty.
  plan.queue_ms = kSecondMs;
  plan.dispatch_ms = kSecondMs;
  plan.stages = {{"理解提示词", 2 * kSecondMs}, {"生成图片", 4 * kSecondMs}, {"写入素材库", kSecondMs}};
  plan.outcome = TaskOutcome::succeed(json{{"kind", "image"}, {"asset_ids", images}});
  Task task = turn.app().tasks().create(NewTask{
      req.user_id, "media", "新品海报 · 热柠檬茶",
      json{{"kind", "image"}, {"prompt", "冬日暖光下的热柠檬茶，木质桌面，蒸汽升腾，3:4 竖版海报"},
           {"count", 3}, {"size", "2K"}, {"aspect_ratio", "3:4"}},
      plan, std::nullopt});
  // The card payload is the task's own JSON with task_id set explicitly from the task id.
  json ref = task.to_json();
  ref["task_id"] = task.id;
  turn.emit("task", ref);

  // Follow the task on the service clock, as the platform's agent polls its worker.
  const std::int64_t give_up = turn.app().now_ms() + 2 * kMinuteMs;
  // Stops once the status is final or after 2 minutes of service time. Each pass waits 500 ms and
  // re-reads the task for this user.
  while (!is_final_task_status(task.status) && turn.app().now_ms() < give_up) {
    turn.wait_service_ms(500);
    task = turn.app().tasks().get(req.user_id, task.id);
  }

  // Both tool_call events share this id and the same arguments, which lets them be read as one
  // call.
  const std::string call = turn_id("call");
  const json args{{"task_id", task.id}};
  const std::string tool = "mcp__tallow__get_task";
  turn.emit("tool_call", json{{"tool_call_id", call}, {"tool_name", tool}, {"status", "started"},
                              {"arguments", args}, {"result_summary", nullptr}});
  turn.pause_deltas(8);
  json summary{{"task_type", task.task_type}, {"status", task.status}, {"result", task.result}};
  turn.emit("tool_call", json{{"tool_call_id", call}, {"tool_name", tool}, {"status", "finished"},
                              {"arguments", args}, {"duration_ms", 312}, {"result_summary", summary.dump()}});
  if (task.status == "succeeded") {
    // The count comes from the image ids fetched at the start, not from the task result.
    turn.say("海报生成好了，一共 " + std::to_string(images.size()) +
             " 张，已经放在下面。满意的话点「保存到素材库」，也可以告诉我要调整的地方。");
  } else {
    turn.say("任务还没有完成（当前状态：" + task.status + "），可以稍后在「任务」页面查看结果。");
  }
  turn.done();
}

void reply_clarify(Turn& turn, const Request&) {
  turn.say("为了把方案做准，我需要先确认一件事：");
  turn.emit("choices", choice_prompt("clarify", "这次内容最想达成哪个目标？",
                                     {{"reach", "拉新曝光", "优先扩大覆盖，适合新品预热"},
                                      {"leads", "留资转化", "文末引导领取资料，收集线索"},
                                      {"retention", "老客复购", "面向已关注用户，推优惠与会员权益"}},
                                     false, false));
  turn.done();
}

void reply_multi(Turn& turn, const Request&) {
  turn.say("这篇内容可以一稿多发。请选择要同步的平台，我会分别按平台的风格改写：");
  turn.emit("choices", choice_prompt("platforms", "要同步发布到哪些平台？",
                                     {{"zhihu", "知乎", "改写成回答，突出论据"},
                                      {"gzh", "公众号", "保留长文排版与配图"},
                                      {"xiaohongshu", "小红书", "压缩成 600 字笔记，配 3 张图"},
                                      {"x_twitter", "X", "拆成英文短帖串"}},
                                     true, true));
  turn.done();
}

namespace {

// The administrator who decides a form the user raises: the user themself when they
// are one, else the longest-standing one.
std::optional<std::string> approving_admin(Connection& conn, const std::string& user_id) {
  // In ORDER BY, "u.id = ? DESC" sorts the requesting user first when they are an active admin.
  // Other admins follow by oldest created_at, with id breaking ties. The function returns nullopt
  // when there is no active admin at all.
  auto st = conn.query(
      "SELECT u.id FROM users u JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = ur.role_id "
      "WHERE r.code = 'admin' AND u.status = 'active' ORDER BY u.id = ? DESC, u.created_at, u.id LIMIT 1",
      user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace

// Stores an approval form for the policy change and announces it with approval_required. The form
// id is used as approval_id, so the page can refer back to the stored form.
void reply_approval(Turn& turn, const Request& req) {
  turn.say("把知乎的发布策略改成「每天最多 3 篇、晚 8 点后不发」会影响所有排队中的发布任务，按规定需要走审批。\n\n");
  std::string form_id;
  {
    // The connection belongs to this block, so it is released before any event is emitted.
    auto conn = turn.app().db().acquire();
    NewApprovalForm form;
    form.action = "policy:update";
    form.target_id = "pp_zhihu";
    form.target_title = "知乎发布策略";
    form.requested_by = req.user_id;
    form.requested_by_name = user_display_name(*conn, req.user_id);
    // May be empty when no active admin exists; the form is still inserted.
    form.assignee_id = approving_admin(*conn, req.user_id);
    form.approver_role = "运营负责人";
    form.reason = "修改发布策略会影响排队中的 6 条发布任务，需要管理员审批";
    form.before = {{"daily_limit", 5}, {"quiet_hours", nullptr}};
    form.after = {{"daily_limit", 3}, {"quiet_hours", "20:00-08:00"}};
    // The rollback restores the before values and adds a requeue note.
    form.rollback = {{"daily_limit", 5}, {"quiet_hours", nullptr}, {"requeue", "恢复后按原顺序重新排队"}};
    form_id = insert_approval_form(*conn, form, turn.app().now_ms());
  }
  turn.emit("approval_required",
            json{{"approval_id", form_id},
                 {"scope", "document"},
                 {"tool_name", "mcp__tallow__update_publish_policy"},
                 {"rememberable", false},
                 {"reason", "修改发布策略会影响排队中的 6 条发布任务，需要管理员审批"}});
  turn.say("审批单已经提交给管理员。审批通过后我会继续执行，你也可以在「审批」页面查看进度。");
  turn.done();
}

namespace {

// One name serves as the key for remembering, for confirmations and for the tool_call events, so a
// remembered confirmation matches later checks.
constexpr const char* kDirectMessageTool = "mcp__tallow__send_direct_message";

// Emits only a started and finished tool_call pair, with a fixed result of 3 sent and 0 failed.
void send_direct_messages(Turn& turn) {
  const std::string call = turn_id("call");
  const json args{{"platform", "x_twitter"}, {"recipients", 3}, {"template", "新品试饮邀请"}};
  turn.emit("tool_call", json{{"tool_call_id", call}, {"tool_name", kDirectMessageTool}, {"status", "started"},
                              {"arguments", args}, {"result_summary", nullptr}});
  turn.pause_deltas(8);
  turn.emit("tool_call", json{{"tool_call_id", call}, {"tool_name", kDirectMessageTool}, {"status", "finished"},
                              {"arguments", args}, {"duration_ms", 1840},
                              {"result_summary", json{{"sent", 3}, {"failed", 0}}.dump()}});
}

}  // namespace

// Runs the tool at once if the session already remembered a confirmation. Otherwise it opens a
// confirmation, waits for a decision or the time-out, closes it, and replies according to the
// closed state.
void reply_confirm(Turn& turn, const Request& req) {
  App& app = turn.app();
  turn.say("我筛出了 3 位近 7 天在 X 上和我们互动过的高意向线索，准备用你的 X 账号给每人发一条私信，"
           "邀请他们参加周四的新品试饮活动。\n\n");
  const std::string reason = "将以你的 X 账号向 3 位线索发送私信，发出后无法撤回";
  const char* sent = "已向 3 位线索发送私信。回复会出现在「获客 · 私信」里，有人回复时我会提醒你。";

  bool remembered;
  {
    auto conn = app.db().acquire();
    remembered = tool_remembered(*conn, req.session_id, kDirectMessageTool, app.now_ms());
    // The remembered run is logged in the same connection scope as the check.
    if (remembered) record_remembered_run(*conn, req.session_id, req.user_id, kDirectMessageTool, app.now_ms());
  }
  if (remembered) {
    send_direct_messages(turn);
    turn.say(std::string(sent) + "\n\n（本会话已记住你的确认，12 小时内不再询问）");
    turn.done();
    return;
  }

  std::string id;
  // Counted from the moment the question is put, before the user can see it.
  const std::int64_t asked_at = app.now_ms();
  {
    auto conn = app.db().acquire();
    id = open_confirmation(*conn, req.session_id, req.user_id, kDirectMessageTool, reason, asked_at);
  }
  turn.emit("approval_required", json{{"approval_id", id},
                                      {"scope", "session"},
                                      {"tool_name", kDirectMessageTool},
                                      {"rememberable", true},
                                      {"reason", reason}});
  ConfirmationState state;
  try {
    // Each check takes its own connection, and the wait ends once the state leaves Waiting or the
    // deadline passes.
    turn.wait_service_until(asked_at + kConfirmationTimeoutMs, [&] {
      auto conn = app.db().acquire();
      return confirmation_state(*conn, id) != ConfirmationState::Waiting;
    });
    auto conn = app.db().acquire();
    // A decision that lands together with the time-out still counts.
    state = close_confirmation(*conn, id, ConfirmationState::TimedOut, app.now_ms());
  } catch (const ReaderGone&) {
    // If the reader goes away, the confirmation is closed as Abandoned. The exception is then
    // rethrown so the caller still sees the disconnect.
    auto conn = app.db().acquire();
    close_confirmation(*conn, id, ConfirmationState::Abandoned, app.now_ms());
    throw;
  }

  if (state == ConfirmationState::AllowedOnce) {
    send_direct_messages(turn);
    bool remember;
    {
      auto conn = app.db().acquire();
      // Re-read after the decision, since the user may have chosen to remember it. This only
      // changes the extra note.
      remember = tool_remembered(*conn, req.session_id, kDirectMessageTool, app.now_ms());
    }
    turn.say(std::string(sent) + (remember ? "\n\n已记住你的确认：本会话 12 小时内再发私信不会再询问。" : ""));
  } else if (state == ConfirmationState::TimedOut) {
    turn.say("确认已超时，按拒绝处理，没有执行任何操作。");
  } else {
    turn.say("好的，这次不发送私信，没有执行任何操作。");
  }
  turn.done();
}

void reply_error(Turn& turn, const Request&) {
  turn.say("好的，我先整理一下本周的选题，");
  turn.pause_deltas(10);
  turn.say("正在调用写作模型生成第一个选题的大纲……");
  // Ends with fail instead of done, after part of the reply has already streamed.
  turn.fail("模型服务暂时不可用，请稍后重试");
}

void reply_disconnect(Turn& turn, const Request&) {
  // Ends without done or error: the page reports an interrupted connection.
  turn.say("正在汇总本周的线索来源数据，知乎 64 条、公众号 41 条，小红书的数据还在");
}

void reply_slow(Turn& turn, const Request&) {
  // A fixed real pace of 300 ms per one- or two-character delta: about 20 seconds in
  // all, whatever --agent-pace and --time-scale say, so it can always be interrupted.
  turn.say_paced("这是一条慢速回复，用来演示「中断生成」。我会一个字一个字地慢慢写：内容运营的核心，"
                 "是在对的平台、用对的形式，把对的信息交给对的人。",
                 300);
  turn.done();
}

}  // namespace orvane::agent
