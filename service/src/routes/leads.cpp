// /leads and /catch: the lead pool, its summary and the capture assets that fill it,
// plus the public landing pages and scan addresses strangers reach without a token.
#include <map>
#include <string>
#include <variant>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/sms.h"
#include "core/validation.h"
#include "leads/capture.h"
#include "leads/leads.h"
#include "routes/families.h"
#include "seed/leads_demo.h"

namespace orvane {

namespace {

const char* kRead = "catch:read";
// Asset names are measured in code points by `code_points`, so 60 Chinese characters fit just as
// 60 ASCII letters do.
constexpr std::size_t kMaxAssetNameChars = 60;
// Cap applied to the visitor's typed name on a landing page; longer names are cut by
// `first_code_points` rather than refused.
constexpr std::size_t kMaxFormValueChars = 500;

// Missing and blank-after-trim query values both read as absent, so `?status=` or `?keyword=%20`
// does not filter anything.
std::optional<std::string> non_empty_query(const RequestContext& ctx, const std::string& name) {
  auto v = ctx.query_value(name);
  if (!v) return std::nullopt;
  std::string t = trim(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

// Only a present status is checked against the allowed set; keyword and channel pass through
// unchecked, and every lookup is scoped to the signed-in user's pool.
Reply list(RequestContext& ctx) {
  Paging paging = parse_paging(ctx);
  LeadFilter filter;
  filter.status = non_empty_query(ctx, "status");
  if (filter.status && !is_lead_status(*filter.status)) throw ApiError(400, "线索状态只能是新线索、跟进中、已转化或已流失");
  filter.keyword = non_empty_query(ctx, "keyword");
  filter.channel = non_empty_query(ctx, "channel");
  auto conn = ctx.app.db().acquire();
  return list_leads(*conn, ctx.user().user_id, filter, paging);
}

// `lead_detail` is asked with the caller's user id, so a lead of another user answers 404 exactly
// like a missing one.
Reply detail(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto lead = lead_detail(*conn, ctx.user().user_id, ctx.param("id"));
  if (!lead) throw ApiError(404, "线索不存在");
  return *lead;
}

// Partial update: only keys present in the body are set on the `LeadChange`. A JSON null
// `assigned_to` becomes the empty string, which the change passes on as clearing the assignee. A
// wrong type for any key is a 400 before the database is touched.
Reply change(RequestContext& ctx) {
  json body = json_body(ctx);
  LeadChange c;
  if (auto it = body.find("status"); it != body.end()) {
    if (!it->is_string()) throw ApiError(400, "线索状态只能是新线索、跟进中、已转化或已流失");
    c.status = it->get<std::string>();
  }
  if (auto it = body.find("assigned_to"); it != body.end()) {
    if (it->is_null()) {
      c.assigned_to = "";
    } else if (it->is_string()) {
      c.assigned_to = it->get<std::string>();
    } else {
      throw ApiError(400, "负责人须为文本");
    }
  }
  if (auto it = body.find("unsubscribed"); it != body.end()) {
    if (!it->is_boolean()) throw ApiError(400, "退订标记须为 true 或 false");
    c.unsubscribed = it->get<bool>();
  }
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  // The update runs in its own transaction and the reply re-reads the lead after the commit, so
  // the answer shows the stored state.
  Transaction tx(*conn);
  update_lead(*conn, me, ctx.param("id"), c, ctx.app.now_ms());
  tx.commit();
  return *lead_detail(*conn, me, ctx.param("id"));
}

// Summary numbers for the signed-in user's pool only.
Reply summary(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return catch_summary(*conn, ctx.user().user_id);
}


// --- Capture assets ---

std::string public_base(const RequestContext& ctx) {
  // Absolute prefix built from the configured host and the listening port, used for the published
  // page address, the form action and the QR scan address.
  return "http://" + ctx.app.config().host + ":" + std::to_string(ctx.app.port()) + kApiPrefix;
}

// Loads an asset by the `id` path parameter and hides anything owned by another user behind the
// same 404 as a missing asset.
Asset own_asset(Connection& conn, const RequestContext& ctx) {
  auto a = asset_by_id(conn, ctx.param("id"));
  if (!a || a->user_id != ctx.user().user_id) throw ApiError(404, "承接资产不存在");
  return *a;
}

// Name rule: a string that is non-empty after trimming, stored trimmed, at most 60 code points.
std::string asset_name_of(const json& body) {
  auto it = body.find("name");
  if (it == body.end() || !it->is_string() || trim(it->get<std::string>()).empty()) {
    throw ApiError(400, "请填写资产名称");
  }
  std::string name = trim(it->get<std::string>());
  if (code_points(name) > kMaxAssetNameChars) throw ApiError(400, "资产名称不能超过 60 个字符");
  return name;
}

// The slug of a request body: absent or null or empty keeps none; otherwise the rule.
std::optional<std::string> slug_of(const json& body) {
  auto it = body.find("slug");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, "公开路径只能用 2–64 位小写字母、数字或连字符");
  if (trim(it->get<std::string>()).empty()) return std::nullopt;
  return normalise_slug(it->get<std::string>());
}

// The asset's own id is excluded from the count, so re-saving an asset with its current slug is
// not a conflict; an absent slug is never checked.
void ensure_slug_free(Connection& conn, const std::optional<std::string>& slug, const std::string& asset_id) {
  if (!slug) return;
  if (conn.scalar("SELECT COUNT(*) FROM capture_assets WHERE slug = ? AND id <> ?", *slug, asset_id) > 0) {
    throw ApiError(409, "公开路径已被占用");
  }
}

// A QR code's `code` in its config must be one of the owner's own content codes, looked up by the
// trimmed value.
void ensure_qr_code_known(Connection& conn, const std::string& user_id, const json& config) {
  const std::string code = trim(config["code"].get<std::string>());
  if (conn.scalar("SELECT COUNT(*) FROM content_codes WHERE user_id = ? AND code = ?", user_id, code) == 0) {
    throw ApiError(400, "归因短码不存在：" + code);
  }
}

// Lists ids newest first (id breaks ties on equal timestamps), then loads each asset fully through
// `asset_by_id`.
Reply assets(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT id FROM capture_assets WHERE user_id = ? ORDER BY created_at DESC, id DESC",
                        ctx.user().user_id);
  json out = json::array();
  while (st.step()) out.push_back(asset_json(*asset_by_id(*conn, st.text(0))));
  return out;
}

// Static catalogue of landing templates; no database access.
Reply templates(RequestContext&) { return landing_catalog_json(); }

// Validation order: type, name, slug and config are all checked before a connection is taken; the
// code lookup, slug uniqueness check and insert then share one transaction, so the uniqueness
// check and the insert are committed together.
Reply create_asset(RequestContext& ctx) {
  json body = json_body(ctx);
  auto type = body.find("type");
  if (type == body.end() || !type->is_string() || !is_asset_type(*type)) {
    throw ApiError(400, "资产类型只能是企微、落地页、小程序、电话或活码");
  }
  const std::string name = asset_name_of(body);
  const auto slug = slug_of(body);
  json config = body.contains("config") && !body["config"].is_null() ? body["config"] : json::object();
  validate_asset_config(*type, config);
  // A QR code's scan address is `/q/{slug}`, so creating one without a slug is refused.
  if (*type == "qr_code" && !slug) throw ApiError(400, "活码需要公开路径，扫码地址由它组成");
  const std::string& me = ctx.user().user_id;
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  if (*type == "qr_code") ensure_qr_code_known(*conn, me, config);
  const std::string id = "as_" + new_id();
  ensure_slug_free(*conn, slug, id);
  // A live QR code works from the start; a landing page waits for its first publication.
  const std::string status = *type == "landing_page" ? "draft" : "active";
  conn->run("INSERT INTO capture_assets(id, user_id, name, type, slug, status, config, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, me, name, type->get<std::string>(), slug, status, config.dump(), now, now);
  tx.commit();
  return asset_json(*asset_by_id(*conn, id));
}

// Scans counted against a target stay with that target only while the same address
// keeps its place; a replaced or moved target starts again from nothing, so a new
// address never inherits the old one's spent limit.
std::vector<std::int64_t> scans_kept(const json& before, const json& after, const std::vector<std::int64_t>& used) {
  const auto urls = [](const json& config) {
    std::vector<std::string> out;
    if (auto it = config.find("targets"); it != config.end() && it->is_array()) {
      for (const auto& t : *it) out.push_back(t.is_object() ? t.value("url", std::string()) : std::string());
    }
    return out;
  };
  const auto old_urls = urls(before);
  const auto new_urls = urls(after);
  // Result has one entry per new target. Example: before targets [A, B] with used [5, 3], after
  // [A, C, D]: index 0 keeps 5, index 1 (B became C) and index 2 (new) start at 0, giving [5, 0,
  // 0]. A target that is not an object reads as an empty URL.
  std::vector<std::int64_t> kept(new_urls.size(), 0);
  for (std::size_t i = 0; i < new_urls.size(); ++i) {
    if (i < old_urls.size() && i < used.size() && old_urls[i] == new_urls[i]) kept[i] = used[i];
  }
  return kept;
}

// Partial update of an owned asset: name, slug, status and config change only when their keys are
// present, and the whole row is then rewritten from the in-memory `Asset` inside one transaction.
Reply update_asset(RequestContext& ctx) {
  json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  Asset a = own_asset(*conn, ctx);
  if (body.contains("name")) a.name = asset_name_of(body);
  // A present slug of null or blank clears it; for a QR code that clear is then refused by the
  // check after the config step.
  if (body.contains("slug")) a.slug = slug_of(body);
  if (auto it = body.find("status"); it != body.end()) {
    if (!it->is_string() || !is_asset_status(*it)) throw ApiError(400, "资产状态只能是运行中、草稿或已暂停");
    a.status = *it;
  }
  if (auto it = body.find("config"); it != body.end()) {
    validate_asset_config(a.type, *it);
    // Only QR codes carry scan counters, so the counts are realigned against the new targets only
    // for them and only when a new config arrives.
    if (a.type == "qr_code") {
      ensure_qr_code_known(*conn, a.user_id, *it);
      a.target_used = scans_kept(a.config, *it, a.target_used);
    }
    a.config = *it;
  }
  if (a.type == "qr_code" && !a.slug) throw ApiError(400, "活码需要公开路径，扫码地址由它组成");
  // Checked after all edits so a changed slug is tested, and the asset's own id is excluded so an
  // unchanged slug passes.
  ensure_slug_free(*conn, a.slug, a.id);
  conn->run("UPDATE capture_assets SET name = ?, slug = ?, status = ?, config = ?, target_used = ?, updated_at = ? "
            "WHERE id = ?",
            a.name, a.slug, a.status, a.config.dump(), json(a.target_used).dump(), ctx.app.now_ms(), a.id);
  tx.commit();
  return asset_json(a);
}

// Publishing needs a landing page with a slug. The page is rendered for its public address and the
// SHA-256 of that HTML is stored as `page_hash`; a non-null hash is what `live_landing_page`
// treats as published.
Reply publish(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  Asset a = own_asset(*conn, ctx);
  if (a.type != "landing_page") throw ApiError(400, "只有落地页可以发布");
  if (!a.slug) throw ApiError(400, "请先为落地页设置公开路径");
  const std::string page_url = public_base(ctx) + "/p/" + *a.slug;
  const std::string hash = sha256_hex(render_landing_page(a, page_url, false));
  // Publishing a draft puts it live; a paused page stays paused until its owner resumes it.
  conn->run("UPDATE capture_assets SET page_hash = ?, status = CASE status WHEN 'draft' THEN 'active' ELSE status END, "
            "updated_at = ? WHERE id = ?",
            hash, ctx.app.now_ms(), a.id);
  tx.commit();
  return json{{"page_url", page_url}};
}

// Owner-only view of a QR code: an SVG of the scan address as a base64 data URL, plus each
// target's URL, limit (0 when missing or not an integer) and scan count matched by position.
Reply qr_view(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Asset a = own_asset(*conn, ctx);
  if (a.type != "qr_code" || !a.slug) throw ApiError(400, "该资产不是活码");
  const std::string scan_url = public_base(ctx) + "/q/" + *a.slug;
  json targets = json::array();
  if (a.config.contains("targets") && a.config["targets"].is_array()) {
    std::size_t i = 0;
    for (const auto& t : a.config["targets"]) {
      targets.push_back({{"url", t.value("url", "")},
                         {"limit", t.contains("limit") && t["limit"].is_number_integer() ? t["limit"] : json(0)},
                         {"used", i < a.target_used.size() ? a.target_used[i] : 0}});
      ++i;
    }
  }
  return json{{"image_data_url", "data:image/svg+xml;base64," + base64_encode(qr_svg(scan_url))},
              {"scan_url", scan_url},
              {"targets", targets}};
}

// --- Public pages: strangers reach these without a token ---

Reply html(int status, std::string body) {
  // Every public page goes out uncached, with a policy that allows inline styles but no scripts,
  // posts forms only back to this origin and forbids framing.
  Reply r = Reply::raw_body(std::move(body), "text/html; charset=utf-8");
  r.status = status;
  r.header("Cache-Control", "no-store");
  r.header("Content-Security-Policy",
           "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  r.header("Referrer-Policy", "no-referrer");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

// Shared answer for every public address that has nothing to show, so a missing, draft and paused
// page look the same.
Reply not_found_page() { return html(404, render_message_page("页面不存在", "该页面不存在或已下线。")); }

// A landing page strangers may use: published and running.
std::optional<Asset> live_landing_page(Connection& conn, const std::string& slug) {
  // All four conditions must hold: the slug exists, it is a landing page, it has a published hash,
  // and its status is active.
  auto a = asset_by_slug(conn, slug);
  if (!a || a->type != "landing_page" || !a->page_hash || a->status != "active") return std::nullopt;
  return a;
}

// At most `n` characters of UTF-8 text, never cutting one in half.
std::string first_code_points(const std::string& text, std::size_t n) {
  // Counts UTF-8 lead bytes (those not of the form 10xxxxxx). When the (n+1)-th character starts,
  // the text is cut just before it. Example: "abc" with n = 2 stops at index 2 and returns "ab";
  // text of n characters or fewer comes back whole.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) return text.substr(0, i);
  }
  return text;
}

// Decodes an `application/x-www-form-urlencoded` body. Empty pairs are skipped, a key without `=`
// maps to an empty value, and a repeated key keeps its last value. `+` is turned into a space
// before percent-decoding, so an encoded `%2B` still becomes a plus; an undecodable part becomes
// the empty string.
std::map<std::string, std::string> parse_form(const std::string& body) {
  std::map<std::string, std::string> out;
  auto decode = [](std::string s) {
    for (char& c : s) {
      if (c == '+') c = ' ';
    }
    return percent_decode_segment(s).value_or("");
  };
  std::size_t start = 0;
  // An empty body enters once, finds no `&`, skips the empty pair and stops.
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t eq = pair.find('=');
    if (!pair.empty()) {
      out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// Public page view; the form action is rendered as the page's own absolute address so posts return
// to `submit_page`.
Reply show_page(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto a = live_landing_page(*conn, ctx.param("slug"));
  if (!a) return not_found_page();
  return html(200, render_landing_page(*a, public_base(ctx) + "/p/" + *a->slug, false));
}

// A form posted to a live landing page, with the phone it carries.
struct PagePost {
  // Copy of the live asset the post was aimed at.
  Asset asset;
  // Address the re-rendered form posts back to.
  std::string action;
  std::map<std::string, std::string> form;
  // Trimmed phone from the form; it has passed `is_valid_phone` whenever a `PagePost` is returned.
  std::string phone;

  // The page again, with the typed phone and a line above the form.
  Reply again(int status, const std::string& notice, bool is_error) const {
    // Re-renders the live page with the typed phone kept in the form and a notice above it, so a
    // failed step need not be retyped.
    return html(status, render_landing_page(asset, action, false, {phone, notice, is_error}));
  }
  // Codes are issued and checked under this per-page purpose, so a code sent for one page is asked
  // for under the same page.
  std::string sms_purpose() const { return "landing:" + *asset.slug; }
};

// The post, or the answer to give instead: 404 for no live page, the page with an
// error for a phone that is not a mainland mobile number.
std::variant<PagePost, Reply> read_page_post(RequestContext& ctx, Connection& conn) {
  auto a = live_landing_page(conn, ctx.param("slug"));
  if (!a) return not_found_page();
  // Using `operator[]` for the phone inserts an empty value when the field is absent, which then
  // fails validation like any bad number.
  PagePost post{*a, public_base(ctx) + "/p/" + *a->slug, parse_form(ctx.body), ""};
  post.phone = trim(post.form["phone"]);
  if (!is_valid_phone(post.phone)) return post.again(400, "请填写正确的手机号", true);
  return post;
}

// Both failure and success answer with the page itself: an `ApiError` from sending keeps its
// status and message in the notice line.
Reply request_page_code(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto read = read_page_post(ctx, *conn);
  if (auto* refusal = std::get_if<Reply>(&read)) return *refusal;
  const PagePost& post = std::get<PagePost>(read);
  try {
    send_sms_code(ctx.app, *conn, post.phone, post.sms_purpose());
  } catch (const ApiError& e) {
    return post.again(e.status, e.message, true);
  }
  return post.again(200, "验证码已发送，请查收短信", false);
}

// The SMS check runs only when the page's config demands it and happens before the transaction; a
// failed check re-renders the page with status 400.
Reply submit_page(RequestContext& ctx) {
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  auto read = read_page_post(ctx, *conn);
  if (auto* refusal = std::get_if<Reply>(&read)) return *refusal;
  PagePost& post = std::get<PagePost>(read);
  const Asset& a = post.asset;
  const std::string& phone = post.phone;
  auto& form = post.form;
  const LandingConfig config = read_landing_config(a.config);
  if (config.sms_required) {
    try {
      verify_sms_code(ctx.app, *conn, phone, post.sms_purpose(), trim(form["sms_code"]));
    } catch (const ApiError& e) {
      return post.again(400, e.message, true);
    }
  }
  // An identifier the visitor arrived with wins over the page's bound content.
  std::optional<std::string> code;
  std::optional<std::string> content = config.content_id;
  // A `code` field wins over `utm_content` whenever it is present, even if empty. An unknown
  // identifier is ignored, leaving the page's bound content and no code.
  const std::string given = trim(form.count("code") ? form["code"] : form["utm_content"]);
  if (!given.empty()) {
    auto st = conn->query("SELECT content_id FROM content_codes WHERE user_id = ? AND code = ?", a.user_id, given);
    if (st.step()) {
      code = given;
      content = st.text(0);
    }
  }
  // Channel defaults to `landing_page` when the page's config names none.
  const std::string channel = config.channel.value_or("landing_page");
  const std::string source = "落地页「" + a.name + "」";

  Transaction tx(*conn);
  // The same phone submitting again is the same prospect acting again, not a new lead.
  auto existing = conn->query("SELECT id FROM leads WHERE user_id = ? AND phone = ? ORDER BY created_at LIMIT 1",
                              a.user_id, phone);
  if (existing.step()) {
    const std::string id = existing.text(0);
    record_lead_event(*conn, a.user_id, id, "lead_submitted", content, code, channel, source, now);
    rescore_lead(*conn, id, now);
  } else {
    NewLead lead;
    lead.user_id = a.user_id;
    lead.phone = phone;
    // The name is stored only when non-blank, and cut to at most 500 characters.
    if (std::string name = trim(form["name"]); !name.empty()) lead.name = first_code_points(name, kMaxFormValueChars);
    lead.source_content_id = content;
    lead.source_code = code;
    lead.channel = channel;
    lead.tags = config.tags;
    lead.asset_id = a.id;
    // The variant is chosen from the page's configured variants and the phone.
    lead.variant = pick_variant(config.variants, phone);
    lead.submitted_from = source;
    lead.created_at = now;
    create_lead(*conn, lead);
  }
  tx.commit();
  return html(200, render_message_page("提交成功", "感谢你的信任，我们会尽快与你联系。"));
}

// Open route: `principal` may be absent. Only the asset's owner holding the read permission sees
// drafts; everyone else sees a published page or a 401 page. A page without a slug renders with an
// empty form action.
Reply preview(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto a = asset_by_id(*conn, ctx.param("id"));
  if (!a || a->type != "landing_page") return not_found_page();
  // The owner previews any state with their token; a browser window opened from the app
  // carries none, so a published page previews without one.
  const bool owner = ctx.principal && ctx.principal->user_id == a->user_id && ctx.principal->has(kRead);
  if (!owner && !a->page_hash) {
    return html(401, render_message_page("无法预览", "该落地页尚未发布，请先在 Orvane 中发布后再预览。"));
  }
  const std::string action = a->slug ? public_base(ctx) + "/p/" + *a->slug : "";
  return html(200, render_landing_page(*a, action, true));
}

// Public scan address. The counter bump and the click event share one transaction, committed
// before the redirect is built; a missing, non-QR or inactive asset returns before the commit.
Reply scan(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto a = asset_by_slug(*conn, ctx.param("slug"));
  if (!a || a->type != "qr_code" || a->status != "active") return not_found_page();
  auto target = next_scan_target(a->config, a->target_used);
  if (!target) return html(404, render_message_page("活码已满员", "该活码的所有目标都已达到扫码上限。"));
  if (target->counted) {
    std::vector<std::int64_t> used = a->target_used;
    // Counters are stored as a JSON array that may be shorter than the target list; it is grown
    // with zeros so the chosen index exists.
    if (used.size() <= *target->counted) used.resize(*target->counted + 1, 0);
    ++used[*target->counted];
    conn->run("UPDATE capture_assets SET target_used = ? WHERE id = ?", json(used).dump(), a->id);
  }
  // A click is recorded only when the asset names a code that the owner still has, and its channel
  // defaults to `offline`.
  const std::string code = a->config.value("code", "");
  if (!code.empty()) {
    auto st = conn->query("SELECT content_id FROM content_codes WHERE user_id = ? AND code = ?", a->user_id, code);
    if (st.step()) {
      conn->run("INSERT INTO tracking_events(id, user_id, event_type, content_id, code, channel, source, quantity, "
                "occurred_at) VALUES (?, ?, 'link_click', ?, ?, ?, ?, 1, ?)",
                new_id(), a->user_id, st.text(0), code, a->config.value("channel", std::string("offline")),
                "活码「" + a->name + "」", ctx.app.now_ms());
    }
  }
  tx.commit();
  // A 302 with an empty body; the browser follows `Location` to the chosen target.
  Reply r = html(302, "");
  r.header("Location", target->url);
  return r;
}

}  // namespace

void install_lead_routes(App& app) {
  // Routes under the read guard need a token with `catch:read`; the preview, the public pages and
  // the scan address use `Guard::open()` and are reachable without one.
  Routes r = app.routes();
  // The role table has only the read permission for this page: changing a lead or an
  // asset is part of working the pool, so the same code guards the writes.
  const Guard read = Guard::needs(kRead);
  r.get("/leads", read, list);
  r.get("/leads/{id}", read, detail);
  r.patch("/leads/{id}", read, change);
  r.get("/catch/summary", read, summary);
  r.get("/catch/assets", read, assets);
  r.post("/catch/assets", read, create_asset);
  r.patch("/catch/assets/{id}", read, update_asset);
  r.get("/catch/landing-templates", read, templates);
  r.post("/catch/assets/{id}/publish", read, publish);
  r.get("/catch/assets/{id}/qr", read, qr_view);
  r.get("/catch/assets/{id}/preview", Guard::open(), preview);
  r.get("/p/{slug}", Guard::open(), show_page);
  r.post("/p/{slug}", Guard::open(), submit_page);
  r.post("/p/{slug}/sms-code", Guard::open(), request_page_code);
  r.get("/q/{slug}", Guard::open(), scan);
  // Demo leads are seeded when the app starts.
  app.on_start(seed_leads_demo);
}

}  // namespace orvane
