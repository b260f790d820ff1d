/*
 * Handles capture assets such as landing pages and QR codes: checking their JSON config by type,
 * loading them from capture_assets, rendering public landing pages as self-contained HTML, drawing
 * QR codes as SVG with libqrencode, and choosing where a scan is sent. Config is checked strictly
 * when saved (validate_asset_config) but read leniently when used (asset_of_row,
 * read_landing_config), so a stored value that no longer passes still renders with defaults. A/B
 * variants are assigned from a hash of the phone number, so a visitor keeps the same variant. Scan
 * routing pairs the config's target list with the per-target counts kept in target_used.
 */
#include "leads/capture.h"

#include <qrencode.h>

#include <memory>

#include "core/crypto.h"
#include "core/db.h"
#include "core/html.h"
#include "core/http.h"
#include "core/validation.h"

namespace orvane {

namespace {

constexpr std::size_t kMaxVariantNameChars = 30;
constexpr std::size_t kMaxTargets = 10;

// Inlined into every page by page_shell, so a page needs no second request for its style.
const char* kPageStyle =
    "body{margin:0;font-family:system-ui,'Noto Sans CJK SC',sans-serif;background:#f5f5f7;color:#1d1d1f}"
    "main{max-width:480px;margin:40px auto;padding:24px;background:#fff;border-radius:12px;"
    "box-shadow:0 1px 4px rgba(0,0,0,.08);overflow-wrap:anywhere}"
    "h1{font-size:22px;margin:0 0 8px}p{line-height:1.6}label{display:block;margin:12px 0 4px;font-size:14px}"
    "input,textarea{width:100%;box-sizing:border-box;padding:8px;border:1px solid #ccc;border-radius:6px;font:inherit}"
    "button{margin-top:16px;padding:10px 16px;border:0;border-radius:6px;background:#6d28d9;color:#fff;font:inherit}"
    "button.secondary{background:#ede9fe;color:#4c1d95;margin-left:8px}"
    ".notice{padding:8px 12px;border-radius:6px;background:#ecfdf5}.error{background:#fef2f2;color:#991b1b}"
    ".preview{padding:8px 12px;background:#fef3c7;border-radius:6px;margin-bottom:12px}";

// Only the title is escaped here. The body goes in as given, so each caller escapes its own
// content.
std::string page_shell(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
         html_escape(title) + "</title><style>" + kPageStyle + "</style></head><body><main>" + body +
         "</main></body></html>";
}

// An empty or unrecognised key, including simple_form, falls through to the generic intro.
const char* intro_of(const std::string& template_key) {
  if (template_key == "consultation") return "留下联系方式，顾问会在一个工作日内与你联系。";
  if (template_key == "download") return "填写信息后即可获取完整资料。";
  if (template_key == "event_signup") return "报名成功后我们会发送活动提醒。";
  return "留下联系方式，我们会尽快与你联系。";
}

// Linear search. nullptr means the key is not in the catalog, which in_catalog and
// render_landing_page both rely on.
const char* label_of(const std::vector<CatalogEntry>& catalog, const std::string& key) {
  for (const auto& e : catalog) {
    if (key == e.key) return e.label;
  }
  return nullptr;
}

bool in_catalog(const std::vector<CatalogEntry>& catalog, const std::string& key) {
  return label_of(catalog, key) != nullptr;
}

// An empty config passes. nlohmann objects keep keys sorted by default, so with several unknown
// keys the message names the alphabetically first one.
void check_keys(const json& config, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : config.items()) {
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) throw ApiError(400, "未知的配置项：" + key);
  }
}

void check_string_array(const json& v, const char* key) {
  if (!v.is_array()) throw ApiError(400, std::string("配置项 ") + key + " 须为文本数组");
  for (const auto& x : v) {
    if (!x.is_string()) throw ApiError(400, std::string("配置项 ") + key + " 须为文本数组");
  }
}

// Every key is optional and checked only when present. Weights need not add up to 100, because
// pick_variant splits by proportion: weights 1 and 3 give a 25/75 split. An integer-valued float
// such as 50.0 fails is_number_integer.
void validate_landing(const json& config) {
  check_keys(config, {"template", "fields", "sms_required", "variants", "content_id", "channel", "tags"});
  if (auto it = config.find("template"); it != config.end()) {
    if (!it->is_string()) throw ApiError(400, "配置项 template 须为模板键");
    if (!in_catalog(landing_templates(), it->get<std::string>())) {
      throw ApiError(400, "未知的模板：" + it->get<std::string>());
    }
  }
  if (auto it = config.find("fields"); it != config.end()) {
    check_string_array(*it, "fields");
    for (const auto& f : *it) {
      if (!in_catalog(landing_fields(), f.get<std::string>())) throw ApiError(400, "未知的表单字段：" + f.get<std::string>());
    }
  }
  if (auto it = config.find("sms_required"); it != config.end() && !it->is_boolean()) {
    throw ApiError(400, "配置项 sms_required 须为 true 或 false");
  }
  if (auto it = config.find("variants"); it != config.end()) {
    if (!it->is_array() || it->empty() || it->size() > 2) throw ApiError(400, "配置项 variants 须为一到两个版本");
    std::string seen;
    for (const auto& v : *it) {
      if (!v.is_object()) throw ApiError(400, "配置项 variants 的每一项须为对象");
      check_keys(v, {"key", "name", "weight"});
      auto key = v.find("key");
      if (key == v.end() || !key->is_string() || (*key != "a" && *key != "b")) {
        throw ApiError(400, "版本键只能是 a 或 b");
      }
      // `seen` gathers the one-letter keys checked so far, so finding the current key in it means
      // a repeat.
      if (seen.find(key->get<std::string>()) != std::string::npos) throw ApiError(400, "版本键不能重复");
      seen += key->get<std::string>();
      auto name = v.find("name");
      if (name == v.end() || !name->is_string() || trim(name->get<std::string>()).empty() ||
          code_points(name->get<std::string>()) > kMaxVariantNameChars) {
        throw ApiError(400, "版本名称须为 1–30 个字符");
      }
      auto weight = v.find("weight");
      if (weight == v.end() || !weight->is_number_integer() || weight->get<std::int64_t>() < 1 ||
          weight->get<std::int64_t>() > 100) {
        throw ApiError(400, "A/B 权重必须是 1–100 的整数");
      }
    }
  }
  // Only the type is checked, so an empty string passes here, and read_landing_config then treats
  // it as absent.
  for (const char* key : {"content_id", "channel"}) {
    if (auto it = config.find(key); it != config.end() && !it->is_string()) {
      throw ApiError(400, std::string("配置项 ") + key + " 须为文本");
    }
  }
  if (auto it = config.find("tags"); it != config.end()) check_string_array(*it, "tags");
}

// code and at least one target are required, with at most 10 targets. A limit of 0 is allowed here
// and means no cap in next_scan_target.
void validate_qr(const json& config) {
  check_keys(config, {"code", "targets", "fallback_url", "channel"});
  auto code = config.find("code");
  if (code == config.end() || !code->is_string() || trim(code->get<std::string>()).empty()) {
    throw ApiError(400, "请填写归因短码（扫码才可归因到内容）");
  }
  auto targets = config.find("targets");
  if (targets == config.end() || !targets->is_array() || targets->empty()) {
    throw ApiError(400, "请填写至少一个目标链接");
  }
  if (targets->size() > kMaxTargets) throw ApiError(400, "目标链接最多 10 个");
  for (const auto& t : *targets) {
    if (!t.is_object()) throw ApiError(400, "目标链接须为 {url, limit}");
    check_keys(t, {"url", "limit"});
    auto url = t.find("url");
    if (url == t.end() || !url->is_string() || !is_web_address(url->get<std::string>())) {
      throw ApiError(400, "目标链接只能是 http:// 或 https:// 地址");
    }
    auto limit = t.find("limit");
    if (limit != t.end() && (!limit->is_number_integer() || limit->get<std::int64_t>() < 0)) {
      throw ApiError(400, "次数上限须为不小于 0 的整数");
    }
  }
  if (auto it = config.find("fallback_url"); it != config.end()) {
    if (!it->is_string() || !is_web_address(it->get<std::string>())) {
      throw ApiError(400, "兜底链接只能是 http:// 或 https:// 地址");
    }
  }
  if (auto it = config.find("channel"); it != config.end() && !it->is_string()) {
    throw ApiError(400, "配置项 channel 须为文本");
  }
}

std::vector<std::string> strings_of(const json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& x : v) {
    if (x.is_string()) out.push_back(x.get<std::string>());
  }
  return out;
}

// Columns are read by position and must follow kAssetColumns. A config that is not an object
// becomes an empty object. A non-integer entry in target_used becomes 0 rather than being dropped,
// so each count stays at the index of its target.
Asset asset_of_row(Statement& st) {
  Asset a;
  a.id = st.text(0);
  a.user_id = st.text(1);
  a.name = st.text(2);
  a.type = st.text(3);
  a.slug = st.opt_text(4);
  a.status = st.text(5);
  a.config = json::parse(st.text(6), nullptr, false);
  if (!a.config.is_object()) a.config = json::object();
  a.page_hash = st.opt_text(7);
  json used = json::parse(st.text(8), nullptr, false);
  if (used.is_array()) {
    for (const auto& u : used) a.target_used.push_back(u.is_number_integer() ? u.get<std::int64_t>() : 0);
  }
  return a;
}

constexpr const char* kAssetColumns = "id, user_id, name, type, slug, status, config, page_hash, target_used";

}  // namespace

// Function-local statics are built once and returned by reference, so callers can keep the
// pointers held in entries.
const std::vector<CatalogEntry>& landing_templates() {
  static const std::vector<CatalogEntry> t = {
      {"simple_form", "简洁表单"},
      {"consultation", "预约咨询"},
      {"download", "资料下载"},
      {"event_signup", "活动报名"},
  };
  return t;
}

// "phone" is not in this catalog. render_landing_page always adds the phone input itself, and
// skips phone in the field list.
const std::vector<CatalogEntry>& landing_fields() {
  static const std::vector<CatalogEntry> f = {
      {"name", "姓名"},     {"company", "公司"}, {"job_title", "职位"}, {"email", "邮箱"},
      {"city", "所在城市"}, {"wechat", "微信号"}, {"need", "需求描述"},
  };
  return f;
}

json landing_catalog_json() {
  json templates = json::array();
  for (const auto& t : landing_templates()) templates.push_back({{"key", t.key}, {"label", t.label}});
  json fields = json::array();
  for (const auto& f : landing_fields()) fields.push_back({{"key", f.key}, {"label", f.label}});
  return json{{"templates", templates}, {"fields", fields}};
}

bool is_asset_type(const std::string& type) {
  return type == "wecom" || type == "landing_page" || type == "mini_program" || type == "phone" || type == "qr_code";
}

bool is_asset_status(const std::string& status) {
  return status == "active" || status == "draft" || status == "paused";
}

// Trims, then lowercases ASCII letters only. Any other byte, non-ASCII included, fails the check.
// The length is 2 to 64 bytes and the first character cannot be a hyphen, though a trailing one is
// allowed. "  My-Page " gives "my-page".
std::string normalise_slug(const std::string& text) {
  std::string s = trim(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  bool ok = s.size() >= 2 && s.size() <= 64 && s[0] != '-';
  for (char c : s) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (!ok) throw ApiError(400, "公开路径只能用 2–64 位小写字母、数字或连字符");
  return s;
}

bool is_web_address(const std::string& url) {
  auto starts = [&](const char* p) { return url.rfind(p, 0) == 0 && url.size() > std::string(p).size(); };
  if (!(starts("http://") || starts("https://"))) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters in a Location header
  }
  return true;
}

// Types other than landing_page and qr_code only need an object. Their keys are not checked.
void validate_asset_config(const std::string& type, const json& config) {
  if (!config.is_object()) throw ApiError(400, "配置须为对象");
  if (type == "landing_page") validate_landing(config);
  if (type == "qr_code") validate_qr(config);
}

std::optional<Asset> asset_by_id(Connection& conn, const std::string& id) {
  auto st = conn.query("SELECT " + std::string(kAssetColumns) + " FROM capture_assets WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return asset_of_row(st);
}

std::optional<Asset> asset_by_slug(Connection& conn, const std::string& slug) {
  auto st = conn.query("SELECT " + std::string(kAssetColumns) + " FROM capture_assets WHERE slug = ?", slug);
  if (!st.step()) return std::nullopt;
  return asset_of_row(st);
}

// Leaves out user_id and target_used.
json asset_json(const Asset& a) {
  return json{{"id", a.id},
              {"name", a.name},
              {"type", a.type},
              {"slug", a.slug ? json(*a.slug) : json(nullptr)},
              {"status", a.status},
              {"config", a.config},
              {"page_hash", a.page_hash ? json(*a.page_hash) : json(nullptr)}};
}

// Invalid parts are skipped, never rejected. A variant missing a key, name or positive integer
// weight is dropped, and the upper weight limit is not applied here. If no variant survives, a
// single variant "a" with weight 100 is used.
LandingConfig read_landing_config(const json& config) {
  LandingConfig c;
  if (auto it = config.find("template"); it != config.end() && it->is_string()) c.template_key = *it;
  if (auto it = config.find("fields"); it != config.end()) c.fields = strings_of(*it);
  if (auto it = config.find("sms_required"); it != config.end() && it->is_boolean()) c.sms_required = *it;
  if (auto it = config.find("variants"); it != config.end() && it->is_array()) {
    for (const auto& v : *it) {
      if (!v.is_object()) continue;
      auto key = v.find("key");
      auto name = v.find("name");
      auto weight = v.find("weight");
      if (key == v.end() || !key->is_string() || name == v.end() || !name->is_string() || weight == v.end() ||
          !weight->is_number_integer() || weight->get<std::int64_t>() < 1) {
        continue;
      }
      c.variants.push_back({key->get<std::string>(), name->get<std::string>(), weight->get<std::int64_t>()});
    }
  }
  if (c.variants.empty()) c.variants.push_back({"a", "A 版", 100});
  if (auto it = config.find("content_id"); it != config.end() && it->is_string() && !it->get<std::string>().empty()) {
    c.content_id = it->get<std::string>();
  }
  if (auto it = config.find("channel"); it != config.end() && it->is_string() && !it->get<std::string>().empty()) {
    c.channel = it->get<std::string>();
  }
  if (auto it = config.find("tags"); it != config.end()) c.tags = strings_of(*it);
  return c;
}

// The point on [0, total) comes from the phone hash, and the walk over running sums finds its
// variant. Example: a has weight 30 and b has weight 70, so total is 100. Point 0–29 gives a, and
// 30–99 gives b. The same phone gets the same variant as long as the weights and their order stay
// the same. An empty list or a non-positive total gives "a".
std::string pick_variant(const std::vector<LandingConfig::Variant>& variants, const std::string& phone) {
  std::int64_t total = 0;
  for (const auto& v : variants) total += v.weight;
  if (variants.empty() || total <= 0) return "a";
  // The first 8 hex digits of the phone's hash: uniform, and the same on every run.
  const std::int64_t point = static_cast<std::int64_t>(std::stoull(sha256_hex(phone).substr(0, 8), nullptr, 16) %
                                                       static_cast<std::uint64_t>(total));
  std::int64_t acc = 0;
  for (const auto& v : variants) {
    acc += v.weight;
    if (point < acc) return v.key;
  }
  return variants.back().key;
}

// Reads the config leniently, so a stored config that fails validation still renders. Field keys
// missing from the catalog are skipped. The phone input is filled from state.phone so the number
// survives a failed submission. state.notice shows above the form, marked as an error when
// notice_is_error is set.
std::string render_landing_page(const Asset& a, const std::string& action_base, bool preview, const FormState& state) {
  const LandingConfig c = read_landing_config(a.config);
  std::string body;
  if (preview) body += "<p class=\"preview\">预览：此页面仅供查看，提交不会生效。</p>";
  body += "<h1>" + html_escape(a.name) + "</h1><p>" + html_escape(intro_of(c.template_key)) + "</p>";
  if (!state.notice.empty()) {
    body += std::string("<p class=\"notice") + (state.notice_is_error ? " error" : "") + "\" role=\"status\">" +
            html_escape(state.notice) + "</p>";
  }
  // Escaped once, then reused for the form action and for the SMS button's formaction.
  const std::string action = preview ? "" : html_escape(action_base);
  body += preview ? "<form>" : "<form method=\"post\" action=\"" + action + "\">";
  for (const auto& key : c.fields) {
    const char* label = label_of(landing_fields(), key);
    if (!label || key == "phone") continue;
    const std::string k = html_escape(key);
    if (key == "need") {
      body += "<label for=\"f-" + k + "\">" + html_escape(label) + "</label><textarea id=\"f-" + k + "\" name=\"" + k +
              "\" rows=\"3\" maxlength=\"500\"></textarea>";
    } else {
      body += "<label for=\"f-" + k + "\">" + html_escape(label) + "</label><input id=\"f-" + k + "\" name=\"" + k +
              "\" maxlength=\"100\">";
    }
  }
  body += "<label for=\"f-phone\">手机号</label><input id=\"f-phone\" name=\"phone\" inputmode=\"numeric\" "
          "maxlength=\"11\" required value=\"" +
          html_escape(state.phone) + "\">";
  if (c.sms_required) {
    body += "<label for=\"f-sms\">短信验证码</label><input id=\"f-sms\" name=\"sms_code\" inputmode=\"numeric\" "
            "maxlength=\"6\">";
    if (!preview) {
      // Posts the same form to action_base + "/sms-code". formnovalidate skips the browser's
      // checks, the required phone field included, so the code request can be sent before the form
      // is complete.
      body += "<button type=\"submit\" class=\"secondary\" formaction=\"" + action + "/sms-code\" formnovalidate>获取验证码</button>";
    }
  }
  // A preview shows the form as strangers see it but cannot send it.
  body += preview ? "<div><button type=\"button\" disabled>提交</button></div></form>"
                  : "<div><button type=\"submit\">提交</button></div></form>";
  return page_shell(a.name, body);
}

std::string render_message_page(const std::string& heading, const std::string& text) {
  return page_shell(heading, "<h1>" + html_escape(heading) + "</h1><p>" + html_escape(text) + "</p>");
}

// Encodes the text in 8-bit mode, with version 0 so the library picks the smallest symbol, at
// error-correction level M. The unique_ptr frees the QRcode on every path, the throw included. The
// viewBox is measured in modules with a 4-module quiet zone on each side, so the SVG scales to any
// size.
std::string qr_svg(const std::string& text) {
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                  QRcode_free);
  if (!code) throw std::runtime_error("QR encoding failed");
  const int w = code->width;
  const int quiet = 4;
  const int size = w + 2 * quiet;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(size) + " " +
                    std::to_string(size) + "\" shape-rendering=\"crispEdges\"><rect width=\"" + std::to_string(size) +
                    "\" height=\"" + std::to_string(size) + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // One horizontal run of dark modules per path segment keeps the picture small.
  for (int y = 0; y < w; ++y) {
    int x = 0;
    while (x < w) {
      // Bit 0 of each libqrencode data byte marks a dark module, and the other bits are ignored.
      if (!(code->data[y * w + x] & 1)) {
        ++x;
        continue;
      }
      int run = x;
      while (run < w && (code->data[y * w + run] & 1)) ++run;
      // Example: dark modules x=3..5 on row 0 give run-x=3 and, shifted by the quiet zone, "M7
      // 4h3v1h-3z".
      svg += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h" + std::to_string(run - x) +
             "v1h-" + std::to_string(run - x) + "z";
      x = run;
    }
  }
  svg += "\"/></svg>";
  return svg;
}

// Returns the first target in config order that has a valid URL and is under its limit. An absent,
// non-integer or non-positive limit means no cap. Skipped entries still take an index, so index i
// matches slot i of target_used, and a missing slot counts as 0. Example: limits [5, 0] with used
// [5] gives index 1. When every target is used up, fallback_url is returned with no index, and
// nullopt if that is missing too.
std::optional<ScanTarget> next_scan_target(const json& config, const std::vector<std::int64_t>& used) {
  auto targets = config.find("targets");
  if (targets != config.end() && targets->is_array()) {
    for (std::size_t i = 0; i < targets->size(); ++i) {
      const json& t = (*targets)[i];
      if (!t.is_object() || !t.contains("url") || !t["url"].is_string()) continue;
      const std::string url = t["url"];
      if (!is_web_address(url)) continue;
      const std::int64_t limit = t.contains("limit") && t["limit"].is_number_integer() ? t["limit"].get<std::int64_t>() : 0;
      const std::int64_t count = i < used.size() ? used[i] : 0;
      if (limit <= 0 || count < limit) return ScanTarget{url, i};
    }
  }
  auto fallback = config.find("fallback_url");
  if (fallback != config.end() && fallback->is_string() && is_web_address(*fallback)) {
    return ScanTarget{fallback->get<std::string>(), std::nullopt};
  }
  return std::nullopt;
}

}  // namespace orvane
