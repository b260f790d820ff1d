// The main window on Windows: a Win32 window holding the browser engine (WebView),
// serving the embedded page, carrying the bridge, keeping the window geometry, and
// the dialogs and URL opener the bridge asks for.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "assets.h"
#include "bridge.h"
#include "paths.h"
#include "web_view.h"
#include "window_state.h"

namespace orvane::windows {

struct HostOptions {
    std::optional<std::string> api_base_override;  // ORVANE_API_BASE_URL
    std::string start_uri = "orvane://app/index.html";
    // Turns an embedded asset into its bytes; nothing when it cannot (a build without
    // a decoder answers every asset with an error).
    std::function<std::optional<std::string>(const EmbeddedAsset&)> decode;
};

class WindowsHost : public BridgeHost {
public:
    WindowsHost(AppPaths paths, HostOptions options, AssetTable assets, WebViewFactory make_view);
    ~WindowsHost() override;

    void attach(Bridge* bridge) { bridge_ = bridge; }
    // The window at its saved geometry (or the defaults), then the engine inside it.
    bool create_window();
    HWND window() const { return window_; }
    void present();
    void save_window_state();
    // Saves the geometry, stops every delivery to the page and ends the message loop.
    void close_down();
    // What the engine is asked to serve for `uri`.
    std::optional<WebResponse> serve(const std::string& uri);

    // BridgeHost
    void eval_script(const std::string& script) override;
    void eval_script_then(const std::string& script, std::function<void()> done) override;
    void post(std::function<void()> fn) override;
    void start_dragging() override;
    void toggle_maximize() override;
    std::optional<std::string> open_url(const std::string& url) override;
    void choose_save_path(const std::string& file_name,
                          std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) override;

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void drain_posted();
    void fit_view();

    AppPaths paths_;
    HostOptions options_;
    AssetTable assets_;
    WebViewFactory make_view_;
    Bridge* bridge_ = nullptr;
    HWND window_ = nullptr;
    std::unique_ptr<WebView> view_;
    std::map<std::string, std::string> decoded_;  // decoded once, kept for the process

    std::mutex posted_lock_;
    std::deque<std::function<void()>> posted_;
    bool closed_ = false;  // the window is gone: posted work is dropped
};

}  // namespace orvane::windows
