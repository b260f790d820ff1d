#pragma once

// The platform registry and the application credentials held for third-party
// platforms. Secret field values are sealed per credential and key and never leave
// the service: readers get `value: null` and `has_value`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"
#include "core/secret_box.h"

namespace orvane {

using json = nlohmann::json;

// A field a third-party platform expects every credential of it to carry.
struct PresetField {
  std::string key;
  std::string label;
  bool required = false;
  bool secret = false;
};

struct PlatformRecord {
  std::string id;
  std::string code;
  std::string name;
  std::string category;  // content_platform, catch_channel or third_party
  std::int64_t sort_order = 0;
  std::int64_t updated_at = 0;
  std::vector<PresetField> credential_fields;
};

bool is_platform_category(const std::string& category);
// Site codes: a lower-case letter, then 1 to 31 lower-case letters, digits or underscores.
bool is_platform_code(const std::string& code);

std::vector<PlatformRecord> load_platforms(Connection& conn);
std::optional<PlatformRecord> load_platform_by_id(Connection& conn, const std::string& id);
std::optional<PlatformRecord> load_platform_by_code(Connection& conn, const std::string& code);
json platform_json(const PlatformRecord& p);
json preset_fields_json(const std::vector<PresetField>& fields);
// Nothing when the stored text is not a list of presets.
std::vector<PresetField> parse_preset_fields(const json& value);

// A row as the page sends it: an empty secret value keeps the stored one.
struct CredentialFieldInput {
  std::string key;
  std::string value;
  bool secret = false;
};

// A row as stored: exactly one of plain / sealed is meaningful, by `secret`.
struct StoredCredentialField {
  std::string key;
  bool secret = false;
  std::optional<std::string> plain;
  std::optional<std::string> sealed;
  bool has_value() const { return secret ? sealed.has_value() : (plain && !plain->empty()); }
};

struct CredentialRecord {
  std::string id;
  std::string name;
  std::string platform_code;
  std::string status;  // active or disabled
  std::optional<std::int64_t> rotated_at;
};

std::optional<CredentialRecord> load_credential(Connection& conn, const std::string& id);
std::vector<StoredCredentialField> load_credential_fields(Connection& conn, const std::string& credential_id);

// The rows an edit leads to: secret-ness from the caller's flag, the platform's preset
// or the key itself; new secret values sealed; empty secrets keep the value stored
// under the same key. Nothing is written.
std::vector<StoredCredentialField> resolve_credential_fields(Connection& conn, const SecretBox& box,
                                                             const std::string& credential_id,
                                                             const std::vector<PresetField>& presets,
                                                             const std::vector<CredentialFieldInput>& rows);
void write_credential_fields(Connection& conn, const std::string& credential_id,
                             const std::vector<StoredCredentialField>& fields);

// The same rows as JSON for a waiting change (sealed values stay sealed) and back.
json stored_fields_to_json(const std::vector<StoredCredentialField>& fields);
std::vector<StoredCredentialField> stored_fields_from_json(const json& value);

// The record as the page reads it: secret values never, only whether one is set.
json credential_json(Connection& conn, const CredentialRecord& c);
std::vector<CredentialRecord> load_credentials(Connection& conn);

// The opened value of one field, for the adapters that call the platform.
std::optional<std::string> credential_field_value(Connection& conn, const SecretBox& box,
                                                  const std::string& credential_id, const std::string& key);

void insert_credential(Connection& conn, const CredentialRecord& c, std::int64_t now_ms);

}  // namespace orvane
