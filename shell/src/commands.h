// The five shell commands the page may invoke, their argument names and the
// texts they reject with. Everything the page can reach natively starts here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

inline constexpr std::string_view kAppIdentifier = "com.tallow.desktop";
inline constexpr std::string_view kProductName = "Orvane";
inline constexpr std::string_view kVersion = "0.1.24";

namespace cmd {
inline constexpr std::string_view kSaveToken = "save_token";
inline constexpr std::string_view kLoadToken = "load_token";
inline constexpr std::string_view kClearToken = "clear_token";
inline constexpr std::string_view kSaveReportFile = "save_report_file";
inline constexpr std::string_view kRunLocalExecutor = "run_local_executor";
}  // namespace cmd

namespace event {
inline constexpr std::string_view kExecutorStatus = "local-executor-status";
inline constexpr std::string_view kExecutorLog = "local-executor-log";
}  // namespace event

// Rejection texts of the commands (the page shows them to the user).
namespace text {
inline constexpr std::string_view kInvalidSavePath = "保存路径无效：";
inline constexpr std::string_view kWriteFailed = "写入文件失败：";
inline constexpr std::string_view kDialogFailed = "打开保存对话框失败：";
inline constexpr std::string_view kAgentRootMissingPrefix = "未找到本机执行器代码：";
inline constexpr std::string_view kAgentRootMissingSuffix = "；请设置 TALLOW_AI_AGENT_ROOT";
inline constexpr std::string_view kPythonMissingPrefix = "未找到执行器 Python：";
inline constexpr std::string_view kPythonMissingSuffix = "；请设置 TALLOW_AGENT_PYTHON";
inline constexpr std::string_view kNotSignedIn = "尚未登录，无法启动本机执行器";
inline constexpr std::string_view kAlreadyRunning = "已有本机发布正在执行，请等它结束后再发";
}  // namespace text

// Argument kinds a command can declare. `Port` is an integer in 0..65535.
enum class ArgKind { String, Integer, Port, Object, Any };

struct ArgSpec {
    std::string_view name;
    ArgKind kind;
    bool required = true;
};

// Outcome of a command: a JSON value, or the plain text the page's promise
// rejects with.
struct Outcome {
    bool ok = true;
    Json value;  // result when ok, a string when not

    static Outcome success(Json v = nullptr) { return {true, std::move(v)}; }
    static Outcome failure(std::string message) { return {false, Json(std::move(message))}; }
};

using Reply = std::function<void(Outcome)>;

// Contracts of the five commands.
//
//   save_token { token: string }                     -> null
//   load_token {}                                    -> string | null
//   clear_token {}                                   -> null
//   save_report_file { fileName: string, content: string } -> path | null (cancelled)
//   run_local_executor { recordId: string, apiBase: string, chromePort: 0..65535 } -> null
struct SaveTokenArgs { std::string token; };
struct SaveReportFileArgs { std::string fileName; std::string content; };
struct RunLocalExecutorArgs { std::string recordId; std::string apiBase; std::uint16_t chromePort = 0; };

// Argument table of every operation the page may call, the five commands and
// the granted platform operations alike. An operation missing here is refused.
const std::vector<ArgSpec>* find_operation(std::string_view name);

// Checks `args` against the operation's table. Returns the rejection text
// (naming the argument and the operation) or nothing when the arguments fit.
std::optional<std::string> check_arguments(std::string_view operation, const Json& args);

}  // namespace orvane
