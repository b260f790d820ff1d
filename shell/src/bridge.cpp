/*
 * Carries calls between the page's script and native services. bridge_user_script builds the
 * script the host injects, which posts JSON messages tagged with a random per-process page key.
 * on_message parses each message, drops any without the right key or an id, and dispatch runs the
 * command. The answer goes back by evaluating __resolve, unless the bridge has shut down or the
 * page has been replaced since the call (generation_). Events pass through emit into a bounded
 * queue guarded by queue_lock_. Only one delivery is pending at a time, and the next batch is
 * posted once the page has evaluated the previous one.
 */
#include "bridge.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "file_io.h"
#include "log.h"
#include "native.h"

namespace orvane {

Outcome write_report_file(const std::string& path, const std::string& content) {
    auto failed = [](int err) { return Outcome::failure(std::string(text::kWriteFailed) + native::error_text(err)); };
    int fd = native::open_truncate(utf8_path(path));
    // open reports failure with a negative descriptor and the cause in errno.
    if (fd < 0) return failed(errno);
    // write_all returns a nonzero error number on failure; the descriptor is still closed before
    // reporting it.
    if (int err = write_all(fd, content)) {
        native::close(fd);
        return failed(err);
    }
    // A delayed write error of the file system shows up only here.
    if (native::close(fd) != 0) return failed(errno);
    return Outcome::success(path);
}

bool acceptable_api_base(const std::string& value) {
    // Only http and https bases are accepted, and any space, control character or DEL rejects the
    // value.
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

std::string bridge_user_script(const std::optional<std::string>& api_base, const std::string& page_key) {
    std::string config;
    // An unacceptable override is left out entirely, so the page gets no config object.
    if (api_base && acceptable_api_base(*api_base))
        config = "window.__ORVANE_CONFIG__ = { api_base_url: " + Json(*api_base).dump() + " };\n";
    // The page key and config are inserted through Json dump as quoted literals. Each invoke
    // stores its promise under a fresh id that __resolve later settles. The guard at the top keeps
    // a second injection from replacing the pending maps.
    return R"JS((function () {
  if (window.__ORVANE_IPC__) return;
  // WebKit's message handler, or WebView2's: both take one string.
  var channel = (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane) ||
                (window.chrome && window.chrome.webview);
  var pending = new Map();
  var callbacks = new Map();
  var key = )JS" + Json(page_key).dump() + R"JS(;
  var nextInvoke = 1;
  var nextCallback = 1;
  function text(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  function rethrow(e) {
    setTimeout(function () { throw e; });
  }
  window.__ORVANE_IPC__ = {
    invoke: function (cmd, args) {
      return new Promise(function (resolve, reject) {
        var id = nextInvoke++;
        pending.set(id, { resolve: resolve, reject: reject });
        try {
          channel.postMessage(JSON.stringify({ id: id, key: key, cmd: String(cmd), args: args === undefined ? {} : args }));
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
    },
    // Many events in one evaluation: [[callback id, event], ...]. A throwing
    // listener does not keep the later events from their listeners.
    __events: function (batch) {
      for (var i = 0; i < batch.length; i++) {
        var fn = callbacks.get(batch[i][0]);
        if (!fn) continue;
        try { fn(batch[i][1]); } catch (e) { rethrow(e); }
      }
    }
  };
  window.__ORVANE_SHELL__ = true;
  // A frame inside the page shares its origin and so could reach the bridge
  // through the parent: every frame is kept without scripts. The flags apply to
  // the frame's next document, so one that had started loading is loaded again.
  function scriptless(frame) {
    var tokens = (frame.getAttribute("sandbox") || "").split(/\s+/).filter(function (t) {
      return t && t.toLowerCase() !== "allow-scripts";
    }).join(" ");
    if (frame.hasAttribute("sandbox") && frame.getAttribute("sandbox") === tokens) return;
    frame.setAttribute("sandbox", tokens);
    if (frame.hasAttribute("srcdoc")) frame.setAttribute("srcdoc", frame.getAttribute("srcdoc"));
    else if (frame.hasAttribute("src")) frame.setAttribute("src", frame.getAttribute("src"));
  }
  function guard(node) {
    if (node.nodeType !== 1) return;
    if (node.localName === "iframe" || node.localName === "frame") scriptless(node);
    if (node.querySelectorAll) Array.prototype.forEach.call(node.querySelectorAll("iframe, frame"), scriptless);
  }
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      if (r.type === "attributes") guard(r.target);
      else Array.prototype.forEach.call(r.addedNodes, guard);
    });
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ["sandbox"] });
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

namespace {

// 16 random bytes become 32 lowercase hex characters, high nibble first for each byte.
std::string new_page_key() {
    unsigned char bytes[16] = {};
    native::random_bytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

bool is_hex4(std::string_view t, std::size_t at) {
    // Fails when fewer than four characters remain, so hex4 is only called on four checked hex
    // digits.
    if (at + 4 > t.size()) return false;
    for (std::size_t i = at; i < at + 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

unsigned hex4(std::string_view t, std::size_t at) { return std::stoul(std::string(t.substr(at, 4)), nullptr, 16); }

// The fields the page's script always writes first, read from text the JSON
// reader refused, so that the call can still be answered.
void recover_head(std::string_view raw, BridgeMessage& msg) {
    // Matches only the exact compact prefix that JSON.stringify writes. A head of
    // {"id":12,"key":"ab" yields id 12 and key ab; anything else leaves msg untouched, and
    // on_message then drops it.
    constexpr std::string_view id_head = "{\"id\":";
    if (raw.substr(0, id_head.size()) != id_head) return;
    std::size_t i = id_head.size();
    long long id = 0;
    std::size_t digits = 0;
    // At most 15 digits are read, keeping the id well within long long.
    while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i])) && digits < 15) {
        id = id * 10 + (raw[i] - '0');
        ++i;
        ++digits;
    }
    constexpr std::string_view key_head = ",\"key\":\"";
    if (digits == 0 || raw.substr(i, key_head.size()) != key_head) return;
    i += key_head.size();
    auto end = raw.find('"', i);
    if (end == std::string_view::npos) return;
    msg.key = std::string(raw.substr(i, end - i));
    msg.id = id;
}

}  // namespace

// Measures the deepest bracket nesting outside strings without parsing, so deep input is refused
// before the JSON reader recurses. A backslash inside a string skips the next character, and
// unmatched closers never take the depth below zero. For {"a":[1,{"b":"]"}]} the result is 3.
std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        // Any other escape is copied together with its next character, so an escaped quote or
        // backslash is not misread as the end of the string.
        if (text[i + 1] != 'u' || !is_hex4(text, i + 2)) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        unsigned unit = hex4(text, i + 2);
        // A high unit counts as paired only when a low unit in DC00–DFFF follows immediately; the
        // 12-character pair is then copied unchanged.
        if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u" && is_hex4(text, i + 8)) {
            unsigned low = hex4(text, i + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text.substr(i, 12));
                i += 11;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) out += "\\ufffd";
        else out.append(text.substr(i, 6));
        // Skips the rest of the six-character escape; the loop's own increment passes the last
        // character.
        i += 5;
    }
    return out;
}

BridgeMessage parse_bridge_message(std::string_view raw) {
    BridgeMessage msg;
    // Depth is measured on the raw text before any parsing.
    if (json_nesting_depth(raw) > kMaxMessageDepth) {
        recover_head(raw, msg);
        msg.refusal = std::string(kMessageTooDeep);
        return msg;
    }
    Json doc = Json::parse(raw, nullptr, false);
    // The surrogate repair is tried only after the plain parse has failed.
    if (doc.is_discarded()) doc = Json::parse(replace_lone_surrogate_escapes(raw), nullptr, false);
    // Valid JSON that is not an object, such as an array, is refused like unreadable text.
    if (doc.is_discarded() || !doc.is_object()) {
        recover_head(raw, msg);
        msg.refusal = std::string(kMessageUnreadable);
        return msg;
    }
    // A field of the wrong type stays unset. A non-integer id makes on_message drop the message,
    // and a missing cmd becomes a refusal.
    if (auto it = doc.find("id"); it != doc.end() && it->is_number_integer()) msg.id = it->get<long long>();
    if (auto it = doc.find("key"); it != doc.end() && it->is_string()) msg.key = it->get<std::string>();
    if (auto it = doc.find("cmd"); it != doc.end() && it->is_string()) msg.cmd = it->get<std::string>();
    if (auto it = doc.find("args"); it != doc.end()) msg.args = std::move(*it);
    if (!msg.cmd) msg.refusal = "消息缺少命令名";
    return msg;
}

Bridge::Bridge(BridgeHost& host, TokenVault& vault, ExecutorLauncher* launcher, PreferenceStores& prefs)
    : host_(host), vault_(vault), launcher_(launcher), prefs_(prefs), page_key_(new_page_key()) {}

void Bridge::on_message(const std::string& raw) {
    BridgeMessage msg = parse_bridge_message(raw);
    // The key is checked before the id, so a message without the right key gets no reply at all,
    // not even a refusal.
    if (msg.key != page_key_) {
        // Another frame reaching the message channel directly: it gets nothing.
        log_warn("orvane::bridge", "丢弃不是来自本程序页面脚本的消息");
        return;
    }
    if (!msg.id) {
        log_warn("orvane::bridge", "丢弃格式错误的页面消息");
        return;
    }
    const long long id = *msg.id;
    // The generation at call time is captured so a late answer can tell whether its page is still
    // the current one.
    const unsigned long long asked_by = generation_;
    auto reply = [this, id, asked_by](Outcome out) {
        {
            std::lock_guard lock(queue_lock_);
            if (shut_down_) return;
        }
        if (asked_by != generation_) {
            log_info("orvane::bridge", "页面已重新载入，丢弃旧页面调用的结果");
            return;
        }
        // The replace handler substitutes invalid UTF-8 in the value instead of throwing while
        // serializing.
        std::string script = "window.__ORVANE_IPC__.__resolve(" + std::to_string(id) + ", " +
                             (out.ok ? "true" : "false") + ", " +
                             out.value.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
        host_.eval_script(script);
    };
    if (msg.refusal) {
        log_warn("orvane::bridge", "拒绝页面消息：" + *msg.refusal);
        // A refusal is still answered with the call's id, so the page's promise rejects instead of
        // waiting forever.
        reply(Outcome::failure(*msg.refusal));
        return;
    }
    dispatch(*msg.cmd, msg.args, reply);
}

void Bridge::on_page_replaced() {
    subscriptions_.clear();
    ++generation_;
}

void Bridge::dispatch(const std::string& cmd, const Json& args, Reply reply) {
    // The at() and get() calls below rely on check_arguments having accepted the fields for cmd; a
    // missing field would make at() throw.
    if (auto problem = check_arguments(cmd, args)) {
        reply(Outcome::failure(*problem));
        return;
    }
    if (cmd == cmd::kSaveToken) {
        auto err = vault_.save(args.at("token").get<std::string>());
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd == cmd::kLoadToken) {
        auto loaded = vault_.load();
        // A load error rejects; no stored token resolves with no value.
        if (loaded.error) reply(Outcome::failure(*loaded.error));
        else reply(loaded.token ? Outcome::success(*loaded.token) : Outcome::success());
    } else if (cmd == cmd::kClearToken) {
        auto err = vault_.clear();
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd == cmd::kSaveReportFile) {
        std::string content = args.at("content").get<std::string>();
        // Content is moved into the dialog callback, which runs later on the window thread.
        host_.choose_save_path(
            args.at("fileName").get<std::string>(),
            [this, reply, content = std::move(content)](std::optional<Outcome> failure,
                                                        std::optional<std::string> path) mutable {
                if (failure) return reply(*failure);
                // With no path and no failure, the dialog was cancelled, and the call resolves
                // with no value.
                if (!path) return reply(Outcome::success());
                // The write happens off the main thread; the answer comes back through it.
                auto work = [this, reply, content = std::move(content), target = *path]() {
                    Outcome out = write_report_file(target, content);
                    if (out.ok) log_info("orvane::report", "报告已保存：" + target);
                    else log_warn("orvane::report", out.value.get<std::string>());
                    // The answer is posted back because reply reads generation_ and scripts the
                    // view, both of which belong to the window thread.
                    host_.post([reply, out] { reply(out); });
                };
                try {
                    std::thread(std::move(work)).detach();
                } catch (const std::exception& e) {
                    // If no thread can be started, the failure is answered at once.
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
        // Levels outside 1–5 are refused before the cast to Level.
        if (level < 1 || level > 5) return reply(Outcome::failure("命令 log|write 的参数 level 无效：应为 1–5"));
        std::string target = "webview";
        // The optional location is appended to the log target only when it is a string.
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
        // The scheme is checked again natively, whatever the page script filtered.
        if (!openable_url(url)) return reply(Outcome::failure("不允许打开此地址：" + url));
        auto err = host_.open_url(url);
        reply(err ? Outcome::failure(*err) : Outcome::success());
    } else if (cmd.rfind("store|", 0) == 0) {
        // Every command with the store| prefix is handed whole to the preference stores.
        reply(prefs_.call(cmd, args));
    } else if (cmd == "event|listen") {
        // Subscription ids come from a counter; each entry holds the event name and the page's
        // callback id.
        long long id = next_subscription_++;
        subscriptions_[id] = {args.at("event").get<std::string>(), args.at("handler").get<long long>()};
        reply(Outcome::success(id));
    } else if (cmd == "event|unlisten") {
        // Unlistening an unknown id erases nothing and still succeeds.
        subscriptions_.erase(args.at("eventId").get<long long>());
        reply(Outcome::success());
    } else {
        reply(Outcome::failure("不允许的操作：" + cmd));
    }
}

void Bridge::shut_down() {
    std::lock_guard lock(queue_lock_);
    shut_down_ = true;
    // Queued events are discarded; later emits and replies check shut_down_ and return early.
    queued_.clear();
}

void Bridge::emit(std::string_view event, OrderedJson payload) {
    // The payload is serialized before the lock is taken, so the lock is held only to queue the
    // text.
    std::string text = payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    bool post_now = false;
    {
        std::lock_guard lock(queue_lock_);
        if (shut_down_) return;
        // Output lines beyond the bound are dropped; a status is never, so the
        // page always learns how a publish ended.
        if (queued_.size() >= kMaxQueuedEvents && event == event::kExecutorLog) {
            // Counted so the next delivery can log how many lines were lost.
            ++dropped_lines_;
            return;
        }
        queued_.push_back({std::string(event), std::move(text)});
        // Only the first event since the last delivery posts one; later events join the queue the
        // pending delivery will read.
        if (!delivery_posted_) delivery_posted_ = post_now = true;
    }
    if (post_now) host_.post([this] { deliver_queued(); });
}

void Bridge::deliver_queued() {
    std::vector<QueuedEvent> batch;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queue_lock_);
        if (shut_down_) return;
        // At most kMaxEventsPerDelivery events go per batch; the rest wait for a later one.
        const std::size_t n = std::min(queued_.size(), kMaxEventsPerDelivery);
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(queued_.front()));
            queued_.pop_front();
        }
        // The dropped count is taken and reset in the same locked step.
        std::swap(dropped, dropped_lines_);
    }
    if (dropped)
        log_warn("orvane::bridge", "页面来不及接收，丢弃了 " + std::to_string(dropped) + " 行本机执行器输出");

    std::string script;
    for (const auto& queued : batch) {
        // Each event goes to every subscription for its name, as [callback id, {event,
        // subscription id, payload}], all inside one __events call.
        for (const auto& [id, sub] : subscriptions_) {
            if (sub.event != queued.event) continue;
            script += script.empty() ? "window.__ORVANE_IPC__.__events([" : ",";
            script += "[" + std::to_string(sub.handler) + ",{\"event\":" + OrderedJson(queued.event).dump() +
                      ",\"id\":" + std::to_string(id) + ",\"payload\":" + queued.payload + "}]";
        }
    }
    // Events with no subscriber are discarded and the delivery ends at once.
    if (script.empty()) return delivery_finished();
    script += "]);";
    // The next batch is scheduled only after the page has evaluated this one, which paces delivery
    // to the page.
    host_.eval_script_then(script, [this] { delivery_finished(); });
}

void Bridge::delivery_finished() {
    {
        std::lock_guard lock(queue_lock_);
        // delivery_posted_ stays true while events remain, so emit does not start a second
        // delivery chain alongside this one.
        delivery_posted_ = !shut_down_ && !queued_.empty();
        if (!delivery_posted_) return;
    }
    host_.post([this] { deliver_queued(); });
}

}  // namespace orvane
