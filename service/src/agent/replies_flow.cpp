// Replies that exercise the turn's other events: a background task, choice prompts,
// an approval, failures, and a reply slow enough to interrupt.
#include "agent/replies.h"

#include "core/app.h"
#include "core/task_runner.h"

namespace orvane::agent {

void reply_task(Turn& turn, const Request& req) {
  std::vector<std::string> images = own_image_ids(turn.app(), req.user_id, 3);
  turn.say("好的，我在后台生成三张热柠檬茶的新品海报（3:4 竖图，2K）。生成需要一点时间，进度会显示在下面的任务卡里。\n\n");

  TaskPlan plan;
  plan.queue_ms = kSecondMs;
  plan.dispatch_ms = kSecondMs;
  plan.stages = {{"理解提示词", 2 * kSecondMs}, {"生成图片", 4 * kSecondMs}, {"写入素材库", kSecondMs}};
  plan.outcome = TaskOutcome::succeed(json{{"kind", "image"}, {"asset_ids", images}});
  Task task = turn.app().tasks().create(NewTask{
      req.user_id, "media", "新品海报 · 热柠檬茶",
      json{{"kind", "image"}, {"prompt", "冬日暖光下的热柠檬茶，木质桌面，蒸汽升腾，3:4 竖版海报"},
           {"count", 3}, {"size", "2K"}, {"aspect_ratio", "3:4"}},
      plan, std::nullopt});
  json ref = task.to_json();
  ref["task_id"] = task.id;
  turn.emit("task", ref);

  // Follow the task on the service clock, as the platform's agent polls its worker.
  const std::int64_t give_up = turn.app().now_ms() + 2 * kMinuteMs;
  while (!is_final_task_status(task.status) && turn.app().now_ms() < give_up) {
    turn.wait_service_ms(500);
    task = turn.app().tasks().get(req.user_id, task.id);
  }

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

void reply_approval(Turn& turn, const Request&) {
  turn.say("把知乎的发布策略改成「每天最多 3 篇、晚 8 点后不发」会影响所有排队中的发布任务，按规定需要走审批。\n\n");
  turn.emit("approval_required",
            json{{"approval_id", turn_id("apv")},
                 {"scope", "document"},
                 {"tool_name", "mcp__tallow__update_publish_policy"},
                 {"rememberable", false},
                 {"reason", "修改发布策略会影响排队中的 6 条发布任务，需要管理员审批"}});
  turn.say("审批单已经提交给管理员。审批通过后我会继续执行，你也可以在「审批」页面查看进度。");
  turn.done();
}

void reply_error(Turn& turn, const Request&) {
  turn.say("好的，我先整理一下本周的选题，");
  turn.pause_deltas(10);
  turn.say("正在调用写作模型生成第一个选题的大纲……");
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
