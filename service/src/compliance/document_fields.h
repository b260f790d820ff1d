#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

// Reading the fields of the compliance and publish policy documents. Every refusal is
// a 422 whose message is shown to the administrator as it stands.

// Trims every line, drops empty ones and repeats, keeps the first occurrence's order.
std::vector<std::string> cleaned_list(const std::vector<std::string>& values);

// The array field `name` as cleaned text; refused when absent or not an array of text.
std::vector<std::string> text_list_field(const nlohmann::json& body, const char* name, const std::string& label);

// A code: no white space or control characters, at most `max_chars` code points.
bool is_plain_code(const std::string& code, std::size_t max_chars);

bool contains(const std::vector<std::string>& list, const std::string& value);

nlohmann::json json_list(const std::vector<std::string>& values);
std::vector<std::string> list_of_json_text(const std::string& stored);

}  // namespace orvane
