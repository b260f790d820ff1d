// The page-shell bridge: one entry for every message the page posts, the
// allowed-operation table, replies and broadcast events.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "executor.h"
#include "preferences.h"
#include "token_vault.h"

namespace orvane {

// What the bridge needs from the window system. Everything but `post` is
// called on the main thread.
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    virtual void eval_script(const std::string& script) = 0;
    // Like eval_script; `done` runs on the main thread once the page has run the script.
    virtual void eval_script_then(const std::string& script, std::function<void()> done) {
        eval_script(script);
        done();
    }
    // Runs `fn` on the main thread, in the order posted; callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    virtual void start_dragging() = 0;
    virtual void toggle_maximize() = 0;
    virtual std::optional<std::string> open_url(const std::string& url) = 0;
    // Asks where to save; `done` gets a local path, nothing for cancel, or an error outcome.
    virtual void choose_save_path(const std::string& file_name,
                                  std::function<void(std::optional<Outcome> failure, std::optional<std::string> path)>
                                      done) = 0;
};

// Writes the report as UTF-8, replacing any existing file. Returns the path or the error text.
Outcome write_report_file(const std::string& path, const std::string& content);

// The script injected into the top frame before the page's own scripts. Every
// message it posts carries `page_key`; `api_base` is used only when it is an
// http(s) address without white space.
std::string bridge_user_script(const std::optional<std::string>& api_base, const std::string& page_key);
bool acceptable_api_base(const std::string& value);

// Only these schemes are handed to the system's URL handler.
bool openable_url(const std::string& url);

// Deeper messages are refused before they are parsed: copying and printing
// JSON recurse once per level, and a page can nest far deeper than the stack.
inline constexpr std::size_t kMaxMessageDepth = 128;
inline constexpr std::string_view kMessageTooDeep = "消息嵌套过深（超过 128 层）";
inline constexpr std::string_view kMessageUnreadable = "无法解析的消息";

// Deepest nesting of arrays and objects in JSON text (strings skipped); counts
// brackets only, so it works on text that is not valid JSON too.
std::size_t json_nesting_depth(std::string_view text);

// Replaces every \uXXXX escape of a surrogate that is not half of a proper pair
// with \ufffd. JSON.stringify writes lone surrogates that way, and the JSON
// reader refuses them.
std::string replace_lone_surrogate_escapes(std::string_view text);

// One message as the page's script posts it:
//   {"id": n, "key": "...", "cmd": "...", "args": {...}}
struct BridgeMessage {
    std::optional<long long> id;  // known whenever the message can be answered
    std::string key;
    std::optional<std::string> cmd;
    Json args = Json::object();
    std::optional<std::string> refusal;  // set when the message cannot be run
};
BridgeMessage parse_bridge_message(std::string_view raw);

// Events for the page queue up here between two main-loop turns; past this many,
// further executor output lines are dropped (statuses never are).
inline constexpr std::size_t kMaxQueuedEvents = 20000;
// At most this many events go to the page in one script evaluation, and the
// next evaluation waits until the page has run the last, so input and replies
// get their turn and nothing piles up beyond the bounded queue.
inline constexpr std::size_t kMaxEventsPerDelivery = 500;

class Bridge {
public:
    Bridge(BridgeHost& host, TokenVault& vault, ExecutorLauncher* launcher, PreferenceStores& prefs);

    // A raw message from the page: {"id": n, "key": "...", "cmd": "...", "args": {...}}.
    // Main thread. A message without this bridge's key does not come from the
    // shell's script in the top frame and is ignored.
    void on_message(const std::string& raw);

    // The secret the injected script sends with each message.
    const std::string& page_key() const { return page_key_; }

    // Runs one operation; `reply` may be called later (save_report_file).
    void dispatch(const std::string& cmd, const Json& args, Reply reply);

    // Broadcasts an event to every subscription; callable from any thread.
    void emit(std::string_view event, OrderedJson payload);

    // A new document replaced the page: its subscriptions died with the old one, and the
    // new page's callback and call ids start again from 1, so keeping them, or
    // answering the old page's calls, would reach the wrong code.
    void on_page_replaced();

    // The window is gone: nothing is delivered any more.
    void shut_down();

    void set_launcher(ExecutorLauncher* launcher) { launcher_ = launcher; }
    std::size_t subscription_count() const { return subscriptions_.size(); }

private:
    struct QueuedEvent {
        std::string event;
        std::string payload;  // already JSON text: written on the emitting thread, not the main one
    };
    void deliver_queued();
    void delivery_finished();

    BridgeHost& host_;
    TokenVault& vault_;
    ExecutorLauncher* launcher_;
    PreferenceStores& prefs_;
    struct Subscription {
        std::string event;
        long long handler;
    };
    std::map<long long, Subscription> subscriptions_;
    long long next_subscription_ = 1;
    const std::string page_key_;
    unsigned long long generation_ = 0;  // main thread only

    std::mutex queue_lock_;  // guards the members below
    std::deque<QueuedEvent> queued_;
    bool delivery_posted_ = false;
    bool shut_down_ = false;
    std::size_t dropped_lines_ = 0;
};

}  // namespace orvane
