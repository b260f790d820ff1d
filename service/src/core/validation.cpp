/*
 * Reads request bodies for the handlers. json_body parses the body and turns bad input into
 * ApiError; the field readers refuse wrong types with 422 messages built from the caller's label;
 * small string helpers trim and measure text.
 */
#include "core/validation.h"

#include <algorithm>

namespace orvane {

json json_body(const RequestContext& ctx) {
  // A blank body returns {} before the content type is looked at.
  if (trim(ctx.body).empty()) return json::object();
  auto type = ctx.header("content-type").value_or("");
  // A missing content type is accepted, as is any type containing json, such as application/json;
  // charset=utf-8.
  if (!type.empty() && type.find("json") == std::string::npos) {
    throw ApiError(415, "请求体必须是 JSON（content-type: application/json）");
  }
  // The null callback and false make a parse error yield a discarded value instead of throwing.
  json parsed = json::parse(ctx.body, nullptr, false);
  if (parsed.is_discarded()) throw ApiError(400, "请求体不是合法的 JSON");
  if (!parsed.is_object()) throw ApiError(400, "请求体必须是 JSON 对象");
  return parsed;
}

std::string require_string(const json& body, const std::string& field, const std::string& label) {
  auto it = body.find(field);
  // A null value counts as absent, so it gets the fill-in message rather than the type message.
  if (it == body.end() || it->is_null()) throw ApiError(422, "请填写" + label);
  if (!it->is_string()) throw ApiError(422, label + "（" + field + "）必须是字符串");
  return it->get<std::string>();
}

std::optional<std::string> optional_string(const json& body, const std::string& field,
                                           const std::string& label) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(422, label + "（" + field + "）必须是字符串");
  return it->get<std::string>();
}

bool is_digits(const std::string& s, std::size_t length) {
  if (s.size() != length) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_valid_phone(const std::string& phone) {
  return is_digits(phone, 11) && phone[0] == '1' && phone[1] >= '3' && phone[1] <= '9';
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::size_t code_points(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the six bytes of 中文 give
  // 2.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace orvane
