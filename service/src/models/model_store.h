#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"
#include "core/secret_box.h"

namespace orvane {

using json = nlohmann::json;

struct ModelProvider {
  const char* provider;
  const char* label;
};

// The providers the service can call, in the order the page offers them.
const std::vector<ModelProvider>& model_providers();
const ModelProvider* find_model_provider(const std::string& key);

// A connection field holds a secret when its key, in lower case, contains key, secret,
// token or password, whatever the caller said about it.
bool is_secret_field_key(const std::string& key);

struct ModelFieldInput {
  std::string key;
  std::string value;  // "" for a secret means: keep the stored one
  bool secret = false;
};

struct ModelRecord {
  std::string id;
  std::string name;
  std::string provider;
  std::string model_id;
  std::string model_role;
  std::vector<std::string> capabilities;
  bool enabled = true;
  bool is_default = false;
  json config = json::object();
};

std::optional<ModelRecord> load_model(Connection& conn, const std::string& id);
std::vector<ModelRecord> load_models(Connection& conn);

// The record as the page reads it: secrets never leave the service, only whether one is set.
json model_json(Connection& conn, const ModelRecord& model);

// Replaces the connection fields of a model. A secret given empty keeps the value stored
// under the same key, if any; every other value is stored as given.
void replace_model_fields(Connection& conn, const SecretBox& box, const std::string& model_id,
                          const std::vector<ModelFieldInput>& fields);

// The stored value of one field, opened when it is a secret; nothing when the field is
// absent, empty or cannot be opened.
std::optional<std::string> model_field_value(Connection& conn, const SecretBox& box, const std::string& model_id,
                                             const std::string& key);

void insert_model(Connection& conn, const ModelRecord& model, std::int64_t now_ms);

}  // namespace orvane
