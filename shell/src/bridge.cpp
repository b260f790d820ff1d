#include "bridge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "log.h"

namespace orvane {

Outcome write_report_file(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Outcome::failure(std::string(text::kWriteFailed) + std::strerror(errno));
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    int write_errno = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        write_errno = errno;
    }
    if (!ok) return Outcome::failure(std::string(text::kWriteFailed) + std::strerror(write_errno));
    return Outcome::success(path);
}

bool acceptable_api_base(const std::string& value) {
    if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) return false;
    for (unsigned char c : value)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool openable_url(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0 ||
           lower.rfind("tel:", 0) == 0;
}

std::string bridge_user_script(const std::optional<std::string>& api_base) {
    std::string config;
    if (api_base && acceptable_api_base(*api_base))
        config = "window.__ORVANE_CONFIG__ = { api_base_url: " + Json(*api_base).dump() + " };\n";
    return R"JS((function () {
  if (window.__ORVANE_IPC__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  var pending = new Map();
  var callbacks = new Map();
  var nextInvoke = 1;
  var nextCallback = 1;
  function text(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  window.__ORVANE_IPC__ = {
    invoke: function (cmd, args) {
      return new Promise(function (resolve, reject) {
        var id = nextInvoke++;
        pending.set(id, { resolve: resolve, reject: reject });
        try {
          channel.postMessage(JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args }));
        } catch (e) {
          pending.delete(id);
          reject(text(e));
        }
      });
    },
    register_callback: function (fn) {
      var id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregister_callback: function (id) {
      callbacks.delete(id);
    },
    __resolve: function (id, ok, value) {
      var p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value);
      else p.reject(typeof value === "string" ? value : text(value));
    },
    __callback: function (id, value) {
      var fn = callbacks.get(id);
      if (fn) fn(value);
    }
  };
  window.__ORVANE_SHELL__ = true;
)JS" + config +
           R"JS(  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var node = e.target;
    while (node && !(node.nodeType === 1 && node.localName === "a" && node.hasAttribute("href"))) node = node.parentNode;
    if (!node) return;
    if (node.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(node.href, document.baseURI); } catch (err) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    window.__ORVANE_IPC__.invoke("opener|open_url", { url: url.href }).catch(function () {});
  });
})();
)JS";
}

Bridge::Bridge(BridgeHost& host, TokenVault& vault, ExecutorLauncher* launcher, PreferenceStores& prefs)
    : host_(host), vault_(vault), launcher_(launcher), prefs_(prefs) {}

void Bridge::on_message(const std::string& raw) {
    Json msg = Json::parse(raw, nullptr, false);
    if (msg.is_discarded() || !msg.is_object() || !msg.contains("id") || !msg["id"].is_number_integer()) {
        log_warn("orvane::bridge", "丢弃格式错误的页面消息");
        return;
    }
    const long long id = msg["id"].get<long long>();
    auto reply = [this, id](Outcome out) {
        std::string script = "window.__ORVANE_IPC__.__resolve(" + std::to_string(id) + ", " +
                             (out.ok ? "true" : "false") + ", " +
                             out.value.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
        host_.eval_script(script);
    };
    if (!msg.contains("cmd") || !msg["cmd"].is_string()) {
        reply(Outcome::failure("消息缺少命令名"));
        return;
    }
    dispatch(msg["cmd"].get<std::string>(), msg.contains("args") ? msg["args"] : Json::object(), reply);
}

void Bridge::dispatch(const std::string& cmd, const Json& args, Reply reply) {
    if (auto problem = check_arguments(cmd, args)) {
        reply(Outcome::failure(*problem));
        return;
    }
    if (cmd == cmd::kSaveToken) {
        auto err = vault_.save(args.at("token").get<std::string>());
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd == cmd::kLoadToken) {
        auto loaded = vault_.load();
        if (loaded.error) reply(Outcome::failure(*loaded.error));
        else reply(loaded.token ? Outcome::success(*loaded.token) : Outcome::success());
    } else if (cmd == cmd::kClearToken) {
        auto err = vault_.clear();
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd == cmd::kSaveReportFile) {
        std::string content = args.at("content").get<std::string>();
        host_.choose_save_path(
            args.at("fileName").get<std::string>(),
            [this, reply, content = std::move(content)](std::optional<Outcome> failure,
                                                        std::optional<std::string> path) mutable {
                if (failure) return reply(*failure);
                if (!path) return reply(Outcome::success());
                // The write happens off the main thread; the answer comes back through it.
                auto work = [this, reply, content = std::move(content), target = *path]() {
                    Outcome out = write_report_file(target, content);
                    if (out.ok) log_info("orvane::report", "报告已保存：" + target);
                    else log_warn("orvane::report", out.value.get<std::string>());
                    host_.post([reply, out] { reply(out); });
                };
                try {
                    std::thread(std::move(work)).detach();
                } catch (const std::exception& e) {
                    reply(Outcome::failure(std::string(text::kWriteFailed) + e.what()));
                }
            });
    } else if (cmd == cmd::kRunLocalExecutor) {
        if (!launcher_) return reply(Outcome::failure("本机执行器不可用"));
        RunLocalExecutorArgs a;
        a.recordId = args.at("recordId").get<std::string>();
        a.apiBase = args.at("apiBase").get<std::string>();
        a.chromePort = static_cast<std::uint16_t>(args.at("chromePort").get<long long>());
        Outcome out = launcher_->run(a);
        if (out.ok) log_info("orvane::executor", "已受理本机发布：" + a.recordId);
        else log_warn("orvane::executor", "本机发布未启动：" + out.value.get<std::string>());
        reply(out);
    } else if (cmd == "log|write") {
        int level = static_cast<int>(args.at("level").get<long long>());
        if (level < 1 || level > 5) return reply(Outcome::failure("命令 log|write 的参数 level 无效：应为 1–5"));
        std::string target = "webview";
        if (args.contains("location") && args["location"].is_string())
            target += ":" + args["location"].get<std::string>();
        shell_log().write(static_cast<Level>(level), target, args.at("message").get<std::string>());
        reply(Outcome::success());
    } else if (cmd == "window|start_dragging") {
        host_.start_dragging();
        reply(Outcome::success());
    } else if (cmd == "window|toggle_maximize") {
        host_.toggle_maximize();
        reply(Outcome::success());
    } else if (cmd == "opener|open_url") {
        const std::string url = args.at("url").get<std::string>();
        if (!openable_url(url)) return reply(Outcome::failure("不允许打开此地址：" + url));
        auto err = host_.open_url(url);
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd.rfind("store|", 0) == 0) {
        reply(prefs_.call(cmd, args));
    } else if (cmd == "event|listen") {
        long long id = next_subscription_++;
        subscriptions_[id] = {args.at("event").get<std::string>(), args.at("handler").get<long long>()};
        reply(Outcome::success(id));
    } else if (cmd == "event|unlisten") {
        subscriptions_.erase(args.at("eventId").get<long long>());
        reply(Outcome::success());
    } else {
        reply(Outcome::failure("不允许的操作：" + cmd));
    }
}

void Bridge::deliver(const std::string& event, const OrderedJson& payload) {
    for (const auto& [id, sub] : subscriptions_) {
        if (sub.event != event) continue;
        OrderedJson envelope = OrderedJson::object();
        envelope["event"] = event;
        envelope["id"] = id;
        envelope["payload"] = payload;
        host_.eval_script("window.__ORVANE_IPC__.__callback(" + std::to_string(sub.handler) + ", " +
                          envelope.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + ");");
    }
}

void Bridge::emit(std::string_view event, OrderedJson payload) {
    host_.post([this, name = std::string(event), payload = std::move(payload)] { deliver(name, payload); });
}

}  // namespace orvane
