// The browser engine inside the main window, as the Windows host drives it. Its
// implementation is WebView2's (webview2_view.cpp), which needs the WebView2 SDK and
// is the one file of the Windows layer not in this tree: the SDK cannot be reached
// from the machines this is built on. Everything around it (the window, the
// bridge's host, the page's assets, dialogs, the URL opener) is WindowsHost.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::windows {

struct WebResponse {
    int status = 200;
    std::string mime_type;
    std::string body;  // decoded bytes
};

class WebView {
public:
    // Called on the window's thread.
    struct Events {
        // A message the page's script posted (window.chrome.webview.postMessage).
        std::function<void(const std::string& message)> on_message;
        // A new document is about to replace the page.
        std::function<void()> on_navigation_starting;
        // A request for an orvane://app/ address; nothing means 404.
        std::function<std::optional<WebResponse>(const std::string& uri)> serve;
    };

    virtual ~WebView() = default;
    // Runs before any script of each new top-level document.
    virtual void add_start_script(const std::string& script) = 0;
    virtual void navigate(const std::string& uri) = 0;
    // `done` runs on the window's thread once the page has run the script.
    virtual void eval_script(const std::string& script, std::function<void()> done) = 0;
    virtual void set_bounds(const RECT& bounds) = 0;
    virtual void focus() = 0;
};

// Creates the engine as a child of `parent`. `ready` runs on the window's thread
// with the view, or with nothing and the engine's error text.
using WebViewFactory = std::function<void(HWND parent, WebView::Events events,
                                          std::function<void(std::unique_ptr<WebView>, std::string error)> ready)>;

// The WebView2 engine (webview2_view.cpp).
WebViewFactory webview2_factory();

}  // namespace orvane::windows
