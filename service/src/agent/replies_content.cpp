// Replies that are mostly rich markdown: charts of every type, a WeChat article in
// HTML with the user's own images, and a long report.
#include "agent/replies.h"

namespace orvane::agent {

namespace {

// Markdown with six fenced chart blocks, each holding one JSON object with a type, a title and a
// data list of label and value pairs. Where a block has a series list, each series has exactly one
// value per data label: four in the area comparison and three in the bar chart. The last block is
// a pie with a single data point.
const char* kCharts = R"MD(下面是本月的几组核心数据，每种图表各一张：

### 1. 曝光走势（面积图）

```chart
{"type": "area", "title": "近 7 天曝光量", "data": [{"label": "12-08", "value": 3200}, {"label": "12-09", "value": 4100}, {"label": "12-10", "value": 3900}, {"label": "12-11", "value": 5200}, {"label": "12-12", "value": 6100}, {"label": "12-13", "value": 5800}, {"label": "12-14", "value": 7300}]}
```

### 2. 曝光与点击（带对比序列的面积图）

```chart
{"type": "area", "title": "曝光与点击对比", "data": [{"label": "12-08", "value": 3200}, {"label": "12-09", "value": 4100}, {"label": "12-10", "value": 3900}, {"label": "12-11", "value": 5200}], "series": [{"name": "点击", "values": [410, 530, 480, 690]}]}
```

### 3. 线索趋势（折线图）

```chart
{"type": "line", "title": "每周新增线索", "data": [{"label": "第 1 周", "value": 28}, {"label": "第 2 周", "value": 31}, {"label": "第 3 周", "value": 36}, {"label": "第 4 周", "value": 43}]}
```

### 4. 分平台投入产出（带序列的柱状图）

```chart
{"type": "bar", "title": "各平台发布数与线索数", "data": [{"label": "知乎", "value": 21}, {"label": "公众号", "value": 12}, {"label": "小红书", "value": 15}], "series": [{"name": "线索", "values": [64, 41, 33]}, {"name": "咨询", "values": [18, 15, 7]}]}
```

### 5. 线索来源占比（饼图）

```chart
{"type": "pie", "title": "线索来源占比", "data": [{"label": "知乎", "value": 46}, {"label": "公众号", "value": 30}, {"label": "小红书", "value": 24}]}
```

### 6. 一张写错的图表

下面这张故意只给了一个数据点，饼图画不出来，页面会显示原因：

```chart
{"type": "pie", "title": "单一来源", "data": [{"label": "知乎", "value": 100}]}
```
)MD";

// Builds an inline-styled HTML article and places an image section at three fixed points, using
// slots 0, 1 and 2. Images are reused in a cycle, so with two ids the third slot shows images[0]
// again. With no ids, every slot is empty and the article has no img tags.
std::string article_html(const std::vector<std::string>& images) {
  auto img = [&](std::size_t i) {
    // Needed before the modulo below: with an empty list, i % images.size() would divide by zero.
    if (images.empty()) return std::string();
    return "  <section style=\"margin:16px 0;text-align:center;\">\n"
           "    <img src=\"asset://" + images[i % images.size()] +
           "\" style=\"width:100%;border-radius:8px;\" alt=\"配图\" />\n  </section>\n";
  };
  return "<section style=\"padding:16px;font-size:16px;line-height:1.75;color:#333;\">\n"
         "  <section style=\"text-align:center;margin-bottom:20px;\">\n"
         "    <h1 style=\"font-size:22px;color:#1f2937;\">冬天的第一杯热柠檬茶，我们重新做了一遍</h1>\n"
         "    <p style=\"color:#9ca3af;font-size:13px;\">柠檬研究所 · 12 月新品</p>\n"
         "  </section>\n" +
         img(0) +
         "  <section>\n"
         "    <p>降温之后，后台收到最多的留言是：<strong>“冰柠檬茶能不能出个热的？”</strong></p>\n"
         "    <p>于是研发团队花了六周，把香水柠檬、锡兰红茶和一点点蜂蜜重新配了 23 次，终于找到了热饮里也不发苦的比例。</p>\n"
         "  </section>\n"
         "  <section style=\"background:#f7f9f5;border-left:4px solid #84cc16;padding:12px 16px;margin:20px 0;\">\n"
         "    <p style=\"margin:0;\"><strong>三个小改动</strong></p>\n"
         "    <p style=\"margin:4px 0 0;\">① 柠檬只取外皮带香的一层；② 茶汤 85℃ 冲泡；③ 蜂蜜最后加，保留花香。</p>\n"
         "  </section>\n" +
         img(1) +
         "  <section>\n"
         "    <p>12 月 20 日起全国门店上新，前三天第二杯半价。公众号后台回复<strong>「热柠」</strong>领取到店券。</p>\n"
         "  </section>\n" +
         img(2) +
         "  <section style=\"text-align:center;color:#9ca3af;font-size:13px;margin-top:24px;\">\n"
         "    <p>— 点个「在看」，告诉我们你想喝哪一款 —</p>\n"
         "  </section>\n"
         "</section>";
}

}  // namespace

// Sends the whole chart markdown in a single say call, then ends the turn.
void reply_charts(Turn& turn, const Request&) {
  turn.say(kCharts, 4, 10);
  turn.done();
}

void reply_article(Turn& turn, const Request& req) {
  // Asks for 3 of the user's own image ids. The result decides both the intro wording and the
  // image slots in the article.
  std::vector<std::string> images = own_image_ids(turn.app(), req.user_id, 3);
  std::string intro = "好的，按公众号的排版写了一篇新品推文";
  intro += images.empty() ? "（你的素材库里还没有图片，先留空了配图）。" : "，配图用了你素材库里最近的图片。";
  intro += "可以切到「源码」复制到公众号编辑器：\n\n";
  turn.say(intro);
  // The article goes inside an html code fence, so it reaches the user as source to copy rather
  // than as rendered markup.
  turn.say("```html\n" + article_html(images) + "\n```\n\n", 6, 14);
  turn.say("需要的话我可以再出一版更口语化的标题，或者改成小红书笔记的格式。");
  turn.done();
}

// Streams 4 rounds over the 10 topics, giving 40 chapters, each sent with its own say call. This
// makes the reply long.
void reply_long(Turn& turn, const Request&) {
  static const char* kTopics[] = {"选题策划", "标题打磨", "封面设计", "正文结构", "发布时间",
                                  "评论运营", "私信承接", "线索分级", "复盘指标", "团队协作"};
  turn.say("# 内容运营全流程手册（长文演示）\n\n这份手册按环节拆成多个章节，每章包含要点、检查表和示例。\n\n", 6, 14);
  // Runs across all rounds, so chapters are numbered 1 to 40 while the topic list restarts each
  // round.
  int section = 0;
  for (int round = 0; round < 4; ++round) {
    for (const char* topic : kTopics) {
      ++section;
      std::string n = std::to_string(section);
      // The three scores stay in 60–99, 55–99 and 70–99. For chapter 1 they are 61, 62 and 73; for
      // chapter 40 they are 60, 65 and 70.
      std::string md = "## 第 " + n + " 章 " + topic + "（第 " + std::to_string(round + 1) + " 轮）\n\n" +
                       "做好「" + topic + "」的关键在于先明确目标人群，再决定表达方式。下面是这一环节最常见的三个问题，"
                       "以及我们在 48 篇内容的复盘中总结的做法。每一条都可以直接放进团队的周会检查表里。\n\n"
                       "1. **目标不清**：一篇内容同时想拉新和转化，结果两头都不讨好；\n"
                       "2. **证据不足**：观点没有数据或案例支撑，读者看完记不住；\n"
                       "3. **动作缺失**：文末没有明确的下一步，流量白白流失。\n\n"
                       "| 检查项 | 标准 | 本周得分 |\n| --- | --- | ---: |\n"
                       "| 目标人群 | 一句话说清 | " + std::to_string(60 + section % 40) + " |\n"
                       "| 核心论据 | 至少 1 组数据 | " + std::to_string(55 + (section * 7) % 45) + " |\n"
                       "| 行动引导 | 有短链或口令 | " + std::to_string(70 + (section * 3) % 30) + " |\n\n"
                       "> 小结：把「" + topic + "」当成一个可以度量的环节，每周只改一个变量，两周后看数据再决定去留。\n\n";
      turn.say(md, 8, 20);
    }
  }
  // Reports the final counter, which is always 40 here.
  turn.say("以上就是完整手册，共 " + std::to_string(section) + " 章。", 6, 14);
  turn.done();
}

}  // namespace orvane::agent
