/*
 * Seeds the demo task list for two users identified by phone, replaying each task through the task
 * runner rather than writing statuses directly. demo_tasks builds the list once from `now_ms`.
 * Each entry gets an age, a payload and a TaskPlan of queue and dispatch delays, timed stages, an
 * outcome and an optional retry outcome. seed_task_demo inserts the entries oldest first and
 * advances the runner to any cancellation time before canceling. It finally advances every task to
 * `now_ms`, so each row ends where its plan puts it at that moment.
 */
#include "seed/tasks_demo.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/task_runner.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// Millisecond shorthands so the plans below read as durations, e.g. 3 * H + 10 * M.
constexpr std::int64_t S = kSecondMs;
constexpr std::int64_t M = kMinuteMs;
constexpr std::int64_t H = kHourMs;
constexpr std::int64_t D = kDayMs;

// One demo task: created `age` before now and run along its plan up to now through
// the runner itself, so every row is a state the runner would have reached.
struct DemoTask {
  // How long before now the task is created; also the sort key in seed_task_demo.
  std::int64_t age;
  const char* type;
  std::string business_key;
  json payload;
  TaskPlan plan;
  std::optional<std::int64_t> scheduled_in;  // from now
  std::optional<std::int64_t> canceled_after;  // from creation
};

// Moves the stages and outcomes into the plan. retry stays empty unless a second outcome is given,
// as in the failing publish, media and script tasks.
TaskPlan plan(std::int64_t queue, std::int64_t dispatch, std::vector<TaskStage> stages, TaskOutcome outcome,
              std::optional<TaskOutcome> retry = std::nullopt) {
  TaskPlan p;
  p.queue_ms = queue;
  p.dispatch_ms = dispatch;
  p.stages = std::move(stages);
  p.outcome = std::move(outcome);
  p.retry_outcome = std::move(retry);
  return p;
}

// Returns the entries in listing order; seed_task_demo reorders them by age. Names and payload
// texts are fixed, while the random ids and the month label are drawn on each call.
std::vector<DemoTask> demo_tasks(std::int64_t now_ms) {
  // The first seven characters of the UTC timestamp 20 days back both label the monthly billing
  // task and fill its period, so the label follows the clock.
  const std::string last_month = iso_utc(now_ms - 20 * D).substr(0, 7);
  // Built once and shared. demo_tasks runs once per seed, so both users receive identical random
  // ids, and the link number is now_ms modulo one billion.
  const json publish_result = {{"publish_record_id", "pr_" + random_hex(6)},
                               {"url", "https://zhuanlan.zhihu.com/p/" + std::to_string(now_ms % 1000000000)}};
  // Several entries depend on their timings. The first generate task's stages total 30 minutes,
  // and 1800 s over 100 percent gives 18 seconds per percent. The 12-minute-old generate task has
  // a 10-hour queue_ms, far longer than its age. The monthly billing task is canceled 8 minutes
  // after creation, inside its 35 minutes of stages. The rewrite task is canceled at 2 minutes,
  // inside its 6.
  return {
      // Keeps progressing while the demo is watched: about one percent every 18 seconds.
      {6 * M, "generate", "选题「双十二会员日预热」长文",
       {{"topic", "双十二会员日预热"}, {"platform", "wechat_mp"}, {"word_count", 2500}, {"tone", "亲切专业"}},
       plan(20 * S, 10 * S,
            {{"检索行业资料", 5 * M}, {"生成选题大纲", 8 * M}, {"撰写正文", 12 * M}, {"配图与排版", 5 * M}},
            TaskOutcome::succeed({{"content_id", "ct_" + random_hex(6)}, {"word_count", 2860}})),
       {}, {}},
      {40 * M, "metrics", "公众号「橙子生活研究所」近 30 日数据回读",
       {{"account", "橙子生活研究所"}, {"platform", "wechat_mp"}, {"range_days", 30}},
       // Long enough to still be running when the browser tests reach it on a fast clock.
       plan(M, M, {{"拉取图文列表", 20 * M}, {"逐篇回读阅读与互动数据", 4 * D}, {"汇总写入报表", 40 * M}},
            TaskOutcome::succeed({{"articles", 46}, {"updated_rows", 46}})),
       {}, {}},
      // Fails on its first run; a retry publishes within about a minute.
      {3 * H, "publish", "内容「冬季护肤的五个误区」· 知乎",
       {{"content_id", "ct_20261212_018"}, {"platform", "zhihu"}, {"account", "橙子生活研究所"}},
       plan(10 * S, 5 * S, {{"校验平台授权", 15 * S}, {"上传图文素材", 25 * S}, {"提交发布", 15 * S}},
            TaskOutcome::fail("知乎授权已过期，请重新授权后重试", 20, "校验平台授权"),
            TaskOutcome::succeed(publish_result)),
       {}, {}},
      {3 * H + 10 * M, "publish", "内容「冬季护肤的五个误区」· 公众号",
       {{"content_id", "ct_20261212_018"}, {"platform", "wechat_mp"}, {"account", "橙子生活研究所"}},
       plan(10 * S, 5 * S, {{"校验平台授权", 15 * S}, {"上传图文素材", 25 * S}, {"提交发布", 15 * S}},
            TaskOutcome::succeed({{"publish_record_id", "pr_" + random_hex(6)},
                                  {"url", "https://mp.weixin.qq.com/s/" + random_hex(8)}})),
       {}, {}},
      {D + 2 * H, "media", "海报「年货节主视觉」3 张",
       {{"prompt", "年货节主视觉，红金配色，国潮风"}, {"size", "1080x1920"}, {"count", 3}},
       plan(5 * S, 5 * S, {{"解析提示词", 30 * S}, {"生成图片", 3 * M}, {"写入素材库", 30 * S}},
            TaskOutcome::fail("图片生成服务繁忙，请稍后重试", 45, "生成图片"),
            TaskOutcome::succeed({{"asset_ids", json::array({new_uuid(), new_uuid(), new_uuid()})}})),
       {}, {}},
      {2 * D, "export", "线索导出 · 近 14 日",
       {{"range_days", 14}, {"format", "xlsx"}, {"fields", "姓名,手机号,来源渠道,跟进状态"}},
       plan(10 * S, 5 * S, {{"筛选线索", 20 * S}, {"生成文件", 30 * S}},
            TaskOutcome::succeed({{"file_name", "线索导出_近14日.xlsx"}, {"rows", 386}})),
       {}, {}},
      {3 * D, "content", "内容「门店探访 vlog 脚本」合规审核",
       {{"content_id", "ct_20261208_006"}, {"check", "合规审核"}},
       plan(10 * S, 5 * S, {{"敏感词检测", 30 * S}, {"广告法用语检查", 40 * S}},
            TaskOutcome::succeed({{"verdict", "通过"}, {"issues", 0}})),
       {}, {}},
      {5 * H, "catch", "线索「张女士 139****2201」企微跟进",
       {{"lead", "张女士"}, {"channel", "wecom"}, {"sequence", "新客 7 日培育"}},
       plan(10 * S, 5 * S, {{"匹配跟进话术", 30 * S}, {"生成个性化开场白", 40 * S}},
            TaskOutcome::wait_human("等待销售确认跟进话术", 60)),
       {}, {}},
      {2 * H, "skill_script", "技能「竞品价格巡检」每日执行",
       {{"skill", "competitor_price_watch"}, {"targets", 12}, {"notify", "企业微信群"}},
       plan(30 * S, 10 * S, {{"抓取竞品价格", 3 * M}, {"比对历史价格", M}},
            TaskOutcome::succeed({{"changed", 2}})),
       // Days ahead: the browser tests cancel it while it still waits, however long the
       // run has taken on their fast clock.
       6 * D, {}},
      // A worker queue that is busy for days: the browser tests find it still waiting
      // however long the run has taken on their fast clock.
      {25 * M, "material", "素材采集「小红书 · 冬季穿搭」关键词",
       {{"keywords", "冬季穿搭,羽绒服,通勤"}, {"platform", "xiaohongshu"}, {"limit", 50}},
       plan(M, 5 * D, {{"检索笔记", 5 * M}, {"下载图片", 10 * M}}, TaskOutcome::succeed({{"items", 50}})), {}, {}},
      {4 * D, "billing", "计费对账 · " + last_month,
       {{"period", last_month}, {"scope", "全部用户"}},
       plan(30 * S, 10 * S, {{"拉取用量流水", 10 * M}, {"核对充值与扣费", 20 * M}, {"生成对账单", 5 * M}},
            TaskOutcome::succeed({{"difference", "0.00"}})),
       {}, 8 * M},
      {3 * D, "publish", "内容「新品发布会回顾」· X",
       {{"content_id", "ct_20261209_011"}, {"platform", "x"}, {"account", "@orange_life"}},
       plan(10 * S, 5 * S, {{"生成推文串", M}},
            TaskOutcome::wait_human("等待人工确认推文内容", 70, D)),
       {}, {}},
      {12 * M, "generate", "选题「年终盘点」系列 3 篇",
       {{"topic", "年终盘点"}, {"count", 3}, {"platform", "wechat_mp"}},
       plan(10 * H, 30 * S, {{"生成大纲", 10 * M}, {"撰写正文", 30 * M}}, TaskOutcome::succeed()), {}, {}},
      {D, "metrics", "知乎专栏「橙子生活」本周数据回读",
       {{"account", "橙子生活"}, {"platform", "zhihu"}, {"range_days", 7}},
       plan(M, M, {{"拉取文章列表", 5 * M}, {"回读阅读数据", 30 * M}},
            TaskOutcome::succeed({{"articles", 12}, {"updated_rows", 12}})),
       {}, {}},
      {6 * H, "catch", "落地页「冬季新品试用申请」线索同步",
       {{"landing_page", "冬季新品试用申请"}, {"since", "上次同步"}},
       plan(10 * S, 5 * S, {{"读取表单提交", M}, {"去重入库", 2 * M}},
            TaskOutcome::succeed({{"synced", 58}, {"duplicates", 3}})),
       {}, {}},
      {2 * D + 5 * H, "skill_script", "技能脚本「批量生成短链」",
       {{"batch_size", 500}, {"domain", "s.orvane.cn"}},
       plan(10 * S, 5 * S, {{"读取链接清单", 30 * S}, {"生成短链", 5 * M}},
            TaskOutcome::fail("脚本执行超时（超过 300 秒），请缩小批量后重试", 80, "生成短链"),
            TaskOutcome::succeed({{"links", 500}})),
       {}, {}},
      {5 * D, "material", "素材采集「抖音 · 热门暖饮」",
       {{"keywords", "热饮,奶茶,冬日"}, {"platform", "douyin"}, {"limit", 50}},
       plan(M, 2 * M, {{"检索视频", 5 * M}, {"下载封面", 8 * M}}, TaskOutcome::succeed({{"items", 50}})), {}, {}},
      // No input at all: the daily reconciliation takes its period from the clock.
      {20 * H, "billing", "计费对账 · 日结", json::object(),
       plan(30 * S, 10 * S, {{"拉取用量流水", 5 * M}, {"核对扣费", 10 * M}},
            TaskOutcome::succeed({{"difference", "0.00"}})),
       {}, {}},
      {6 * D, "export", "归因报表导出 · 本季度",
       {{"report", "attribution"}, {"range", "本季度"}, {"format", "csv"}},
       plan(10 * S, 5 * S, {{"汇总归因数据", 2 * M}},
            TaskOutcome::wait_human("等待管理员审批导出", 40, 2 * D)),
       {}, {}},
      {D + 4 * H, "content", "内容「圣诞节朋友圈文案」改写",
       {{"content_id", "ct_20261214_002"}, {"style", "轻松活泼"}, {"versions", 3}},
       plan(10 * S, 10 * S, {{"理解原文", M}, {"生成改写版本", 5 * M}}, TaskOutcome::succeed()), {}, 2 * M},
      {2 * D + 8 * H, "media", "视频「冬日暖饮」15 秒竖版",
       {{"prompt", "冬日暖饮特写，蒸汽升腾，暖色调"}, {"duration_seconds", 15}, {"ratio", "9:16"}},
       plan(10 * S, 10 * S, {{"生成分镜", M}, {"渲染视频", 6 * M}, {"写入素材库", 30 * S}},
            TaskOutcome::succeed({{"asset_ids", json::array({new_uuid()})}})),
       {}, {}},
      {50 * M, "generate", "选题「春节营销日历」",
       {{"topic", "春节营销日历"}, {"range", "腊月二十至正月十五"}},
       plan(10 * S, 10 * S, {{"整理节点", 2 * M}, {"生成选题方向", 3 * M}},
            TaskOutcome::wait_human("等待确认选题方向", 35)),
       {}, {}},
      {D, "skill_script", "技能「周报自动汇总」",
       {{"skill", "weekly_report"}, {"recipients", "运营组"}},
       plan(30 * S, 10 * S, {{"汇总本周数据", 3 * M}, {"生成周报", 2 * M}}, TaskOutcome::succeed()),
       3 * D, {}},
      {9 * H, "catch", "活码「门店福利群」扫码入群同步",
       {{"live_code", "门店福利群"}, {"channel", "wecom"}},
       plan(10 * S, 5 * S, {{"拉取入群记录", M}, {"写入线索池", M}},
            TaskOutcome::fail("企业微信接口返回 45009：调用频率超限", 30, "拉取入群记录")),
       {}, {}},
  };
}

}  // namespace

// Only users found by phone get tasks. If neither phone exists no task is inserted, though
// advance_tasks still runs at the end.
void seed_task_demo(Connection& conn, std::int64_t now_ms) {
  std::vector<std::string> users;
  for (const char* phone : {"13800000001", "13800000002"}) {
    auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
    if (st.step()) users.push_back(st.text(0));
  }
  // The stable sort keeps listing order among equal ages, such as the two entries aged 3 days.
  auto demos = demo_tasks(now_ms);
  // Oldest first, so the runner's clock only ever moves forward while seeding.
  std::stable_sort(demos.begin(), demos.end(), [](const DemoTask& a, const DemoTask& b) { return a.age > b.age; });
  for (const auto& demo : demos) {
    for (const auto& user_id : users) {
      // Both users' copies share the creation time, type, key, payload and plan.
      std::int64_t created = now_ms - demo.age;
      NewTask spec{user_id, demo.type, demo.business_key, demo.payload, demo.plan, std::nullopt};
      // scheduled_at counts from now_ms, not from creation, so the 6-day entry is scheduled six
      // days after the seed's now.
      if (demo.scheduled_in) spec.scheduled_at = now_ms + *demo.scheduled_in;
      std::string id = insert_task(conn, spec, created);
      if (demo.canceled_after) {
        // The runner is advanced to the cancel instant first, so the cancellation hits the state
        // the task had reached by then. With ages sorted, each cancel time here falls before the
        // next entry's creation, keeping the clock moving forward. For example, 4 days minus 8
        // minutes back still precedes 3 days back.
        advance_tasks(conn, created + *demo.canceled_after);
        cancel_task(conn, id, created + *demo.canceled_after);
      }
    }
  }
  // One final pass carries every task, including those created after the last cancellation, to its
  // state at now_ms.
  advance_tasks(conn, now_ms);
}

}  // namespace orvane
