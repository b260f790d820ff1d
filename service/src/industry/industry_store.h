#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"

namespace orvane {

// An adapter a pack needs: a content platform to publish to or a lead-capture channel.
struct AdapterRef {
  std::string category;  // "content_platform" or "catch_channel"
  std::string key;
};

// The editable part of a pack: one saved version of it.
struct IndustryPreset {
  std::string name;
  std::string description;
  std::vector<std::string> content_forms;
  std::vector<std::string> catch_channels;
  std::string attribution_focus;
  std::vector<std::string> compliance_focus;
  std::vector<std::string> core_metrics;
  int attribution_window_days = 30;
  std::vector<AdapterRef> required_adapters;
};

struct IndustryPack {
  std::string code;
  std::string status;  // "enabled" or "disabled"
  int version = 1;
  std::optional<int> previous_version;
  int rollout_percent = 0;
  IndustryPreset preset;
};

// Whether one required adapter is there, as read from the platform registry now.
struct AdapterState {
  AdapterRef ref;
  bool registered = false;
  std::vector<std::string> missing_capabilities;  // "send", "receipt"
  bool usable() const { return registered && missing_capabilities.empty(); }
};

std::optional<IndustryPack> load_industry_pack(Connection& conn, const std::string& code);
std::vector<IndustryPack> load_industry_packs(Connection& conn);

std::vector<AdapterState> adapter_states(Connection& conn, const std::vector<AdapterRef>& adapters);
// One line per unusable adapter, e.g. "承接通道·sms（缺少回执能力）".
std::vector<std::string> missing_adapter_labels(const std::vector<AdapterState>& states);

// The pack as the page reads it, readiness computed against the registry now.
nlohmann::json industry_pack_json(Connection& conn, const IndustryPack& pack);

// Checks a preset body and cleans its lists (trimmed, blanks and repeats dropped, order
// kept); throws ApiError(400) naming the first fault. `current_adapters` stands in when
// the body carries none.
IndustryPreset parse_industry_preset(const nlohmann::json& body, const std::vector<AdapterRef>& current_adapters);

// Appends `preset` as a new version of an existing pack; the caller holds the transaction.
void insert_pack_version(Connection& conn, const std::string& code, int version, const IndustryPreset& preset,
                         std::int64_t now_ms);
std::optional<IndustryPreset> load_pack_version(Connection& conn, const std::string& code, int version);

// The rollout bucket of a user for a pack, 0..99. The same pair always lands in the same
// bucket, and buckets of different packs are independent of each other.
int rollout_bucket(const std::string& user_id, const std::string& pack_code);
// The preset version this user is served: `version` when the user's bucket lies below
// the rollout share or there is nothing older to serve, else `previous_version`.
int served_version(const IndustryPack& pack, const std::string& user_id);

nlohmann::json preset_json(const IndustryPreset& preset);
std::string category_label(const std::string& category);

}  // namespace orvane
