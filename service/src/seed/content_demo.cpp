/*
 * Seeds each demo content user's topics, content items, version snapshots and tracking codes from
 * the fixed kTopics and kItems tables. for_each_demo_content_user finds the demo users by phone
 * and hands each a salt of 1 or 2, which seed_content_demo folds into every id and timestamp so
 * both users get the same items without clashing. Items take covers from the user's library images
 * newest first, reference the newest library video, get a quality-gate report from gate_report,
 * and, when AI-written, get one snapshot per version through seed_versions. Items with a code
 * status also get a content_codes row. Everything is written through the caller's connection, so
 * the caller owns the transaction.
 */
#include "seed/content_demo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/content_versions.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

using json = nlohmann::json;

// Builds ids such as ct_demo_1_03 for salt 1, item 3. seed_versions reads the item number back
// from the last two characters, so this format and that parsing must change together.
std::string demo_content_id(int salt, int n) {
  char id[32];
  std::snprintf(id, sizeof id, "ct_demo_%d_%02d", salt, n);
  return id;
}

// Short codes look random to readers but are fixed per demo item and user.
std::string demo_code(int salt, int n) {
  // Picks a stem by item number, wrapping every 14, then appends the salt digit and a letter
  // derived from the item number. For example, salt 1, item 3 gives the third stem followed by '1'
  // and 'd'. Items 1 to 14 map to the letters b to o, so every user and item pair gets its own
  // code.
  static const char* kStems[] = {"Lm7q", "Zh3t", "Xw9k", "Pr4d", "Gz6m", "Xa2c", "Vd8s",
                                 "Kc5n", "Dt1r", "Xb7e", "Zy3g", "Gf8h", "Mb2j", "Zk6p"};
  return std::string(kStems[(n - 1) % 14]) + static_cast<char>('0' + salt) + static_cast<char>('a' + n);
}

namespace {

// One topic row. age_ms is how long before now the topic was created; status and priority are
// stored as given.
struct TopicDef {
  const char* title;
  const char* source;  // "competitor_watch" is one the page does not know
  const char* reason;  // nullptr: none given
  // Stored through a CAST to REAL. The topic without a reason has a score of 0.
  double score;
  const char* status;
  int priority;
  std::int64_t age_ms;
};

// Topics are numbered from 1 in table order, which ItemDef::topic refers to. Reordering this table
// changes which topic each item points at.
const TopicDef kTopics[] = {
    {"冬季热饮上新：热柠檬茶的三种喝法", "decision", "近 7 天「热饮」相关搜索上涨 64%，门店热柠檬茶复购率居新品第一", 92.5,
     "published", 5, 9 * kDayMs},
    {"双12 复盘：私域转化率提升的 5 个动作", "discovery", "会话里发现的高互动话题：双12 后「复盘」类内容收藏率高", 88.0,
     "generated", 4, 7 * kDayMs},
    {"水光针术后护理科普：7 天内该做什么", "external", "合作机构提供的术后护理手册，可改写为科普", 81.5, "generated",
     3, 6 * kDayMs},
    {"SaaS 客户成功团队如何用内容降低流失", "manual", "销售团队反馈客户常问续费前的使用指导", 76.0, "generated", 3,
     5 * kDayMs},
    {"成分党爱看的护肤科普：烟酰胺与维 C", "external", "小红书同类笔记平均收藏 2.3 千，知乎问答缺少系统回答", 73.5,
     "selected", 2, 4 * kDayMs},
    {"门店开业首周的内容排期模板", "manual", nullptr, 0, "idea", 1, 3 * kDayMs},
    {"知乎长文获客实测：一篇回答带来多少线索", "discovery", "知乎渠道线索成本比上月低 18%，值得复盘成方法论", 69.0,
     "idea", 2, 2 * kDayMs},
    {"出海品牌 X 账号冷启动 30 天", "decision", "X 账号粉丝增速放缓，建议补充冷启动经验帖", 64.5, "idea", 1,
     30 * kHourMs},
    {"竞品春季新品预热节奏拆解", "competitor_watch", "竞品监测：两家头部茶饮已开始春季新品预热", 58.0, "idea", 0,
     6 * kHourMs},
};

// One quality-gate finding, which gate_report turns into a JSON object with check, severity and
// message keys.
struct Issue {
  const char* check;
  const char* severity;
  const char* message;
};

// How the quality gate left an item.
enum class Gate { NotRun, Passed, PassedWithWarning, NeedsHuman, Failed };

// One content item. The field order must match the positional brace initialisers in kItems.
struct ItemDef {
  const char* platform;
  const char* type;
  const char* status;
  int topic;  // 1-based index into kTopics, 0: none
  const char* industry_pack;
  const char* language;
  const char* title;
  const char* brief;
  const char* body;
  Gate gate;
  bool factual_review;
  bool ai_generated;
  bool wants_cover;
  const char* code_status;  // nullptr: no code yet
  // Read only when code_status is set, and every item with a code status here has a URL.
  const char* target_url;
  // For AI-written items, the number of stored snapshots, one per version counting up from 1.
  int version;
  std::int64_t age_ms;
};

// Fourteen items, numbered from 1 as in the comments. The number drives the ids, codes, gate notes
// and the two special items below.
const ItemDef kItems[] = {
    // 1
    {"gzh", "image_text", "published", 1, "food_beverage", "zh-CN", "冬日限定｜一杯热柠檬茶的三种打开方式",
     "门店热柠檬茶上新推文：三种喝法 + 到店福利",
     "天气一冷，门店里点热柠檬茶的人明显多了起来。这个冬天，我们把这杯熟悉的饮品做了三种新喝法。\n\n"
     "第一种是经典港式：现切香水柠檬配锡兰红茶，入口先酸后回甘，适合下午三点的提神时刻。"
     "第二种加入了老姜和红糖，热度更足，下班路上捧一杯，手心都是暖的。"
     "第三种是低糖版本，用罗汉果代替蔗糖，控糖的朋友也能放心点。\n\n"
     "即日起到店出示本文，热柠檬茶第二杯半价。文末扫码领取门店电子券，周末也能用。",
     Gate::Passed, false, true, true, "active", "https://www.orvane.cn/store/lemon-tea", 3, 8 * kDayMs},
    // 2
    {"zhihu", "copy", "published", 1, "food_beverage", "zh-CN", "热柠檬茶真的能暖身吗？从配方到饮用温度的实测",
     "知乎问答改写：用门店实测数据回答「热柠檬茶是否暖身」",
     "先说结论：热柠檬茶带来的「暖」主要来自温度本身和姜、红茶等配料，而不是柠檬。\n\n"
     "我们在门店做了一个小实验：同样 65℃ 出杯的热柠檬茶、热水和姜茶，请 20 位同事在室外喝完后记录体感。"
     "姜茶组的暖身感持续最久，热柠檬茶居中，热水最短。柠檬提供的是风味和一点维生素 C，别把它当成「驱寒神器」。\n\n"
     "如果想喝得更舒服，建议出杯后等两三分钟，入口温度在 55℃ 左右最合适；胃不好的朋友选少酸版本。",
     Gate::Passed, false, true, false, "active", "https://www.orvane.cn/zhihu/lemon-tea", 2, 7 * kDayMs},
    // 3
    {"x_twitter", "copy", "published", 0, "food_beverage", "en-US", "Why our hot lemon tea sold out in 48 hours",
     "Hand-written launch thread for X, English audience",
     "Our winter hot lemon tea sold out in 48 hours across 12 stores. Here is what we learned.\n\n"
     "1/ We tested three recipes with regulars before launch and kept the one they reordered, not the one they "
     "praised.\n\n"
     "2/ Every cup carried a short link to a recipe card. 31% of the clicks came back as store visits within a "
     "week.\n\n"
     "3/ Next up: a low-sugar version sweetened with monk fruit. Tell us what you want to try.",
     Gate::PassedWithWarning, false, false, false, "active", "https://global.orvane.cn/lemon-tea", 1, 6 * kDayMs},
    // 4
    {"zhihu", "image_text", "approved", 2, "local_retail", "zh-CN", "双12 之后，私域复购靠什么？我们复盘了 3 家门店",
     "知乎图文：三家门店的私域复购数据与做法",
     "双12 的流量来得快、去得也快。真正决定下个月营业额的，是活动后两周的私域复购。\n\n"
     "我们对比了三家门店：A 店在活动后第 3 天就推送了「会员专属回购券」，两周复购率 21%；"
     "B 店只在群里发了活动回顾，复购率 9%；C 店做了一对一的试饮回访，复购率 18%，但人力成本最高。\n\n"
     "结论是：回购券要早发、要有期限，回访适合高客单价顾客。文末附上我们的私域复购 SOP 表格。",
     Gate::Passed, false, true, true, "pending", "https://www.orvane.cn/sop/private-traffic", 2, 5 * kDayMs},
    // 5
    {"gzh", "image_text", "approved", 2, "local_retail", "zh-CN", "双12 复盘｜把私域转化率提升 27% 的 5 个动作",
     "公众号长图文：五个可复制的私域动作，配门店实拍",
     "这次双12，我们的私域转化率比去年同期提升了 27%。复盘下来，真正起作用的是下面五个动作。\n\n"
     "一、活动前 7 天预热，只发一次，不刷屏；二、社群里用接龙收集意向，比直接发券转化高；"
     "三、核销后 24 小时内发送感谢卡；四、把咨询最多的三个问题做成置顶回复；五、活动结束当晚复盘，第二天调整话术。\n\n"
     "每个动作我们都整理了模板，关注公众号回复「复盘」即可领取。",
     Gate::Passed, false, true, true, "pending", "https://www.orvane.cn/review/1212", 1, 4 * kDayMs},
    // 6
    {"x_twitter", "copy", "approved", 8, "saas", "en-US", "5 lessons from our first 30 days on X",
     "English thread: cold-start lessons for a brand account",
     "We started our brand account on X 30 days ago with zero followers. Five lessons so far:\n\n"
     "1/ Reply before you post. Our first 200 followers came from helpful replies, not from our own tweets.\n"
     "2/ Threads beat single posts for anything with numbers.\n"
     "3/ Post at the same two times every day so people know when to look.\n"
     "4/ Show the product being used, not the product alone.\n"
     "5/ Pin one tweet that explains who we are in one line.",
     Gate::Passed, false, true, false, nullptr, nullptr, 1, 3 * kDayMs},
    // 7
    {"gzh", "video", "pending_review", 3, "medical_beauty", "zh-CN", "水光针术后 7 天护理，一条视频讲清楚",
     "60 秒科普短视频脚本：术后 7 天每日护理要点",
     "【开场】做完水光针，最关键的是接下来的 7 天。\n\n"
     "【第 1-3 天】保持针孔干燥清洁，使用医用敷料，不化妆、不泡温泉。临床数据显示，规范护理可让红肿消退时间缩短一半。\n\n"
     "【第 4-7 天】加强保湿与防晒，避免果酸、A 醇等刺激成分。如出现持续红肿或硬结，请及时联系就诊机构。\n\n"
     "【结尾】护理方案因人而异，具体请遵医嘱。",
     Gate::NeedsHuman, false, true, false, nullptr, nullptr, 1, 50 * kHourMs},
    // 8
    {"zhihu", "copy", "pending_review", 4, "saas", "zh-CN", "SaaS 续费率背后：客户成功团队的内容打法",
     "知乎回答：客户成功团队如何用内容降低流失",
     "很多 SaaS 公司把续费压力全压在客户成功经理身上，其实内容能分担一大半。\n\n"
     "我们的做法是按客户生命周期准备三类内容：上线第一周的「快速上手」短视频，第一个月的「最佳实践」案例，"
     "以及续费前两个月的「价值回顾」报告。每一类都对应一个明确的动作，比如预约培训或导出年度数据。\n\n"
     "这套内容上线半年后，主动联系客户成功的工单少了三成，经理们终于有时间做深度回访了。",
     Gate::Passed, false, true, false, "expired", "https://saas.orvane.cn/customer-success", 3, 40 * kHourMs},
    // 9
    {"gzh", "copy", "pending_review", 0, "food_beverage", "zh-CN", "一文看懂：2026 年茶饮门店的五个数据变化",
     "行业数据解读，引用第三方报告，需人工核对数据出处",
     "2026 年，现制茶饮门店总数突破 50 万家，但单店日均杯量同比下降了 12%。\n\n"
     "另一组数据更值得关注：热饮在冬季销量中的占比从 2024 年的 18% 上升到 31%，下午茶时段的订单占比首次超过午餐时段。\n\n"
     "这意味着，门店的竞争正从「开得多」转向「开得准」。下一篇我们会拆解热饮菜单的定价逻辑。",
     Gate::NotRun, true, true, false, "pending", "https://www.orvane.cn/report/2026-tea", 1, 30 * kHourMs},
    // 10
    {"x_twitter", "image_text", "rejected", 0, "food_beverage", "zh-CN", "全网第一的热柠檬茶，每天一杯告别感冒",
     "面向海外华人的 X 图文帖（门禁未通过，已驳回）",
     "海外也能喝到正宗港式热柠檬茶了！我们的热柠檬茶是全网第一，每天一杯，整个冬天都不感冒。\n\n"
     "现在下单立减 5 美元，转发本帖再送柠檬片一罐。",
     Gate::Failed, false, true, false, "archived", "https://global.orvane.cn/lemon-tea-cn", 3, 26 * kHourMs},
    // 11
    {"zhihu", "copy", "draft", 5, "skincare", "zh-CN", "成分党必看：烟酰胺和维 C 到底能不能一起用？",
     "",
     "这是一个在护肤圈流传很久的问题。早年的说法是两者同用会生成烟酸，导致泛红。\n\n"
     "但这个反应需要高温和长时间条件，日常护肤几乎不会发生。真正需要注意的是：高浓度维 C 偏酸，"
     "敏感肌叠加使用可能刺激，建议早 C 晚 A 之外，把烟酰胺放在晚间。\n\n"
     "（草稿：还需补充两篇文献出处）",
     Gate::NotRun, false, true, false, nullptr, nullptr, 1, 20 * kHourMs},
    // 12
    {"gzh", "image_text", "approved", 0, "food_beverage", "zh-CN", "年终大促｜热柠檬茶礼盒全网最低价，仅此三天",
     "年终礼盒促销推文（含价格承诺）",
     "年终大促来了！热柠檬茶礼盒（12 杯装）原价 168 元，现在只要 99 元，全网最低价，仅此三天。\n\n"
     "礼盒内含港式、姜味、低糖三种口味各 4 杯，附赠定制保温杯一个，送客户、送家人都合适。\n\n"
     "点击阅读原文即可下单，全国包邮，12 月 20 日前下单保证年前送达。",
     Gate::Passed, false, true, true, "pending", "https://shop.orvane.cn/gift-box", 3, 16 * kHourMs},
    // 13
    {"gzh", "image_text", "approved", 3, "medical_beauty", "zh-CN", "冬季换季敏感肌，医美修护项目怎么选",
     "医美机构合作推文：修护类项目科普与预约入口",
     "换季时皮肤泛红、干痒，是屏障受损的信号。医美修护类项目能帮上忙，但要选对。\n\n"
     "常见的修护项目包括低能量光疗、医用级补水导入和胶原蛋白修护。它们的共同点是强度低、恢复期短，"
     "适合屏障受损期；而激光类、刷酸类项目建议等皮肤稳定后再做。\n\n"
     "合作机构本月提供免费皮肤检测，预约后由执业医师一对一评估，是否需要项目以面诊结论为准。",
     Gate::Passed, false, true, true, "pending", "https://clinic.orvane.cn/booking", 2, 10 * kHourMs},
    // 14
    {"zhihu", "copy", "published", 7, "local_retail", "zh-CN", "门店开业首周，我们在知乎做对了哪三件事",
     "知乎经验帖：新店开业首周的内容获客复盘",
     "新店开业第一周，我们没有投一分钱广告，靠知乎带来了 86 条到店咨询。回头看，做对了三件事。\n\n"
     "第一，回答本地问题而不是发广告：「附近有什么适合办公的安静茶饮店」这种问题，认真回答就有人来。"
     "第二，每条回答都带上门店短链，方便统计是哪条内容带来的客人。第三，开业第三天就把顾客的真实评价整理成追问回答。\n\n"
     "下一家店开业，我们会把这套做法整理成模板。",
     Gate::Passed, false, true, false, "active", "https://www.orvane.cn/store/opening", 2, 9 * kHourMs},
};

// Returns null for NotRun, which seed_content_demo stores as a NULL gate_report. Every other value
// becomes a passed and manual_required pair plus an issue list. Only the Failed report depends on
// n: item 10, the one failing item, has an even n and so gets an info tone note.
json gate_report(Gate gate, int n) {
  auto issues = [](std::initializer_list<Issue> list) {
    json out = json::array();
    for (const auto& i : list) out.push_back({{"check", i.check}, {"severity", i.severity}, {"message", i.message}});
    return out;
  };
  switch (gate) {
    case Gate::NotRun:
      return nullptr;
    case Gate::Passed:
      return {{"passed", true}, {"manual_required", false}, {"issues", json::array()}};
    case Gate::PassedWithWarning:
      return {{"passed", true},
              {"manual_required", false},
              {"issues", issues({{"claims", "warning", "“sold out in 48 hours” 需有门店销售记录支撑"}})}};
    case Gate::NeedsHuman:
      return {{"passed", false},
              {"manual_required", true},
              {"issues", issues({{"factual_claims", "warning", "「红肿消退时间缩短一半」引用了临床数据，未注明出处"},
                                 {"medical_advice", "warning", "涉及术后护理建议，需确认已注明「遵医嘱」"}})}};
    case Gate::Failed:
      return {{"passed", false},
              {"manual_required", false},
              {"issues", issues({{"ad_law", "blocking", "含绝对化用语「全网第一」，违反《广告法》第九条"},
                                 {"medical_claims", "blocking", "普通食品宣称「告别感冒」等疾病预防功效"},
                                 {"tone", n % 2 ? "notice" : "info", "促销语气偏强，建议弱化「立减」字样"}})}};
  }
  // Reached only if gate holds a value outside the enum.
  return nullptr;
}

// The user's library images, newest first: the demo covers come from them.
std::vector<std::string> library_images(Connection& conn, const std::string& user_id) {
  // Ties in created_at are broken by id, so cover assignment comes out the same on every run.
  std::vector<std::string> out;
  auto st = conn.query(
      "SELECT id FROM media_assets WHERE user_id = ? AND kind = 'image' AND in_library = 1 "
      "ORDER BY created_at DESC, id",
      user_id);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::optional<std::string> first_video(Connection& conn, const std::string& user_id) {
  // Returns the newest library video; only the first row is read.
  auto st = conn.query(
      "SELECT id FROM media_assets WHERE user_id = ? AND kind = 'video' AND in_library = 1 ORDER BY created_at DESC",
      user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Item 10 carries two pictures. Item 12 shows both ways a stored snapshot goes bad: its
// v2 was altered after it was written, and its stored v1 was cleared away while the
// reference stayed. It is an item that no demo flow publishes, so it stays editable.
constexpr int kTwoImageItem = 10;
constexpr int kDamagedSnapshotsItem = 12;

// An earlier version of the item, worded visibly differently from the current one.
std::pair<std::string, std::string> earlier_wording(int n, const ItemDef& d, int version) {
  // Version 1 keeps only the first paragraph, marked as a first draft. Other earlier versions
  // prefix the full body with their draft number. Item 10 gets a different first-draft title
  // altogether.
  std::string body = d.body;
  // When the body has no blank line, find returns npos and substr takes the whole body.
  std::string first_paragraph = body.substr(0, body.find("\n\n"));
  if (version == 1) {
    std::string title = n == kTwoImageItem ? "热柠檬茶冬季上新（初稿）" : std::string(d.title) + "（初稿）";
    return {title, "初稿：" + first_paragraph + "\n\n（待补充：卖点、福利与行动号召）"};
  }
  return {std::string(d.title) + "（第 " + std::to_string(version) + " 稿）",
          "第 " + std::to_string(version) + " 稿：" + body};
}

// One stored snapshot per version of an AI-written item, newest first in its refs.
void seed_versions(Connection& conn, const std::string& user_id, const std::string& id, const ItemDef& d, json refs,
                   std::int64_t created) {
  // Recovers the item number from the id's two-digit suffix; for example, ct_demo_2_12 gives 12.
  const int n = std::stoi(id.substr(id.size() - 2));
  json snapshots = json::array();
  // Walks from the current version down, so the refs list the newest snapshot first. Snapshot v is
  // timed v times 20 minutes after creation, so version 3 lands one hour after creation.
  for (int v = d.version; v >= 1; --v) {
    // Every version starts from the current title and body with the item's media refs; only the
    // older versions are then reworded.
    VersionContent c{d.title, d.body, d.platform, d.type, "content_writer", "deepseek-v3", refs};
    if (v < d.version) std::tie(c.title, c.body) = earlier_wording(n, d, v);
    json ref = store_snapshot(conn, user_id, id, v, c, created + v * 20 * kMinuteMs);
    const std::string artifact = ref["artifact_id"];
    snapshots.push_back(std::move(ref));
    // Only item 12 is damaged after storing. Version 2's stored object is rewritten at the draft
    // marker that earlier_wording puts in its body. Version 1's stored row is deleted, while its
    // reference stays in the list.
    if (n != kDamagedSnapshotsItem) continue;
    if (v == 2) {
      conn.run("UPDATE content_snapshots SET object = replace(object, '稿：', '稿（已改动）：') WHERE artifact_id = ?",
               artifact);
    } else if (v == 1) {
      conn.run("DELETE FROM content_snapshots WHERE artifact_id = ?", artifact);
    }
  }
  // The media refs follow the snapshot refs, and the combined list replaces the media_refs written
  // at insert time.
  for (const auto& r : refs) snapshots.push_back(r);
  conn.run("UPDATE content_items SET media_refs = ? WHERE id = ?", snapshots.dump(), id);
}

}  // namespace

void for_each_demo_content_user(Connection& conn,
                                const std::function<void(const std::string& user_id, int salt)>& seed) {
  // The salt follows position in this list, not which users exist: the second phone always gets
  // salt 2, even if the first user is missing. Missing users are simply skipped.
  static const char* const kDemoPhones[] = {"13800000001", "13800000002"};
  int salt = 0;
  for (const char* phone : kDemoPhones) {
    ++salt;
    auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
    if (st.step()) seed(st.text(0), salt);
  }
}

void seed_content_demo(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  std::vector<std::string> topic_ids;
  int t = 0;
  for (const auto& d : kTopics) {
    ++t;
    char id[32];
    // Topic ids repeat per salt; for example, tp_demo_2_05 is the second user's fifth topic.
    std::snprintf(id, sizeof id, "tp_demo_%d_%02d", salt, t);
    topic_ids.emplace_back(id);
    // The score goes in as text and is cast to REAL in SQL; std::to_string(92.5) gives 92.500000.
    // A null reason is stored as NULL. Creation is shifted back by salt minutes, so the second
    // user's rows are a minute older than the first user's.
    conn.run(
        "INSERT INTO content_topics(id, user_id, title, source, reason, score, status, priority, created_at) "
        "VALUES (?, ?, ?, ?, ?, CAST(? AS REAL), ?, ?, ?)",
        std::string(id), user_id, std::string(d.title), std::string(d.source),
        d.reason ? std::optional<std::string>(d.reason) : std::nullopt, std::string(std::to_string(d.score)),
        std::string(d.status), d.priority, now - d.age_ms - salt * kMinuteMs);
  }

  std::vector<std::string> images = library_images(conn, user_id);
  std::optional<std::string> video = first_video(conn, user_id);
  // A shared cursor into images: each item that wants a cover takes the next newest image, so
  // items 1, 4, 5, 12 and 13 get the five newest. Once the images run out, later items get no
  // cover and no image ref.
  std::size_t next_image = 0;
  int n = 0;
  for (const auto& d : kItems) {
    ++n;
    const std::string id = demo_content_id(salt, n);
    const std::int64_t created = now - d.age_ms - salt * kMinuteMs;
    const std::string status = d.status;
    std::optional<std::string> cover;
    json refs = json::array();
    if (d.wants_cover && next_image < images.size()) {
      cover = images[next_image++];
      refs.push_back({{"type", "image"}, {"source", "library"}, {"asset_id", *cover}});
    }
    // Item 7 is the only video item. It references the newest library video when there is one.
    if (std::string(d.type) == "video" && video) {
      refs.push_back({{"type", "video"}, {"source", "generated"}, {"prompt", "术后护理科普口播，竖屏，柔和光线"},
                      {"asset_id", *video}});
    }
    if (n == kTwoImageItem && !images.empty()) {
      // One picture from the library and one only known by where it came from. The
      // oldest library image, so the covers of the other items stay as they were.
      refs.push_back({{"type", "image"}, {"source", "generated"}, {"prompt", "港式热柠檬茶产品图，冬日暖色调，木质桌面"},
                      {"asset_id", images.back()}});
      refs.push_back({{"type", "image"}, {"source", "external"}});
    }
    // Approved and published items get approved_at two hours after creation, and updated_at moves
    // to the same time. Other items keep approved_at NULL, with updated_at one hour after
    // creation.
    const bool was_approved = status == "approved" || status == "published";
    json gate = gate_report(d.gate, n);
    conn.run(
        "INSERT INTO content_items(id, user_id, topic_id, title, body, brief, platform_code, content_type, "
        "industry_pack_code, target_language, version, status, gate_report, cover, factual_review_enabled, "
        "ai_generated, media_refs, created_at, approved_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, user_id, d.topic ? std::optional<std::string>(topic_ids[d.topic - 1]) : std::nullopt,
        std::string(d.title), std::string(d.body), std::string(d.brief), std::string(d.platform),
        std::string(d.type), d.industry_pack ? std::optional<std::string>(d.industry_pack) : std::nullopt,
        std::string(d.language), d.version, status,
        gate.is_null() ? std::nullopt : std::optional<std::string>(gate.dump()), cover, d.factual_review,
        d.ai_generated, refs.dump(), created,
        was_approved ? std::optional<std::int64_t>(created + 2 * kHourMs) : std::nullopt,
        created + (was_approved ? 2 * kHourMs : kHourMs));
    // Item 3 is the only hand-written item, so it gets no snapshots and keeps its insert-time
    // media_refs.
    if (d.ai_generated) seed_versions(conn, user_id, id, d, refs, created);
    if (d.code_status) {
      // utm_content repeats the short code. Items 1 to 3 share the winter_lemon_tea campaign,
      // while later items use demo_2026q4.
      const std::string code = demo_code(salt, n);
      json utm{{"utm_source", d.platform},
               {"utm_medium", "content"},
               {"utm_campaign", n <= 3 ? "winter_lemon_tea" : "demo_2026q4"},
               {"utm_content", code}};
      // Codes share the item's creation time, are updated an hour later, and are tied to the item
      // by content_id.
      conn.run(
          "INSERT INTO content_codes(content_id, user_id, code, status, target_url, utm_params, created_at, "
          "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          id, user_id, code, std::string(d.code_status), std::string(d.target_url), utm.dump(), created,
          created + kHourMs);
    }
  }
}

}  // namespace orvane
