/*
 * Validates and stores the single compliance rule row, id 1, whose six lists are kept as JSON
 * text. parse_compliance_save overlays the posted lists on the stored rules and rejects the save
 * with a 422 ApiError on the first violated limit. replace_compliance_rules then writes the result
 * with the version bumped and the enabled flag carried over. load_compliance_rules reads the row
 * back, and insert_initial_compliance_rules seeds it only when it is absent.
 */
#include "compliance/compliance_rules.h"

#include <cctype>
#include <regex>

#include "compliance/document_fields.h"
#include "core/http.h"
#include "core/time_util.h"
#include "core/validation.h"

namespace orvane {

namespace {

// The error texts below spell these limits out as numbers, so changing a limit means changing its
// message too.
constexpr std::size_t kMaxPatterns = 200;
constexpr std::size_t kMaxPatternChars = 200;
constexpr std::size_t kMaxSources = 32;
constexpr std::size_t kMaxCodeChars = 64;
constexpr std::size_t kMaxTerms = 50;
constexpr std::size_t kMaxTermChars = 100;
constexpr std::size_t kMaxIndustries = 64;
// The regex engine unrolls counted repetitions while compiling, so nested counts
// multiply: their product is held small enough that a save cannot exhaust memory.
constexpr long kMaxRepetitionProduct = 10000;
// A single count above 100 is rejected on its own, whatever the product.
constexpr long kMaxRepetitionBound = 100;

// Column order here fixes the indices read in load_compliance_rules.
constexpr const char* kColumns =
    "version, enabled, updated_at, updated_by, ad_law_patterns, allowed_media_sources, ai_label_required_types, "
    "ai_label_terms, manual_content_types, manual_industries";

// The product of the counted repetitions' bounds; -1 when one bound is too large.
long repetition_product(const std::string& pattern) {
  long product = 1;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Skips the escaped character, so "\{3}" is not counted as a repetition.
    if (pattern[i] == '\\') {
      ++i;
      continue;
    }
    if (pattern[i] != '{') continue;
    long largest = 0;
    long current = 0;
    std::size_t j = i + 1;
    bool digits = false;
    for (; j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == ','); ++j) {
      // For "{2,5}" the largest bound is 5; a comma restarts the number being read.
      if (pattern[j] == ',') {
        current = 0;
        continue;
      }
      digits = true;
      current = current * 10 + (pattern[j] - '0');
      if (current > kMaxRepetitionBound) return -1;
      largest = std::max(largest, current);
    }
    // Braces without digits or without a closing '}' are treated as literal text and add nothing.
    if (!digits || j >= pattern.size() || pattern[j] != '}') continue;
    // Every counted repetition multiplies in, whether nested or consecutive. A zero count still
    // counts as 1, so "(a{10}){20}" gives 200.
    product *= std::max(largest, 1L);
    if (product > kMaxRepetitionProduct) return -1;
    // Resumes after the closing brace.
    i = j;
  }
  return product;
}

void check_pattern(const std::string& pattern, std::size_t line) {
  const std::string where = "第 " + std::to_string(line) + " 条正则「" + pattern + "」";
  // Length is measured in code points, so Chinese text counts one per character.
  if (code_points(pattern) > kMaxPatternChars) throw ApiError(422, where + "超过 200 个字符");
  // The cheap repetition check runs before the regex is compiled, so an oversized count never
  // reaches the compiler.
  if (repetition_product(pattern) < 0) throw ApiError(422, where + "的计数重复过大，请改用更短的写法");
  try {
    std::regex compiled(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    throw ApiError(422, where + "不是合法的正则表达式");
  }
}

void check_content_types(const std::vector<std::string>& types, const std::vector<std::string>& stored,
                         const std::string& label) {
  for (const auto& t : types) {
    // A code that is already stored passes even when it is no longer a known content type, so an
    // existing list can be saved again unchanged.
    if (!is_content_type(t) && !contains(stored, t)) throw ApiError(422, label + "含未知的内容形态「" + t + "」");
  }
}

void check_codes(const std::vector<std::string>& codes, std::size_t max_count, const std::string& label) {
  // The count is checked before the individual codes.
  if (codes.size() > max_count) throw ApiError(422, label + "不能超过 " + std::to_string(max_count) + " 项");
  for (const auto& c : codes) {
    if (!is_plain_code(c, kMaxCodeChars)) {
      throw ApiError(422, label + "「" + c + "」不能含空白字符且不超过 64 个字符");
    }
  }
}

}  // namespace

const std::vector<std::string>& content_type_codes() {
  static const std::vector<std::string> codes = {"copy", "image_text", "video"};
  return codes;
}

bool is_content_type(const std::string& code) { return contains(content_type_codes(), code); }

std::string content_type_label(const std::string& code) {
  if (code == "copy") return "文案";
  if (code == "image_text") return "图文";
  if (code == "video") return "视频";
  // Unknown codes are labelled with the code itself.
  return code;
}

std::optional<ComplianceRules> load_compliance_rules(Connection& conn) {
  auto st = conn.query(std::string("SELECT ") + kColumns + " FROM compliance_rules WHERE id = 1");
  // A missing row yields nothing rather than defaults.
  if (!st.step()) return std::nullopt;
  ComplianceRules r;
  r.version = st.int64(0);
  r.enabled = st.int64(1) != 0;
  r.updated_at = st.opt_int64(2);
  r.updated_by = st.opt_text(3);
  r.ad_law_patterns = list_of_json_text(st.text(4));
  r.allowed_media_sources = list_of_json_text(st.text(5));
  r.ai_label_required_types = list_of_json_text(st.text(6));
  r.ai_label_terms = list_of_json_text(st.text(7));
  r.manual_content_types = list_of_json_text(st.text(8));
  r.manual_industries = list_of_json_text(st.text(9));
  return r;
}

json compliance_rules_json(const ComplianceRules& r) {
  return json{{"version", r.version},
              {"enabled", r.enabled},
              {"updated_at", r.updated_at ? json(iso_utc(*r.updated_at)) : json(nullptr)},
              {"updated_by", r.updated_by ? json(*r.updated_by) : json(nullptr)},
              {"ad_law_patterns", json_list(r.ad_law_patterns)},
              {"allowed_media_sources", json_list(r.allowed_media_sources)},
              {"ai_label_required_types", json_list(r.ai_label_required_types)},
              {"ai_label_terms", json_list(r.ai_label_terms)},
              {"manual_content_types", json_list(r.manual_content_types)},
              {"manual_industries", json_list(r.manual_industries)}};
}

ComplianceRules parse_compliance_save(const json& body, const ComplianceRules& stored) {
  // Starting from the stored rules carries version, enabled and the update fields over; only the
  // six lists come from the body.
  ComplianceRules next = stored;
  next.ad_law_patterns = text_list_field(body, "ad_law_patterns", "广告法绝对化用语");
  next.allowed_media_sources = text_list_field(body, "allowed_media_sources", "素材来源白名单");
  next.ai_label_required_types = text_list_field(body, "ai_label_required_types", "必须标注的内容形态");
  next.ai_label_terms = text_list_field(body, "ai_label_terms", "标注文案");
  next.manual_content_types = text_list_field(body, "manual_content_types", "转人工的内容形态");
  next.manual_industries = text_list_field(body, "manual_industries", "转人工的行业包");

  if (next.ad_law_patterns.empty()) throw ApiError(422, "请至少保留一条广告法绝对化用语规则");
  if (next.ad_law_patterns.size() > kMaxPatterns) throw ApiError(422, "广告法绝对化用语不能超过 200 条");
  // Pattern numbers in error messages are 1-based, matching the list the user sees.
  for (std::size_t i = 0; i < next.ad_law_patterns.size(); ++i) check_pattern(next.ad_law_patterns[i], i + 1);

  if (next.allowed_media_sources.empty()) throw ApiError(422, "素材来源白名单至少保留一项");
  check_codes(next.allowed_media_sources, kMaxSources, "素材来源码");

  // Each content-type list is checked against its own stored list, not the other's.
  check_content_types(next.ai_label_required_types, stored.ai_label_required_types, "必须标注的内容形态");
  check_content_types(next.manual_content_types, stored.manual_content_types, "转人工的内容形态");

  if (next.ai_label_terms.size() > kMaxTerms) throw ApiError(422, "标注文案不能超过 50 条");
  for (const auto& t : next.ai_label_terms) {
    if (code_points(t) > kMaxTermChars) throw ApiError(422, "标注文案「" + t + "」超过 100 个字符");
  }
  check_codes(next.manual_industries, kMaxIndustries, "行业包代码");
  return next;
}

ComplianceRules replace_compliance_rules(Connection& conn, const ComplianceRules& stored, const ComplianceRules& next,
                                         const std::string& actor, std::int64_t now_ms) {
  ComplianceRules saved = next;
  // The version is derived from the stored row, and enabled is kept from it, so a save never
  // toggles the switch.
  saved.version = stored.version + 1;
  saved.enabled = stored.enabled;
  saved.updated_at = now_ms;
  saved.updated_by = actor;
  conn.run("UPDATE compliance_rules SET version = ?, updated_at = ?, updated_by = ?, ad_law_patterns = ?, "
           "allowed_media_sources = ?, ai_label_required_types = ?, ai_label_terms = ?, manual_content_types = ?, "
           "manual_industries = ? WHERE id = 1",
           saved.version, now_ms, actor, json_list(saved.ad_law_patterns).dump(),
           json_list(saved.allowed_media_sources).dump(), json_list(saved.ai_label_required_types).dump(),
           json_list(saved.ai_label_terms).dump(), json_list(saved.manual_content_types).dump(),
           json_list(saved.manual_industries).dump());
  return saved;
}

void insert_initial_compliance_rules(Connection& conn, const ComplianceRules& r) {
  // INSERT OR IGNORE leaves an existing row 1 untouched, so seeding again keeps saved rules.
  conn.run("INSERT OR IGNORE INTO compliance_rules(id, version, enabled, updated_at, updated_by, ad_law_patterns, "
           "allowed_media_sources, ai_label_required_types, ai_label_terms, manual_content_types, manual_industries) "
           "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           r.version, r.enabled, r.updated_at, r.updated_by, json_list(r.ad_law_patterns).dump(),
           json_list(r.allowed_media_sources).dump(), json_list(r.ai_label_required_types).dump(),
           json_list(r.ai_label_terms).dump(), json_list(r.manual_content_types).dump(),
           json_list(r.manual_industries).dump());
}

}  // namespace orvane
