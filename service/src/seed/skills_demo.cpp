/*
 * Fills the agent tool and skill catalogs once per folder, guarded only by the skills_seeded
 * marker; unlike the other demo seeds, it does not wait for the demo accounts. Both catalogs are
 * static tables built on first use. seed_skills_demo inserts the three tools and then the 28
 * skills in table order inside one transaction, numbering sort_order from 1 separately for each
 * table.
 */
#include "seed/skills_demo.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/db.h"

namespace orvane {

namespace {

// One agent_tools row; capabilities is stored as a JSON array of strings, and version as given.
struct ToolSeed {
  const char* code;
  const char* display_name;
  const char* model_id;  // nullptr: none
  const char* description;
  const char* category;
  std::vector<std::string> capabilities;
  // Only web_search and video_generation name an environment variable; image_generation leaves it
  // null.
  const char* credential_env;  // nullptr: taken from the model registration
  int version;
  bool enabled;
};

// One agent_skills row; platforms and required_tools become JSON arrays, and required_tools holds
// codes from tool_seeds such as web_search.
struct SkillSeed {
  const char* name;
  const char* display_name;
  const char* description;
  const char* layer;
  const char* stage;
  std::vector<std::string> platforms;
  int script_count;
  // local_executor for the three publishing skills, manual for campaign_brief and comment_ops.
  const char* execution_channel;  // nullptr: none
  std::vector<std::string> required_tools;
  // True only for article_writer, image_creator and video_creator, whose descriptions say the
  // generation chain always uses them.
  bool fixed;
  int version;
  bool enabled;
};

const std::vector<ToolSeed>& tool_seeds() {
  // A function-local static: built on the first call and returned by reference afterwards.
  static const std::vector<ToolSeed> tools = {
      {"web_search", "联网搜索", nullptr,
       "检索公开网页与新闻，返回摘要与来源链接，供热点追踪与竞品监测引用。", "检索",
       {"网页检索", "新闻时效", "引用来源"}, "BOCHA_API_KEY", 2, false},
      {"image_generation", "图片生成", "doubao-seedream-4-0",
       "根据提示词与参考图生成配图、封面与海报，输出按张计费。", "生成",
       {"文生图", "图生图", "多图参考"}, nullptr, 3, true},
      {"video_generation", "视频生成", "doubao-seedance-1-0-pro",
       "根据脚本、首尾帧或参考素材生成短视频片段，输出按秒计费。", "生成",
       {"文生视频", "图生视频", "首尾帧"}, "ARK_API_KEY", 1, true},
  };
  return tools;
}

const std::vector<SkillSeed>& skill_seeds() {
  // Entries are grouped by the stage field (main, planning, writing, visual, quality, review),
  // with session_memory the one ops entry in the first group; some descriptions hold an embedded
  // newline.
  static const std::vector<SkillSeed> skills = {
      // 主理人
      {"trend_radar", "热点雷达",
       "按行业关键词追踪知乎、小红书与抖音的热榜与飙升话题。\n输出热度、相关度与可切入角度，供选题策划引用。",
       "discover", "main", {"zhihu", "xiaohongshu", "douyin"}, 2, nullptr, {"web_search"}, false, 4, true},
      {"competitor_watch", "竞品监测",
       "定期抓取指定竞品账号的新发内容与互动数据，\n对比选题、发布时间与爆款结构，生成周报摘要。",
       "discover", "main", {"gzh", "zhihu", "x_twitter"}, 1, nullptr, {"web_search"}, false, 2, false},
      {"knowledge_base", "企业知识库检索", "从已上传的产品资料、案例与 FAQ 中检索答案，回答时注明出处。",
       "general", "main", {}, 0, nullptr, {}, false, 3, true},
      {"session_memory", "会话记忆整理", "在长会话中整理已确认的定位、禁用词与偏好，避免后续轮次重复询问。",
       "general", "ops", {}, 0, nullptr, {}, false, 1, true},
      {"gzh_publish", "公众号真发布",
       "在本机浏览器中登录公众号后台，按审核通过的版本排版、上传封面并群发。\n发布结果回写发布记录。",
       "publish", "main", {"gzh"}, 3, "local_executor", {}, false, 5, true},
      {"zhihu_publish", "知乎发布", "以本机执行方式发布知乎文章与回答，自动插入内容码与落地页链接。",
       "publish", "main", {"zhihu"}, 2, "local_executor", {}, false, 2, true},
      {"x_publish", "X 发布", "将长推拆分为串推并按时区排期发布，需先完成 X 账号授权。", "publish", "main",
       {"x_twitter"}, 1, "local_executor", {}, false, 1, false},
      // 策划
      {"account_positioning", "账号定位", "梳理目标人群、价值主张与人设语气，形成账号定位卡。", "plan",
       "planning", {}, 0, nullptr, {}, false, 2, true},
      {"topic_selection", "选题策划",
       "结合热点、话题权重与历史表现给出选题清单，\n每个选题附切入角度、目标平台与预估线索量。", "plan",
       "planning", {"gzh", "zhihu", "xiaohongshu"}, 1, nullptr, {}, false, 6, true},
      {"content_calendar", "内容排期", "按平台最佳发布时段生成两周排期，避开节假日与重复选题。", "plan",
       "planning", {}, 1, nullptr, {}, false, 3, true},
      {"campaign_brief", "营销活动方案", "按人工登记的活动目标与预算输出活动方案与执行清单。", "plan",
       "planning", {}, 0, "manual", {}, false, 1, false},
      // 创作
      {"article_writer", "长文写作",
       "按选题与定位撰写公众号、知乎长文，保留小标题结构与引用来源。\n生成链固定使用，不可停用。", "produce",
       "writing", {"gzh", "zhihu"}, 0, nullptr, {}, true, 7, true},
      {"xhs_note", "小红书笔记", "把长文改写为小红书笔记：标题、正文分段、话题标签与封面文案。", "produce",
       "writing", {"xiaohongshu"}, 1, nullptr, {}, false, 3, true},
      {"short_video_script", "短视频脚本", "输出分镜脚本：画面、口播、字幕与时长，适配竖屏节奏。", "produce",
       "writing", {"douyin", "kuaishou", "channels", "bilibili"}, 0, nullptr, {}, false, 2, true},
      {"x_thread", "X 串推写作", "将中文观点改写为英文串推，每条不超过 280 字符。", "produce", "writing",
       {"x_twitter"}, 0, nullptr, {}, false, 1, false},
      {"title_optimizer", "标题优化", "为同一篇内容生成多组标题并按点击预估排序，用于 A/B 测试。", "produce",
       "writing", {}, 1, nullptr, {}, false, 2, true},
      // 设计
      {"image_creator", "配图生成", "按段落语义生成正文配图，统一画风与尺寸。\n生成链固定使用，不可停用。",
       "produce", "visual", {}, 2, nullptr, {"image_generation"}, true, 4, true},
      {"cover_designer", "封面设计", "按平台尺寸生成封面与首图，自动叠加标题文字。", "produce", "visual",
       {"gzh", "xiaohongshu", "bilibili"}, 1, nullptr, {"image_generation"}, false, 3, true},
      {"video_creator", "视频生成", "根据分镜脚本逐镜生成视频片段并拼接成片。\n生成链固定使用，不可停用。",
       "produce", "visual", {"douyin", "kuaishou", "channels", "youtube", "tiktok"}, 2, nullptr,
       {"video_generation"}, true, 2, true},
      {"voiceover", "配音合成", "为短视频口播生成配音与字幕时间轴。", "audio", "visual", {}, 1, nullptr, {},
       false, 1, false},
      {"trend_visual", "热点图解", "检索热点事件的关键数据并生成信息图。", "produce", "visual",
       {"xiaohongshu"}, 1, nullptr, {"web_search", "image_generation"}, false, 1, false},
      // 质检
      {"compliance_check", "发布前合规终检", "对照广告法禁用词、行业合规包与平台规则逐条检查，给出修改建议。",
       "publish", "quality", {}, 1, nullptr, {}, false, 5, true},
      {"distribution_rules", "分发规程", "按平台规程检查字数、图片数、话题与外链限制。", "publish", "quality",
       {"gzh", "zhihu", "x_twitter", "xiaohongshu"}, 0, nullptr, {}, false, 2, true},
      {"comment_ops", "评论运营", "按人工登记的话术库回复评论并把意向评论转为线索。", "publish", "quality",
       {"xiaohongshu", "douyin", "bilibili"}, 0, "manual", {}, false, 1, true},
      // 复盘
      {"publish_log", "发布记录整理", "汇总各平台发布记录、链接与状态，补齐缺失的回读数据。", "attribute",
       "review", {}, 1, nullptr, {}, false, 2, true},
      {"data_review", "数据复盘", "按内容、平台与渠道拆解阅读、互动与线索转化，\n输出复盘结论与下周改进项。",
       "attribute", "review", {}, 2, nullptr, {}, false, 4, true},
      {"lead_attribution", "线索归因分析", "把线索按内容码与落地页回溯到来源内容，计算各渠道贡献。",
       "attribute", "review", {}, 1, nullptr, {}, false, 3, true},
      {"weekly_retro", "周度复盘会纪要", "整理周会讨论要点与待办，按负责人分派。", "attribute", "review", {},
       0, nullptr, {}, false, 1, false},
  };
  return skills;
}

}  // namespace

void seed_skills_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'skills_seeded'") > 0) return;
  Transaction tx(*conn);
  // ++order numbers the first tool 1 and the third 3.
  int order = 0;
  for (const auto& t : tool_seeds()) {
    // Pointer fields go through std::optional, so a nullptr model_id or credential_env binds as an
    // absent value rather than an empty string.
    conn->run("INSERT INTO agent_tools(code, display_name, model_id, description, category, capabilities, "
              "credential_env, version, enabled, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              t.code, t.display_name,
              t.model_id ? std::optional<std::string>(t.model_id) : std::nullopt, t.description, t.category,
              nlohmann::json(t.capabilities).dump(),
              t.credential_env ? std::optional<std::string>(t.credential_env) : std::nullopt, t.version,
              t.enabled, ++order);
  }
  // Reset so skills are numbered 1 to 28 on their own.
  order = 0;
  for (const auto& s : skill_seeds()) {
    // An empty vector dumps as "[]", so skills with no platforms or tools store an empty array.
    conn->run("INSERT INTO agent_skills(name, display_name, description, layer, stage, platforms, script_count, "
              "execution_channel, required_tools, fixed, version, enabled, sort_order) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              s.name, s.display_name, s.description, s.layer, s.stage, nlohmann::json(s.platforms).dump(),
              s.script_count,
              s.execution_channel ? std::optional<std::string>(s.execution_channel) : std::nullopt,
              nlohmann::json(s.required_tools).dump(), s.fixed, s.version, s.enabled, ++order);
  }
  // The marker's value is the seeding time in milliseconds from app.now_ms().
  conn->run("INSERT INTO service_meta(key, value) VALUES ('skills_seeded', ?)", std::to_string(app.now_ms()));
  tx.commit();
}

}  // namespace orvane
