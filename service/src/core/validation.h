#pragma once

#include <optional>
#include <string>

#include "core/http.h"

namespace orvane {

// The request body as a JSON object. An empty body counts as {}; anything that is
// not a JSON object is refused with 400.
json json_body(const RequestContext& ctx);

// A required string field; 422 with a message naming the field when absent or not a string.
std::string require_string(const json& body, const std::string& field, const std::string& label);
// An optional string field (absent or null gives nothing; any other non-string is 422).
std::optional<std::string> optional_string(const json& body, const std::string& field,
                                           const std::string& label);

// "1", then 3-9, then nine digits.
bool is_valid_phone(const std::string& phone);
bool is_digits(const std::string& s, std::size_t length);

// Strips ASCII white space at both ends.
std::string trim(const std::string& s);

// Length in Unicode code points of UTF-8 text: what users count as characters.
std::size_t code_points(const std::string& s);

}  // namespace orvane
