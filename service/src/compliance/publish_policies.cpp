/*
 * Stores, checks and applies the publish policy matrix: ordered rows that each name a platform,
 * content form, channel and account risk (or "*"), plus a default policy. A save goes through
 * parse_publish_policies_save, which checks each row with parse_rule and refuses rows with
 * identical dimensions. It then goes to replace_publish_policies, which settles ids and versions
 * and rewrites the whole rule table in position order. decide_publication first requires enabled
 * compliance rules. Next, manual industries and content types force an approval. Otherwise the
 * most specific enabled matching row decides, and the default policy applies when no row matches.
 */
#include "compliance/publish_policies.h"

#include "compliance/compliance_rules.h"
#include "compliance/document_fields.h"
#include "core/crypto.h"
#include "core/http.h"
#include "core/time_util.h"
#include "core/validation.h"

namespace orvane {

namespace {

// The 500 here and the 64 below are also written into the refusal messages, so a change must be
// made in both places.
constexpr std::size_t kMaxRules = 500;
constexpr std::size_t kMaxChannelChars = 64;
constexpr std::size_t kMaxPlatformChars = 64;
constexpr const char* kAny = "*";

// The column order must match the indexes that rule_from_row reads.
constexpr const char* kRuleColumns = "id, platform_code, content_type, channel, account_risk, policy, enabled, version";

bool is_risk(const std::string& r) { return r == "low" || r == "medium" || r == "high"; }
bool is_policy(const std::string& p) { return p == "approval" || p == "auto"; }

// "*" and any unrecognised value both read as 不限.
std::string risk_label(const std::string& r) {
  if (r == "low") return "低";
  if (r == "medium") return "中";
  if (r == "high") return "高";
  return "不限";
}

// Names of the industry packs the demo content uses; other codes stand for themselves.
std::string industry_label(const std::string& code) {
  static const std::pair<const char*, const char*> names[] = {
      {"medical_beauty", "医美"}, {"skincare", "美妆护肤"},   {"saas", "企业软件"},
      {"education", "教育培训"},   {"food_beverage", "餐饮茶饮"}, {"local_retail", "本地零售"}};
  for (const auto& [c, n] : names) {
    if (code == c) return n;
  }
  return code;
}

// A code no longer present in platform_options is shown as the raw code.
std::string platform_label(Connection& conn, const std::string& code) {
  if (code == kAny) return "不限平台";
  auto st = conn.query("SELECT name FROM platform_options WHERE code = ?", code);
  return st.step() ? st.text(0) : code;
}

bool is_registered_content_platform(Connection& conn, const std::string& code) {
  return conn.scalar("SELECT COUNT(*) FROM platform_options WHERE code = ? AND category = 'content_platform'", code) >
         0;
}

// Lets a platform that was saved earlier and has since been unregistered survive a resave of the
// matrix.
bool stored_platform(const PublishPolicies& stored, const std::string& code) {
  for (const auto& r : stored.rules) {
    if (r.platform_code == code) return true;
  }
  return false;
}

// A missing or non-string field is refused, but an empty or all-blank string passes as "". The
// callers turn that into "*".
std::string text_of(const json& row, const char* field, const std::string& where, const std::string& label) {
  auto it = row.find(field);
  if (it == row.end() || !it->is_string()) throw ApiError(422, where + "缺少" + label);
  return trim(it->get<std::string>());
}

bool same_dimensions(const PublishPolicyRule& a, const PublishPolicyRule& b) {
  return a.platform_code == b.platform_code && a.content_type == b.content_type && a.channel == b.channel &&
         a.account_risk == b.account_risk;
}

// line is 1-based and is used only in messages. The checks run in field order, so the first bad
// field is the one reported. An id that is absent or not a string stays empty, and
// replace_publish_policies then treats the row as new.
PublishPolicyRule parse_rule(Connection& conn, const json& row, std::size_t line, const PublishPolicies& stored) {
  const std::string where = "第 " + std::to_string(line) + " 行";
  if (!row.is_object()) throw ApiError(422, where + "格式不正确");
  PublishPolicyRule r;
  if (auto it = row.find("id"); it != row.end() && it->is_string()) r.id = it->get<std::string>();

  r.platform_code = text_of(row, "platform_code", where, "平台");
  if (r.platform_code.empty()) r.platform_code = kAny;
  // is_plain_code is tested first, so a malformed code is refused without a database query. A
  // valid code must be a registered content platform or already appear in the stored rows.
  if (r.platform_code != kAny && !(is_plain_code(r.platform_code, kMaxPlatformChars) &&
                                   (is_registered_content_platform(conn, r.platform_code) ||
                                    stored_platform(stored, r.platform_code)))) {
    throw ApiError(422, where + "的平台「" + r.platform_code + "」不是已登记的内容平台");
  }

  r.content_type = text_of(row, "content_type", where, "内容形态");
  if (r.content_type.empty()) r.content_type = kAny;
  if (r.content_type != kAny && !is_content_type(r.content_type)) {
    throw ApiError(422, where + "含未知的内容形态「" + r.content_type + "」");
  }

  // An empty channel means any channel, as the page shows it.
  r.channel = text_of(row, "channel", where, "渠道");
  if (r.channel.empty()) r.channel = kAny;
  // Any channel text is accepted; only its length in code points is limited.
  if (code_points(r.channel) > kMaxChannelChars) throw ApiError(422, where + "的渠道不能超过 64 个字符");

  r.account_risk = text_of(row, "account_risk", where, "账号风险");
  if (r.account_risk.empty()) r.account_risk = kAny;
  if (r.account_risk != kAny && !is_risk(r.account_risk)) {
    throw ApiError(422, where + "含未知的账号风险「" + r.account_risk + "」");
  }

  r.policy = text_of(row, "policy", where, "策略");
  // Unlike the dimensions, an empty policy has no "*" fallback and is refused.
  if (!is_policy(r.policy)) throw ApiError(422, where + "含未知的发布策略「" + r.policy + "」");

  auto enabled = row.find("enabled");
  // Only a JSON boolean is accepted; 1 or "true" is refused.
  if (enabled == row.end() || !enabled->is_boolean()) throw ApiError(422, where + "的启用状态须为 true 或 false");
  r.enabled = enabled->get<bool>();
  return r;
}

PublishPolicyRule rule_from_row(const Statement& st) {
  PublishPolicyRule r;
  r.id = st.text(0);
  r.platform_code = st.text(1);
  r.content_type = st.text(2);
  r.channel = st.text(3);
  r.account_risk = st.text(4);
  r.policy = st.text(5);
  r.enabled = st.int64(6) != 0;
  r.version = st.int64(7);
  return r;
}

// Positions count from 0 in vector order. load_publish_policies reads the rows back ORDER BY
// position, so the administrator's order survives, and deciding_rule depends on that order to
// break ties.
void insert_rules(Connection& conn, const std::vector<PublishPolicyRule>& rules) {
  int position = 0;
  for (const auto& r : rules) {
    conn.run("INSERT INTO publish_policy_rules(id, position, platform_code, content_type, channel, account_risk, "
             "policy, enabled, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             r.id, position++, r.platform_code, r.content_type, r.channel, r.account_risk, r.policy, r.enabled,
             r.version);
  }
}

bool dimension_matches(const std::string& rule_value, const std::string& fact) {
  return rule_value == kAny || rule_value == fact;
}

// Counts the non-"*" dimensions, from 0 to 4. For example, a platform set and the rest "*" gives
// 1.
int specificity(const PublishPolicyRule& r) {
  return (r.platform_code != kAny) + (r.content_type != kAny) + (r.channel != kAny) + (r.account_risk != kAny);
}

}  // namespace

// The document is the single row with id 1. Without it the result is nothing, and
// decide_publication then requires approval for everything.
std::optional<PublishPolicies> load_publish_policies(Connection& conn) {
  auto doc = conn.query("SELECT version, default_policy, updated_at, updated_by FROM publish_policy_document WHERE id = 1");
  if (!doc.step()) return std::nullopt;
  PublishPolicies p;
  p.version = doc.int64(0);
  p.default_policy = doc.text(1);
  p.updated_at = doc.opt_int64(2);
  p.updated_by = doc.opt_text(3);
  auto st = conn.query(std::string("SELECT ") + kRuleColumns + " FROM publish_policy_rules ORDER BY position");
  while (st.step()) p.rules.push_back(rule_from_row(st));
  return p;
}

json publish_policies_json(const PublishPolicies& doc) {
  json rules = json::array();
  for (const auto& r : doc.rules) {
    rules.push_back({{"id", r.id},
                     {"platform_code", r.platform_code},
                     {"content_type", r.content_type},
                     {"channel", r.channel},
                     {"account_risk", r.account_risk},
                     {"policy", r.policy},
                     {"enabled", r.enabled},
                     {"version", r.version}});
  }
  return json{{"version", doc.version},
              {"default_policy", doc.default_policy},
              {"rules", std::move(rules)},
              {"updated_at", doc.updated_at ? json(iso_utc(*doc.updated_at)) : json(nullptr)},
              {"updated_by", doc.updated_by ? json(*doc.updated_by) : json(nullptr)}};
}

// Both the size and the type are refused before any row is parsed. An absent or null
// default_policy keeps the stored one.
PublishPolicies parse_publish_policies_save(Connection& conn, const json& body, const PublishPolicies& stored) {
  auto rules = body.find("rules");
  if (rules == body.end() || !rules->is_array()) throw ApiError(422, "场景矩阵须为列表");
  if (rules->size() > kMaxRules) throw ApiError(422, "场景矩阵不能超过 500 行");
  // Starting from a copy carries over the stored version and update fields;
  // replace_publish_policies sets them anew.
  PublishPolicies next = stored;
  if (auto d = body.find("default_policy"); d != body.end() && !d->is_null()) {
    if (!d->is_string() || !is_policy(d->get<std::string>())) throw ApiError(422, "默认策略只能是审批或一次确认后直发");
    next.default_policy = d->get<std::string>();
  }
  next.rules.clear();
  // Each row is compared with the rows already accepted, after the "" to "*" normalisation, so an
  // empty channel and "*" collide. For example, if row 3 repeats row 1, the message names rows 1
  // and 3.
  for (std::size_t i = 0; i < rules->size(); ++i) {
    PublishPolicyRule r = parse_rule(conn, (*rules)[i], i + 1, stored);
    for (std::size_t j = 0; j < next.rules.size(); ++j) {
      if (same_dimensions(next.rules[j], r)) {
        throw ApiError(422, "第 " + std::to_string(j + 1) + " 行与第 " + std::to_string(i + 1) +
                                " 行维度完全相同：请先合并或删除");
      }
    }
    next.rules.push_back(std::move(r));
  }
  return next;
}

PublishPolicies replace_publish_policies(Connection& conn, const PublishPolicies& stored, const PublishPolicies& next,
                                         const std::string& actor, std::int64_t now_ms) {
  // The document version goes up by one on every save, even when nothing changed.
  PublishPolicies saved = next;
  saved.version = stored.version + 1;
  saved.updated_at = now_ms;
  saved.updated_by = actor;
  std::vector<std::string> used_ids;
  for (auto& r : saved.rules) {
    const PublishPolicyRule* before = nullptr;
    for (const auto& s : stored.rules) {
      if (!r.id.empty() && s.id == r.id) before = &s;
    }
    // An id names one row only: a copy of a row sent twice becomes a new row.
    if (before && contains(used_ids, before->id)) before = nullptr;
    if (!before) {
      // An id the client sent that matches no stored row is replaced as well.
      r.id = "pp_" + new_id();
      r.version = 1;
    } else {
      // For example, a stored row at version 3 whose policy flips from auto to approval becomes
      // version 4; an identical row stays at 3.
      bool changed = !same_dimensions(*before, r) || before->policy != r.policy || before->enabled != r.enabled;
      r.version = before->version + (changed ? 1 : 0);
    }
    used_ids.push_back(r.id);
  }
  // The whole table is rewritten, so positions run from 0 to n-1 in the saved order.
  conn.run("DELETE FROM publish_policy_rules");
  insert_rules(conn, saved.rules);
  conn.run("UPDATE publish_policy_document SET version = ?, default_policy = ?, updated_at = ?, updated_by = ? "
           "WHERE id = 1",
           saved.version, saved.default_policy, now_ms, actor);
  return saved;
}

void insert_initial_publish_policies(Connection& conn, const PublishPolicies& doc) {
  // Rules are inserted only when the document row was newly created. When it already exists, the
  // zero count returns early and the stored rules are left untouched.
  if (conn.run("INSERT OR IGNORE INTO publish_policy_document(id, version, default_policy, updated_at, updated_by) "
               "VALUES (1, ?, ?, ?, ?)",
               doc.version, doc.default_policy, doc.updated_at, doc.updated_by) == 0) {
    return;
  }
  insert_rules(conn, doc.rules);
}

// The comparison is strict, so the earlier row wins a tie. For example, with rows [*,*,*,high →
// approval] then [A,*,*,* → auto] and a publication to A with high risk, both rows score 1 and
// approval wins.
std::optional<PublishPolicyRule> deciding_rule(const std::vector<PublishPolicyRule>& rules,
                                               const PublicationFacts& facts) {
  std::optional<PublishPolicyRule> best;
  for (const auto& r : rules) {
    if (!r.enabled) continue;
    if (!dimension_matches(r.platform_code, facts.platform_code) ||
        !dimension_matches(r.content_type, facts.content_type) || !dimension_matches(r.channel, facts.channel) ||
        !dimension_matches(r.account_risk, facts.account_risk)) {
      continue;
    }
    if (!best || specificity(r) > specificity(*best)) best = r;
  }
  return best;
}

std::string account_risk_of_health(const std::string& health) {
  if (health == "healthy") return "low";
  if (health == "error") return "high";
  // A warning, or an account nobody has checked yet.
  return "medium";
}

void require_compliance_enabled(Connection& conn) {
  auto rules = load_compliance_rules(conn);
  if (!rules) throw ApiError(409, "合规规则尚未初始化，内容发布一律拒绝；请联系管理员完成初始化");
  if (!rules->enabled) throw ApiError(409, "合规规则当前为停用状态，内容发布已被拒绝；请联系管理员启用后再发布");
}

PublishDecision decide_publication(Connection& conn, const PublicationFacts& facts) {
  // require_compliance_enabled has already refused when the rules are absent, so the second load
  // is dereferenced without a test.
  require_compliance_enabled(conn);
  auto rules = load_compliance_rules(conn);

  // The industry is checked before the content form, so when both apply the reason names the
  // industry.
  if (facts.industry_pack_code && contains(rules->manual_industries, *facts.industry_pack_code)) {
    return {true, industry_label(*facts.industry_pack_code) + "行业内容须经合规审批后才能发布到平台"};
  }
  if (contains(rules->manual_content_types, facts.content_type)) {
    return {true, content_type_label(facts.content_type) + "类内容须经合规审批后才能发布到平台"};
  }
  auto policies = load_publish_policies(conn);
  // Without a policy document every publication takes the strictest path.
  if (!policies) return {true, "发布策略不可用，发布按最严口径须经审批"};
  // The default policy is used only when no enabled row matches. The reason written for an
  // approval spells out every "*" as 不限.
  if (auto rule = deciding_rule(policies->rules, facts)) {
    // Any non-approval policy, that is "auto", publishes directly with no reason.
    if (rule->policy != "approval") return {false, ""};
    return {true, "发布策略要求该场景（" + platform_label(conn, rule->platform_code) + " · " +
                      (rule->content_type == kAny ? "不限形态" : content_type_label(rule->content_type)) + " · " +
                      (rule->channel == kAny ? "不限渠道" : rule->channel) + " · 账号风险" +
                      risk_label(rule->account_risk) + "）经审批后发布"};
  }
  if (policies->default_policy == "approval") return {true, "发布策略默认须经审批后发布"};
  return {false, ""};
}

}  // namespace orvane
