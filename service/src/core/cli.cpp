/*
 * Builds a ServiceConfig from command-line arguments. parse_command_line reads each flag as
 * "--flag value" or "--flag=value", checks its range, and stops at the first bad or unknown
 * argument with an error text. Afterwards it fills the default data folder, lets the store port
 * float when the API port floats, and installs a scaled clock for any time scale other than 1.
 */
#include "core/cli.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "agent/scripts.h"

namespace orvane {

// $XDG_DATA_HOME is used only when absolute; otherwise $HOME, or the working folder when HOME is
// unset or empty.
std::string default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/orvane-local-service";
  const char* home = std::getenv("HOME");
  std::string base = (home && *home) ? home : ".";
  return base + "/.local/share/orvane-local-service";
}

std::string usage_text() {
  return "用法: orvane-service [选项]\n"
         "  本机平台服务（演示替身），在 127.0.0.1 上提供 /api/v1。\n\n"
         "选项:\n"
         "  --port PORT           监听端口，默认 8790；0 表示自动选择空闲端口并打印\n"
"  --object-store-port PORT\n"
         "                        上传用对象存储的端口（另一个来源），默认 8791；0 表示自动\n"
         "                        选择并打印；--port 0 且未给出本项时也自动选择\n"
         "  --upload-part-size BYTES\n"
         "                        分片上传的分片大小，也是改用分片上传的文件大小门槛，\n"
         "                        默认 8388608（8 MB），至少 1024\n"
         "  --data-dir DIR        数据目录（SQLite 数据库、上传文件、service.log），\n"
         "                        默认 $XDG_DATA_HOME/orvane-local-service 或\n"
         "                        ~/.local/share/orvane-local-service\n"
         "  --allow-origin ORIGIN 额外允许跨域访问的来源，可重复\n"
         "  --time-scale N        服务时钟以实际时间的 N 倍速度前进（1 到 1000，默认 1），\n"
         "                        自启动时起算；验证码、令牌与任务进度都按此时钟计时，\n"
         "                        供测试在几秒内跑完需要数分钟的任务\n"
         "  --agent-pace MS       演示智能体每段文字之间的实际间隔毫秒数（0 到 10000）；\n"
         "                        默认每段随机 15 到 40 毫秒，0 表示不停顿（测试用）\n"
         "  --agent-scripts FILE  额外的脚本回复（JSON 数组，每项 {keyword, steps}），\n"
         "                        先于内置回复匹配；文件不合法时拒绝启动\n"
         "  --export-max-rows N   归因内容效果导出最多的行数（1 到 1000000，默认 5000）；\n"
         "                        行数更多的导出任务以失败结束\n"
         "  --help                显示本帮助\n";
}

namespace {
bool valid_origin(const std::string& o) {
  if (o.empty() || o.size() > 200) return false;
  auto sep = o.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  for (char c : o) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  // An origin has no path: nothing after the authority.
  return o.find('/', sep + 3) == std::string::npos;
}
constexpr double kMaxTimeScale = 1000;

// Only digits and dots, at most 12 characters, fully consumed by strtod and between 1 and 1000:
// "2.5" passes, "1e3" and "0.5" fail.
std::optional<double> parse_time_scale(const std::string& text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
  }
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 1 || v > kMaxTimeScale) {
    return std::nullopt;
  }
  return v;
}
}  // namespace

CliResult parse_command_line(const std::vector<std::string>& args) {
  CliResult r;
  r.config.data_dir = "";
  bool store_port_given = false;
  // Takes the text after "flag=" when given that way, else consumes the next argument by advancing
  // i; nothing when the flag is last.
  auto value_of = [&](std::size_t& i, const std::string& flag) -> std::optional<std::string> {
    const std::string& a = args[i];
    if (a.size() > flag.size() && a.compare(0, flag.size() + 1, flag + "=") == 0) {
      return a.substr(flag.size() + 1);
    }
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Matches the exact flag or its "=" form, so "--portal" is an unknown argument.
    auto is = [&](const std::string& flag) { return a == flag || a.rfind(flag + "=", 0) == 0; };
    if (a == "--help" || a == "-h") {
      r.show_help = true;
    } else if (is("--port") || is("--object-store-port")) {
      const std::string flag = is("--port") ? "--port" : "--object-store-port";
      auto v = value_of(i, flag);
      // At most five digits keeps stoi in range before the 65535 check; 0 passes and means a free
      // port.
      bool ok = v && !v->empty() && v->size() <= 5;
      if (ok) {
        for (char c : *v) ok = ok && c >= '0' && c <= '9';
      }
      if (!ok || std::stoi(*v) > 65535) {
        r.error = flag + " 需要 0 到 65535 之间的端口号";
        return r;
      }
      (flag == "--port" ? r.config.port : r.config.object_store_port) = std::stoi(*v);
      if (flag == "--object-store-port") store_port_given = true;
    } else if (is("--upload-part-size")) {
      auto v = value_of(i, "--upload-part-size");
      // At most ten digits keeps stoll in range; values below 1024 are refused.
      bool ok = v && !v->empty() && v->size() <= 10;
      if (ok) {
        for (char c : *v) ok = ok && c >= '0' && c <= '9';
      }
      if (!ok || std::stoll(*v) < 1024) {
        r.error = "--upload-part-size 需要不小于 1024 的字节数";
        return r;
      }
      r.config.upload_part_size = std::stoll(*v);
      // The part size is also the multipart threshold, so a file larger than one part goes up in
      // parts.
      r.config.upload_multipart_threshold = r.config.upload_part_size;
    } else if (is("--data-dir")) {
      auto v = value_of(i, "--data-dir");
      if (!v || v->empty()) {
        r.error = "--data-dir 需要一个目录";
        return r;
      }
      r.config.data_dir = *v;
    } else if (is("--allow-origin")) {
      auto v = value_of(i, "--allow-origin");
      if (!v || !valid_origin(*v)) {
        r.error = "--allow-origin 需要形如 http://127.0.0.1:4173 的来源（协议://主机[:端口]）";
        return r;
      }
      r.config.extra_origins.push_back(*v);
    } else if (is("--agent-pace")) {
      auto v = value_of(i, "--agent-pace");
      bool ok = v && !v->empty() && v->size() <= 5;
      if (ok) {
        for (char c : *v) ok = ok && c >= '0' && c <= '9';
      }
      if (!ok || std::stoi(*v) > 10000) {
        r.error = "--agent-pace 需要 0 到 10000 之间的毫秒数";
        return r;
      }
      r.config.agent_pace_ms = std::stoi(*v);
    } else if (is("--agent-scripts")) {
      auto v = value_of(i, "--agent-scripts");
      if (!v || v->empty()) {
        r.error = "--agent-scripts 需要一个 JSON 文件";
        return r;
      }
      std::string why;
      // A file that fails to load gives null and a reason, and parsing fails with it.
      json scripts = agent::load_scripts_file(*v, why);
      if (scripts.is_null()) {
        r.error = "--agent-scripts 文件不可用：" + why;
        return r;
      }
      r.config.agent_scripts = std::move(scripts);
    } else if (is("--export-max-rows")) {
      auto v = value_of(i, "--export-max-rows");
      bool ok = v && !v->empty() && v->size() <= 7;
      if (ok) {
        for (char c : *v) ok = ok && c >= '0' && c <= '9';
      }
      // Seven digits bound the value before stoll; the allowed range is then 1 to 1000000.
      if (!ok || std::stoll(*v) < 1 || std::stoll(*v) > 1000000) {
        r.error = "--export-max-rows 需要 1 到 1000000 之间的行数";
        return r;
      }
      r.config.attribution_export_max_rows = std::stoll(*v);
    } else if (is("--time-scale")) {
      auto v = value_of(i, "--time-scale");
      auto scale = v ? parse_time_scale(*v) : std::nullopt;
      if (!scale) {
        r.error = "--time-scale 需要 1 到 1000 之间的倍数";
        return r;
      }
      r.time_scale = *scale;
    } else {
      r.error = "未知参数: " + a;
      return r;
    }
  }
  // The default applies only when --data-dir was absent, since an empty value is rejected above.
  if (r.config.data_dir.empty()) r.config.data_dir = default_data_dir();
  // A caller that lets the service pick its port (tests, several instances) would
  // otherwise collide on the store's fixed default.
  if (r.config.port == 0 && !store_port_given) r.config.object_store_port = 0;
  // At 1 the system clock itself: the demo runs on the wall clock.
  if (r.time_scale != 1) r.config.clock = std::make_shared<ScaledClock>(r.time_scale);
  return r;
}

}  // namespace orvane
