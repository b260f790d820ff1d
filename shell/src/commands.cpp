/*
 * Holds the allow-list of page operations with the argument kinds each declares, and checks a
 * call's arguments against it. find_operation looks a name up in the static table; check_arguments
 * uses that lookup, then walks the operation's specs in table order, using fits to test each
 * present value and kind_text to name the expected kind in the rejection text.
 */
#include "commands.h"

#include <map>

namespace orvane {
namespace {

using Table = std::map<std::string_view, std::vector<ArgSpec>, std::less<>>;

// Built once on first use and kept for the program's life, so the pointers find_operation hands
// out never dangle; every key views a string literal, which lives as long. std::less<> makes the
// comparison transparent for lookups.
const Table& operations() {
    static const Table table = {
        {cmd::kSaveToken, {{"token", ArgKind::String}}},
        {cmd::kLoadToken, {}},
        {cmd::kClearToken, {}},
        {cmd::kSaveReportFile, {{"fileName", ArgKind::String}, {"content", ArgKind::String}}},
        {cmd::kRunLocalExecutor,
         {{"recordId", ArgKind::String}, {"apiBase", ArgKind::String}, {"chromePort", ArgKind::Port}}},
        {"log|write",
         {{"level", ArgKind::Integer},
          {"message", ArgKind::String},
          {"location", ArgKind::String, false},
          {"file", ArgKind::String, false},
          {"line", ArgKind::Integer, false},
          {"keyValues", ArgKind::Object, false}}},
        {"window|start_dragging", {}},
        {"window|toggle_maximize", {}},
        {"opener|open_url", {{"url", ArgKind::String}}},
        {"store|load", {{"path", ArgKind::String}}},
        {"store|get", {{"rid", ArgKind::Integer}, {"key", ArgKind::String}}},
        {"store|set", {{"rid", ArgKind::Integer}, {"key", ArgKind::String}, {"value", ArgKind::Any}}},
        {"store|has", {{"rid", ArgKind::Integer}, {"key", ArgKind::String}}},
        {"store|delete", {{"rid", ArgKind::Integer}, {"key", ArgKind::String}}},
        {"store|save", {{"rid", ArgKind::Integer}}},
        {"store|clear", {{"rid", ArgKind::Integer}}},
        {"store|reset", {{"rid", ArgKind::Integer}}},
        {"store|keys", {{"rid", ArgKind::Integer}}},
        {"store|values", {{"rid", ArgKind::Integer}}},
        {"store|entries", {{"rid", ArgKind::Integer}}},
        {"store|length", {{"rid", ArgKind::Integer}}},
        {"store|reload", {{"rid", ArgKind::Integer}}},
        {"event|listen",
         {{"event", ArgKind::String}, {"target", ArgKind::Any, false}, {"handler", ArgKind::Integer}}},
        {"event|unlisten", {{"event", ArgKind::String}, {"eventId", ArgKind::Integer}}},
    };
    return table;
}

const char* kind_text(ArgKind kind) {
    switch (kind) {
        case ArgKind::String: return "字符串";
        case ArgKind::Integer: return "整数";
        case ArgKind::Port: return "0–65535 的整数";
        case ArgKind::Object: return "对象";
        case ArgKind::Any: return "任意值";
    }
    return "";
}

// Port tests the unsigned case first, because a number held as unsigned above the int64 range
// would not read correctly as std::int64_t; e.g. 70000 fails the first test and -1 fails the
// signed range test.
bool fits(ArgKind kind, const Json& v) {
    switch (kind) {
        case ArgKind::String: return v.is_string();
        case ArgKind::Integer: return v.is_number_integer();
        case ArgKind::Port:
            if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 65535;
            if (v.is_number_integer()) {
                auto n = v.get<std::int64_t>();
                return n >= 0 && n <= 65535;
            }
            return false;
        case ArgKind::Object: return v.is_object();
        case ArgKind::Any: return true;
    }
    return false;
}

}  // namespace

const std::vector<ArgSpec>* find_operation(std::string_view name) {
    const auto& table = operations();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

std::optional<std::string> check_arguments(std::string_view operation, const Json& args) {
    const auto* specs = find_operation(operation);
    if (!specs) return "不允许的操作：" + std::string(operation);
    // Null args count as no arguments, so an operation with no specs, or only optional ones,
    // passes; any other non-object is refused.
    if (!args.is_null() && !args.is_object())
        return "命令 " + std::string(operation) + " 的参数必须是一个对象";
    for (const auto& spec : *specs) {
        const std::string name(spec.name);
        // A key that is absent or holds null counts as missing, except for Any, where an explicit
        // null is a value. A missing optional spec is skipped: log|write without "line" passes,
        // while "level": null is reported missing.
        if (!args.is_object() || !args.contains(name) || (args.at(name).is_null() && spec.kind != ArgKind::Any)) {
            if (!spec.required) continue;
            return "命令 " + std::string(operation) + " 缺少参数 " + name;
        }
        if (!fits(spec.kind, args.at(name)))
            return "命令 " + std::string(operation) + " 的参数 " + name + " 无效：应为" + kind_text(spec.kind);
    }
    return std::nullopt;
}

}  // namespace orvane
