/*
 * Reads text-list fields out of a JSON request body, tidies them, and turns lists back into JSON.
 * text_list_field checks the field's shape and passes the strings to cleaned_list, which uses
 * contains to drop repeats. list_of_json_text reads a stored JSON column back into a list and
 * tolerates damaged text.
 */
#include "compliance/document_fields.h"

#include <algorithm>

#include "core/http.h"
#include "core/validation.h"

namespace orvane {

// Each value is checked against the kept output, so the cost grows with the square of the list
// length. For example, [" a", "a", "", "b"] becomes ["a", "b"].
std::vector<std::string> cleaned_list(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& raw : values) {
    std::string v = trim(raw);
    if (!v.empty() && !contains(out, v)) out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::string> text_list_field(const json& body, const char* name, const std::string& label) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_array()) throw ApiError(422, label + "须为文本列表");
  std::vector<std::string> values;
  for (const auto& v : *it) {
    if (!v.is_string()) throw ApiError(422, label + "须为文本列表");
    values.push_back(v.get<std::string>());
  }
  return cleaned_list(values);
}

// The length is counted in code points, not bytes, so a limit of 64 admits 64 Chinese characters.
// Only ASCII space, control bytes and DEL are refused; bytes of 0x80 and above pass, so multi-byte
// UTF-8 is allowed.
bool is_plain_code(const std::string& code, std::size_t max_chars) {
  if (code.empty() || code_points(code) > max_chars) return false;
  return std::none_of(code.begin(), code.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

json json_list(const std::vector<std::string>& values) {
  json out = json::array();
  for (const auto& v : values) out.push_back(v);
  return out;
}

// The text is parsed without exceptions. Anything that is not an array gives an empty list, and
// non-string elements are skipped.
std::vector<std::string> list_of_json_text(const std::string& stored) {
  std::vector<std::string> out;
  json parsed = json::parse(stored, nullptr, false);
  if (!parsed.is_array()) return out;
  for (const auto& v : parsed) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace orvane
