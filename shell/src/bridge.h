// The page-shell bridge: one entry for every message the page posts, the
// allowed-operation table, replies and broadcast events.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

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

// The script injected before the page's own scripts. `api_base` is used only
// when it is an http(s) address without white space.
std::string bridge_user_script(const std::optional<std::string>& api_base);
bool acceptable_api_base(const std::string& value);

// Only these schemes are handed to the system's URL handler.
bool openable_url(const std::string& url);

class Bridge {
public:
    Bridge(BridgeHost& host, TokenVault& vault, ExecutorLauncher* launcher, PreferenceStores& prefs);

    // A raw message from the page: {"id": n, "cmd": "...", "args": {...}}. Main thread.
    void on_message(const std::string& raw);

    // Runs one operation; `reply` may be called later (save_report_file).
    void dispatch(const std::string& cmd, const Json& args, Reply reply);

    // Broadcasts an event to every subscription; callable from any thread.
    void emit(std::string_view event, OrderedJson payload);

    // A new document replaced the page: its subscriptions died with the old one, and the
    // new page's callback ids start again from 1, so keeping them would misdeliver events.
    void on_page_replaced() { subscriptions_.clear(); }

    void set_launcher(ExecutorLauncher* launcher) { launcher_ = launcher; }
    std::size_t subscription_count() const { return subscriptions_.size(); }

private:
    void deliver(const std::string& event, const OrderedJson& payload);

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
};

}  // namespace orvane
