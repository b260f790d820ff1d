/*
 * Seeds, once per data folder and only after the base demo data exists, the demo content, publish
 * records and six chat sessions for each demo content user. seed_chat_demo checks two service_meta
 * markers, opens one transaction and runs the content seeder, the publishing seeder and then
 * seed_sessions for every user that for_each_demo_content_user finds. seed_sessions writes each
 * session through a SessionWriter, which inserts the session row and then stores its messages at
 * evenly spaced times. tool builds the tool-call records attached to assistant messages, and
 * replace_all fills the article's image placeholders. The chat_seeded marker is written in the
 * same transaction, so a later call returns at once.
 */
#include "seed/chat_demo.h"

#include <string>
#include <vector>

#include "agent/history.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "seed/content_demo.h"

namespace orvane {

namespace {

// Builds one tool-call record in the shape assistant messages carry. result_summary is plain text,
// so a structured result has to be serialised before it is passed in, as with the get_task call
// below.
json tool(const char* id, const char* name, const char* status, json arguments, std::int64_t duration_ms,
          const std::string& summary) {
  return json{{"tool_call_id", id},       {"tool_name", name},
              {"status", status},         {"arguments", std::move(arguments)},
              {"duration_ms", duration_ms}, {"result_summary", summary}};
}

// Appends messages to one new session, a couple of minutes apart.
class SessionWriter {
public:
  // Inserts the chat_sessions row at once, with created_at and updated_at both set to start. The
  // id comes fresh from new_id, so each writer makes a separate session.
  SessionWriter(Connection& conn, const std::string& user_id, const std::string& title, std::int64_t start)
      : conn_(conn), id_(new_id()), at_(start) {
    conn.run("INSERT INTO chat_sessions(id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
             id_, user_id, title, start, start);
  }
  // A user message has no finish reason, tool calls or interaction. Its skill codes and references
  // default to empty arrays.
  void user(const std::string& text, json skill_codes = json::array(), json refs = json::array()) {
    add(ChatMessage{"user", text, std::nullopt, json::array(), json::array(), std::move(skill_codes),
                    std::move(refs), nullptr});
  }
  // The defaults describe a plain completed reply. finish_reason is copied into a std::string, and
  // a non-null subagent attaches that subagent's details to the reply.
  void assistant(const std::string& text, json tool_calls = json::array(), json interaction = json::array(),
                 const char* finish_reason = "completed", json subagent = nullptr) {
    add(ChatMessage{"assistant", text, std::string(finish_reason), std::move(tool_calls), std::move(interaction),
                    json::array(), json::array(), std::move(subagent)});
  }

private:
  // Advances the clock before saving, so the first message lands 2 min 13 s after the session
  // start and each later one 2 min 13 s after the one before. Timestamps therefore strictly
  // increase within a session.
  void add(const ChatMessage& m) {
    at_ += 2 * kMinuteMs + 13 * kSecondMs;
    save_chat_message(conn_, id_, m, at_);
  }
  Connection& conn_;
  std::string id_;
  std::int64_t at_;
};

// The assistant's answer in the campaign review session. Its chart blocks are JSON embedded in the
// markdown and travel as message text.
const char* kReviewReport = R"MD(## 双 12 活动复盘

### 核心数据

| 指标 | 活动期 | 活动前一周 | 变化 |
| --- | ---: | ---: | ---: |
| 曝光 | 182,400 | 96,300 | +89% |
| 线索 | 214 | 121 | +77% |
| 单条线索成本 | ¥16.20 | ¥21.80 | -26% |

```chart
{"type": "bar", "title": "活动期各平台线索", "data": [{"label": "知乎", "value": 96}, {"label": "公众号", "value": 71}, {"label": "小红书", "value": 47}], "series": [{"name": "活动前一周", "values": [52, 43, 26]}]}
```

```chart
{"type": "pie", "title": "线索来源占比", "data": [{"label": "知乎", "value": 96}, {"label": "公众号", "value": 71}, {"label": "小红书", "value": 47}]}
```

### 结论

1. 知乎「选型对比」回答贡献最多线索，建议常态化；
2. 公众号文末口令领券的转化率最高（3.6%）；
3. 小红书笔记的竞品数据没抓到（接口限流），对比结论待补。
)MD";

const char* kArticle = R"MD(按公众号排版写好了，配图用的是你选的两张图：

```html
<section style="padding:16px;font-size:16px;line-height:1.75;color:#333;">
  <section style="text-align:center;"><h1 style="font-size:22px;">一杯热柠檬茶，暖过整个冬天</h1></section>
  <section style="margin:16px 0;"><img src="asset://{IMG0}" style="width:100%;border-radius:8px;" alt="配图" /></section>
  <section><p>降温之后，后台收到最多的留言是：<strong>“能不能出个热的？”</strong>这次我们把香水柠檬、锡兰红茶和蜂蜜重新配了 23 次。</p></section>
  <section style="margin:16px 0;"><img src="asset://{IMG1}" style="width:100%;border-radius:8px;" alt="配图" /></section>
  <section><p>12 月 20 日起全国门店上新，公众号后台回复<strong>「热柠」</strong>领取到店券。</p></section>
</section>
```
)MD";

// Replaces every occurrence of from. The next search starts after the inserted text, so a
// replacement that itself contains from is not scanned again. For example, swapping {IMG0} for an
// id skips over that id and moves on to the next placeholder.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void seed_sessions(Connection& conn, const std::string& user_id, std::int64_t now) {
  // Fetches up to three library images. With none, both placeholders become empty strings; with
  // exactly one, both pictures in the article point at the same image.
  const std::vector<std::string> images = library_image_ids(conn, user_id, 3);
  const std::string img0 = images.empty() ? "" : images[0];
  const std::string img1 = images.size() > 1 ? images[1] : img0;

  // The long one first, so it sits lowest in the list.
  {
    static const char* kAsks[] = {"帮我想 3 个知乎选题", "这个标题再短一点", "换成更口语的说法",
                                  "给这条回答配一个结尾引导", "这周的线索比上周多了吗"};
    static const char* kAnswers[] = {
        "好的，三个方向：\n\n1. **选型对比**：SCRM 工具怎么选？\n2. **避坑清单**：私域运营最常见的 5 个误区\n3. **案例拆解**：一家茶饮品牌的会员增长",
        "可以改成：**私域运营的 5 个坑，第 3 个最贵**。",
        "换个说法：做私域别急着拉群，先想清楚用户为什么留下来。",
        "结尾可以这样写：> 想要完整的选型对照表？评论区回复「对照表」，我发给你。",
        "多了。本周新增线索 43 条，上周 36 条，增长约 19%，主要来自知乎的两条选型回答。"};
    // 250 rounds give 500 messages. At 133 s apart they span about 18.5 hours from a start twenty
    // days back. Each question gets its round number appended, so the five repeated questions stay
    // distinguishable.
    SessionWriter w(conn, user_id, "长会话", now - 20 * kDayMs);
    for (int i = 0; i < 250; ++i) {
      w.user(std::string(kAsks[i % 5]) + "（第 " + std::to_string(i + 1) + " 轮）");
      w.assistant(kAnswers[i % 5]);
    }
  }
  {
    SessionWriter w(conn, user_id, "公众号选题会：12 月下旬", now - 5 * kDayMs);
    w.user("按最近的热点帮我排一下 12 月下旬的公众号选题");
    // Ends on an assistant reply whose finish reason is error, so this session shows a broken-off
    // answer.
    w.assistant("好的，我先拉取近两周的热点话题，再结合你们账号的历史表现排期……", json::array(), json::array(),
                "error");
  }
  {
    SessionWriter w(conn, user_id, "竞品周报：同类茶饮账号", now - 4 * kDayMs);
    w.user("让同事看一下这周同类茶饮账号都发了什么", json::array({"competitor_watch"}));
    // A reply from a subagent: the last argument carries its display name and role label. The user
    // message above asked for the competitor_watch skill.
    w.assistant("### 竞品周报（小研）\n\n- 「柠季」本周发了 4 条，3 条是新品预告，互动最高的是冬季热饮投票；\n"
                "- 「茶百道」主推联名周边，评论区集中在抢购难；\n- 共同点：都在 12 月中旬开始推热饮。\n\n"
                "建议我们的热柠檬茶推文提前到本周五发。",
                json::array(), json::array(), "completed", json{{"display_name", "小研"}, {"role_label", "竞品研究员"}});
    w.user("好，那就周五发");
    w.assistant("收到，已经把热柠檬茶推文排到周五晚 8 点。");
  }
  {
    SessionWriter w(conn, user_id, "知乎发布方式确认", now - 3 * kDayMs);
    w.user("把这篇 SCRM 选型文章发布到知乎");
    json prompt{{"choice_id", "choice_demo_publish"},
                {"kind", "publish_mode"},
                {"question", "这篇内容要怎么发布到知乎？"},
                {"options", json::array({
                                {{"value", "local_executor"}, {"label", "本机发布"}, {"description", "在这台电脑上启动本机执行器发布"}},
                                {{"value", "platform"}, {"label", "平台直发"}, {"description", "通过已授权的知乎账号由平台发布"}},
                            })},
                {"allow_multi", false},
                {"allow_free_text", false}};
    json clarify{{"choice_id", "choice_demo_goal"},
                 {"kind", "clarify"},
                 {"question", "这篇文章主要想达成哪个目标？"},
                 {"options", json::array({
                                 {{"value", "reach"}, {"label", "拉新曝光"}, {"description", "优先扩大覆盖"}},
                                 {{"value", "leads"}, {"label", "留资转化"}, {"description", "文末引导领取资料"}},
                             })},
                 {"allow_multi", false},
                 {"allow_free_text", true}};
    // An empty-text reply holding two choice prompts in its interaction list. The clarify question
    // accepts free text and the publish-mode choice does not; the next user message answers both.
    w.assistant("", json::array(), json::array({clarify, prompt}));
    w.user("留资转化，本机发布");
    w.assistant("好的，已交给本机执行器发布，完成后会在右下角提示结果。");
  }
  {
    SessionWriter w(conn, user_id, "热柠檬茶新品推文", now - 2 * kDayMs);
    json refs = json::array();
    // Every fetched image id is referenced by the user's message, so the references match the
    // images the article and the poster result use.
    for (const auto& id : images) refs.push_back(id);
    w.user("用这几张图写一篇热柠檬茶的公众号推文", json::array({"wechat_article"}), refs);
    w.assistant(replace_all(replace_all(kArticle, "{IMG0}", img0), "{IMG1}", img1));
    w.user("再生成三张竖版海报");
    // The task result lists the same image ids as the generated posters. It is dumped to a string
    // because tool() stores result_summary as text.
    json summary{{"task_type", "media"},
                 {"status", "succeeded"},
                 {"result", {{"kind", "image"}, {"asset_ids", images}}}};
    w.assistant("海报生成好了，满意的话点「保存到素材库」。",
                json::array({tool("call_demo_gen", "mcp__tallow__generate_media", "finished",
                                  {{"kind", "image"}, {"count", 3}, {"aspect_ratio", "3:4"}}, 920, "已提交生成任务"),
                             tool("call_demo_task", "mcp__tallow__get_task", "finished",
                                  {{"task_id", "task_demo_poster"}}, 312, summary.dump())}));
  }
  {
    SessionWriter w(conn, user_id, "双 12 活动复盘", now - 6 * kHourMs);
    w.user("帮我复盘一下双 12 的内容投放效果", json::array({"data_analysis", "weekly_report"}));
    // Pairs the report with one finished and one failed tool call. The failed call matches the
    // report's note that the competitor data could not be fetched.
    w.assistant(kReviewReport,
                json::array({tool("call_demo_metrics", "mcp__tallow__query_content_metrics", "finished",
                                  {{"platforms", json::array({"zhihu", "gzh", "xiaohongshu"})},
                                   {"date_range", {{"start", "2026-12-06"}, {"end", "2026-12-12"}}}},
                                  1240, "共 31 篇内容，曝光 18.2 万，线索 214 条"),
                             tool("call_demo_competitor", "mcp__tallow__search_competitor_posts", "failed",
                                  {{"platform", "xiaohongshu"}, {"keywords", json::array({"热饮", "双12"})}}, 3021,
                                  "小红书搜索接口限流（HTTP 429），未取到竞品笔记")}));
  }
}

}  // namespace

void seed_chat_demo(App& app) {
  auto conn = app.db().acquire();
  // Returns if this seeder already ran; the chat_seeded row is the only record of that.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'chat_seeded'") > 0) return;
  // Returns without writing a marker when the base demo data is absent, so a later call can still
  // seed once that data exists.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  // The content rows, publishing rows, sessions and the marker all share this transaction and are
  // committed together by tx.commit.
  Transaction tx(*conn);
  // For each user, content items come first, then publish records, then chat sessions. The salt
  // keeps the two users' seeded ids and timestamps apart.
  for_each_demo_content_user(*conn, [&](const std::string& user_id, int salt) {
    seed_content_demo(*conn, user_id, now, salt);
    seed_publishing_demo(*conn, user_id, now, salt);
    seed_sessions(*conn, user_id, now);
  });
  conn->run("INSERT INTO service_meta(key, value) VALUES ('chat_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
