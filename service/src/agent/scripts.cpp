/*
 * Checks the file of scripted replies. load_scripts_file reads the file's bytes and parses them
 * without throwing. check_scripts then walks each entry, and check_step checks each of that
 * entry's steps. Only the first fault is reported, as a Chinese message naming the 1-based entry
 * and step. A file is returned only when every entry and step passes.
 */
#include "agent/scripts.h"

#include <fstream>
#include <sstream>

namespace orvane::agent {

namespace {

bool is_event_name(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  // The name goes into an "event:" line, so a CR or LF in it would break the frame; an empty name
  // is refused too.
  return !s.empty() && s.find_first_of("\r\n") == std::string::npos;
}

std::optional<std::string> check_step(const json& step) {
  if (!step.is_object()) return "必须是对象";
  // Keys are tried in the order event, raw, wait_ms. A step holding both event and raw is judged
  // as an event step and then fails the extra-field check.
  if (step.contains("event")) {
    if (!is_event_name(step["event"])) return "event 必须是不含换行的非空字符串";
    bool data = step.contains("data");
    bool raw_data = step.contains("raw_data");
    if (data == raw_data) return "event 需要 data 或 raw_data 二者之一";
    if (raw_data && !step["raw_data"].is_string()) return "raw_data 必须是字符串";
    // Exactly two keys are allowed: event plus one of data or raw_data. For example,
    // {"event":"x","data":1,"wait_ms":5} is refused here.
    if (step.size() != 2) return "含有多余的字段";
    return std::nullopt;
  }
  if (step.contains("raw")) {
    if (!step["raw"].is_string()) return "raw 必须是字符串";
    if (step.size() != 1) return "含有多余的字段";
    return std::nullopt;
  }
  if (step.contains("wait_ms")) {
    const json& w = step["wait_ms"];
    // The bound in the message matches kMaxScriptWaitMs, which is 10 × 60 × 1000 = 600000.
    // Non-integer numbers such as 1.5 are refused.
    if (!w.is_number_integer() || w.get<std::int64_t>() < 0 || w.get<std::int64_t>() > kMaxScriptWaitMs) {
      return "wait_ms 必须是 0 到 600000 之间的整数";
    }
    if (step.size() != 1) return "含有多余的字段";
    return std::nullopt;
  }
  return "必须含有 event、raw 或 wait_ms 之一";
}

}  // namespace

std::optional<std::string> check_scripts(const json& scripts) {
  if (!scripts.is_array()) return "顶层必须是数组";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const json& entry = scripts[i];
    // Positions are 1-based, so the first entry reads "第 1 项".
    std::string where = "第 " + std::to_string(i + 1) + " 项";
    if (!entry.is_object()) return where + "必须是对象";
    if (!entry.contains("keyword") || !entry["keyword"].is_string() ||
        entry["keyword"].get_ref<const std::string&>().empty()) {
      return where + "的 keyword 必须是非空字符串";
    }
    if (!entry.contains("steps") || !entry["steps"].is_array()) return where + "的 steps 必须是数组";
    const json& steps = entry["steps"];
    for (std::size_t k = 0; k < steps.size(); ++k) {
      if (auto why = check_step(steps[k])) {
        return where + "的第 " + std::to_string(k + 1) + " 步" + *why;
      }
    }
  }
  return std::nullopt;
}

json load_scripts_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "无法读取 " + path;
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions returns a discarded value for invalid JSON, which is caught just
  // below.
  json parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) {
    error = path + " 不是合法的 JSON";
    return nullptr;
  }
  if (auto why = check_scripts(parsed)) {
    error = path + "：" + *why;
    return nullptr;
  }
  return parsed;
}

}  // namespace orvane::agent
