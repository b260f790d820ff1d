#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using json = nlohmann::json;

class Connection;

struct CatalogEntry {
  const char* key;
  const char* label;
};
const std::vector<CatalogEntry>& landing_templates();
const std::vector<CatalogEntry>& landing_fields();
json landing_catalog_json();

bool is_asset_type(const std::string& type);
bool is_asset_status(const std::string& status);

// A public path as typed: trimmed and lower-cased, then 2–64 of a-z, 0-9 and "-", not
// starting with "-". Refuses anything else with 400.
std::string normalise_slug(const std::string& text);

// Checks a config against what its asset type understands; refuses with 400 naming
// the first key, template or field it does not know, or the value that is wrong.
void validate_asset_config(const std::string& type, const json& config);

// An http(s) address, the only kind a scan may be sent to.
bool is_web_address(const std::string& url);

struct Asset {
  std::string id;
  std::string user_id;
  std::string name;
  std::string type;
  std::optional<std::string> slug;
  std::string status;
  json config;
  std::optional<std::string> page_hash;
  std::vector<std::int64_t> target_used;
};

std::optional<Asset> asset_by_id(Connection& conn, const std::string& id);
std::optional<Asset> asset_by_slug(Connection& conn, const std::string& slug);
json asset_json(const Asset& a);

// A landing page config read with its defaults, as the public page uses it.
struct LandingConfig {
  std::string template_key = "simple_form";
  std::vector<std::string> fields;
  bool sms_required = true;
  struct Variant {
    std::string key;
    std::string name;
    std::int64_t weight;
  };
  std::vector<Variant> variants;
  std::optional<std::string> content_id;
  std::optional<std::string> channel;
  std::vector<std::string> tags;
};
LandingConfig read_landing_config(const json& config);

// The variant a phone number lands on: stable for the same number and weights.
std::string pick_variant(const std::vector<LandingConfig::Variant>& variants, const std::string& phone);

struct FormState {
  std::string phone;
  std::string notice;  // shown above the form (an error or "code sent")
  bool notice_is_error = false;
};

// The public page of a landing page. Every value in it is escaped. `action_base` is the
// address its form posts to; a preview carries a banner and posts nowhere.
std::string render_landing_page(const Asset& a, const std::string& action_base, bool preview,
                                const FormState& state = {});
// A plain page with a heading and one line, for results and refusals.
std::string render_message_page(const std::string& heading, const std::string& text);

// The QR code of `text` as an SVG picture (black modules on white, with a quiet zone).
std::string qr_svg(const std::string& text);

// The next address of a live QR code scan: the first target not at its limit (and the
// index whose count to raise), else the fallback, else nothing.
struct ScanTarget {
  std::string url;
  std::optional<std::size_t> counted;
};
std::optional<ScanTarget> next_scan_target(const json& config, const std::vector<std::int64_t>& used);

}  // namespace orvane
