/*
 * Supplies the request-side helpers shared by handlers: Chinese status texts, lookups into a
 * parsed RequestContext, the JSON envelope writer and a strict path-segment decoder. Lookups
 * return empty or nothing rather than throwing, except user(), which turns a missing sign-in into
 * a 401 ApiError.
 */
#include "core/http.h"

namespace orvane {

std::string status_text(int status) {
  switch (status) {
    case 400: return "请求参数不正确";
    case 401: return "登录已失效，请重新登录";
    case 403: return "没有访问权限";
    case 404: return "请求的资源不存在";
    case 405: return "不支持该请求方法";
    case 408: return "请求超时";
    case 409: return "当前状态不允许该操作";
    case 410: return "资源已过期";
    case 413: return "请求体过大";
    case 414: return "请求地址过长";
    case 415: return "不支持的内容类型";
    case 416: return "请求范围无效";
    case 422: return "请求数据不合法";
    case 429: return "操作过于频繁，请稍后再试";
    default: break;
  }
  // Statuses without their own text fall back by class: any 5xx gets the generic server text,
  // everything else the generic failure text.
  if (status >= 500) return "服务异常，请稍后重试";
  return "请求失败";
}

const std::string& RequestContext::param(const std::string& name) const {
  // Returning a reference to a static empty string keeps the result valid for a missing name.
  static const std::string empty;
  auto it = path_params.find(name);
  return it == path_params.end() ? empty : it->second;
}

std::optional<std::string> RequestContext::query_value(const std::string& name) const {
  // query is a multimap, so a repeated name yields just one of its values here.
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> RequestContext::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

const UploadedFile* RequestContext::file(const std::string& field) const {
  // Linear scan; with several files under the same field the first in the list wins.
  for (const auto& f : files) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

const Principal& RequestContext::user() const {
  if (!principal) throw ApiError(401, "请先登录后使用该功能");
  return *principal;
}

std::string envelope_text(int code, const std::string& message, const json& data) {
  json env = {{"code", code}, {"message", message}, {"data", data}};
  // Compact output (indent -1); the replace handler turns invalid UTF-8 into U+FFFD instead of
  // throwing.
  return env.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> percent_decode_segment(std::string_view segment) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    if (c == '%') {
      // An escape needs two characters after the '%': "ab%4" is rejected while "a%2Fb" decodes to
      // "a/b"; a '+' is kept as it is.
      if (i + 2 >= segment.size()) return std::nullopt;
      int hi = hex(segment[i + 1]);
      int lo = hex(segment[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      char decoded = static_cast<char>(hi * 16 + lo);
      if (decoded == '\0') return std::nullopt;
      out.push_back(decoded);
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace orvane
