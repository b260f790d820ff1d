/*
 * Appends demo versions of four stored prompts, built from each prompt's baseline text, once per
 * folder that has the demo accounts and no prompts_seeded marker. demo_versions reads the
 * baselines and returns the list oldest first. seed_prompts_demo appends each entry with its
 * author and a time counted back from now, all inside one transaction.
 */
#include "seed/prompts_demo.h"

#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "core/db.h"
#include "prompts/prompts.h"

namespace orvane {

namespace {

// One version to append: key names the prompt, and ago_ms is how far before now it is stamped.
struct DemoVersion {
  const char* key;
  std::string content;
  std::optional<std::string> by;  // nothing: imported before authors were recorded
  std::int64_t ago_ms;
};

std::string baseline_of(Connection& conn, const std::string& key) {
  auto source = find_prompt_source(conn, key);
  // A missing source or baseline yields an empty string, so the versions built on it are then just
  // the added text.
  return source && source->baseline ? *source->baseline : std::string();
}

std::vector<DemoVersion> demo_versions(Connection& conn) {
  const std::string redline = baseline_of(conn, "redline.main");
  const std::string soul = baseline_of(conn, "soul.main");
  const std::string copywriter = baseline_of(conn, "persona.copywriter");
  const std::string reviewer = baseline_of(conn, "persona.compliance_reviewer");
  const std::string admin = "演示管理员";
  const std::string operator_name = "运营小林";

  // Added rules go at the end of the numbered list, before the closing paragraph.
  const std::size_t list_end = redline.find("\n\n", redline.find("1. "));
  auto red_lines = [&](const std::string& added) {
    // For a baseline "intro\n\n1. a\n2. b\n\nend", the added rule lands after "2. b" and before
    // the blank line.
    return list_end == std::string::npos ? redline + added : redline.substr(0, list_end) + added + redline.substr(list_end);
  };
  const std::string medical = "\n6. 医疗、医美、保健品相关内容一律不做功效承诺，涉及前后对比图的一律驳回。";
  const std::string minors = "\n7. 不面向未成年人推送营销内容，教育类内容不得制造升学焦虑。";
  // The fourth red-line version drops minors again, and the fifth puts sources in its place as
  // rule 7.
  const std::string sources = "\n7. 引用第三方数据须注明来源与时间，无法核实的数据不得写入对外内容。";
  return {
      // Oldest first: they are appended in this order.
      {"redline.main", redline, std::nullopt, 41 * kDayMs},
      {"redline.main", red_lines(medical), admin, 33 * kDayMs + 2 * kHourMs},
      {"redline.main", red_lines(medical + minors), admin, 20 * kDayMs + 5 * kHourMs},
      {"redline.main", red_lines(medical), admin, 12 * kDayMs + 1 * kHourMs},
      {"redline.main", red_lines(medical + sources), admin, 3 * kDayMs + 4 * kHourMs},

      {"soul.main", soul + "\n\n称呼用户为「你」，不用「亲」「宝子」等过度亲昵的称呼。", admin,
       16 * kDayMs + 3 * kHourMs},
      {"soul.main",
       soul + "\n\n称呼用户为「你」，不用「亲」「宝子」等过度亲昵的称呼。\n每次回复结尾给出一个可以马上执行的下一步。",
       admin, 2 * kDayMs + 6 * kHourMs},

      {"persona.copywriter", copywriter + "\n- X 推文：英文为主，首句即钩子，不超过 2 个话题标签。", operator_name,
       9 * kDayMs},
      {"persona.copywriter",
       copywriter + "\n- X 推文：英文为主，首句即钩子，不超过 2 个话题标签。\n- 标题给出 3 个备选，标注各自的切入角度。",
       admin, 6 * kDayMs + 2 * kHourMs},
      {"persona.copywriter",
       copywriter +
           "\n- X 推文：英文为主，首句即钩子，不超过 2 个话题标签。\n- 标题给出 3 个备选，标注各自的切入角度。\n"
           "- 引用数据时写明出处，没有出处的数据改为定性描述。",
       admin, 1 * kDayMs + 5 * kHourMs},

      {"persona.compliance_reviewer", reviewer + "\n- 驳回时必须给出至少一条可直接替换的合规表述。", admin,
       4 * kDayMs + 7 * kHourMs},
  };
}

}  // namespace

void seed_prompts_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'prompts_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  for (const auto& v : demo_versions(*conn)) {
    // Appended in the order returned, each entry stamped now minus ago_ms.
    append_prompt_version(*conn, v.key, v.content, v.by, now - v.ago_ms);
  }
  conn->run("INSERT INTO service_meta(key, value) VALUES ('prompts_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
