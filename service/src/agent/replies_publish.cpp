// The publish road: a request to publish gets a choice of how; the answer "本机发布"
// hands the publish record of the newest approved Zhihu item (made on the spot when
// it has none queued) to the local executor on the user's machine.
#include "agent/replies.h"

namespace orvane::agent {

namespace {

std::string platform_named_in(const std::string& content) {
  if (content.find("知乎") != std::string::npos) return "知乎";
  if (content.find("公众号") != std::string::npos) return "公众号";
  if (content.find("推特") != std::string::npos || content.find("到 X") != std::string::npos ||
      content.find("到X") != std::string::npos) {
    return "X";
  }
  return "知乎";
}

}  // namespace

void reply_publish(Turn& turn, const Request& req) {
  const std::string platform = platform_named_in(req.content);
  turn.say("收到。发布到" + platform +
           "之前需要你确认发布方式：三种方式都会留下一条发布记录，之后可以在「内容 → 发布记录」里查看回执与数据。");
  turn.pause_deltas(6);
  turn.emit("choices",
            choice_prompt("publish_mode", "这篇内容要怎么发布到" + platform + "？",
                          {{"local_executor", "本机发布",
                            "在这台电脑上启动本机执行器，用专用 Chrome 登录" + platform + "后自动填写并发布"},
                           {"platform", "平台直发", "通过已授权的" + platform + "账号由平台在后台发布，可定时"},
                           {"manual", "人工登记", "你自己发布后，把文章链接登记回来"}},
                          false, false));
  turn.done();
}

void reply_local_publish(Turn& turn, const Request& req) {
  auto record = local_publish_record(turn.app(), req.user_id);
  if (!record) {
    turn.say("好的，选择本机发布。不过你名下没有排队中的本机发布记录：请先在「内容」里审核通过一篇内容，"
             "再选择「本机执行器」方式发布，我就能把它交给这台电脑上的执行器。");
    turn.done();
    return;
  }
  const std::string what = record->title ? "《" + *record->title + "》" : "这条发布记录";
  turn.say("好的，把" + what + "交给这台电脑上的本机执行器发布到知乎。\n\n"
           "执行器会打开一个专用的 Chrome 窗口（第一次需要你扫码登录知乎），按发布记录填好标题、正文和配图后提交。"
           "发布期间请不要关闭那个窗口。\n\n");
  turn.emit("local_executor", json{{"record_id", record->record_id}});
  turn.pause_deltas(4);
  turn.say("已通知本机执行器，发布记录 `" + record->record_id.substr(0, 12) +
           "` 开始执行。完成后右下角会弹出结果提示，发布链接会回填到发布记录里。");
  turn.done();
}

}  // namespace orvane::agent
