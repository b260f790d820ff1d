// The GTK window with its WebKit view: serves the embedded page, carries the
// bridge, keeps the window geometry, takes downloads and answers automation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "assets.h"
#include "bridge.h"
#include "paths.h"
#include "window_state.h"

namespace orvane::linux_platform {

struct HostOptions {
    bool automation = false;
    std::optional<std::string> api_base_override;  // ORVANE_API_BASE_URL
    std::optional<std::string> test_save_path;     // ORVANE_TEST_SAVE_PATH, honoured only with automation
    std::string start_uri = "orvane://app/index.html";
};

class LinuxHost : public BridgeHost {
public:
    LinuxHost(AppPaths paths, HostOptions options);
    ~LinuxHost() override;

    void attach(Bridge* bridge) { bridge_ = bridge; }
    // Builds the window and the view and starts loading the page.
    void create_window();
    void present();
    // Writes the current geometry of the window to .window-state.json.
    void save_window_state();
    // Saves the geometry, stops every delivery to the page and ends the main loop.
    void close_down();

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
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean drain_posted(gpointer self);

    void serve(WebKitURISchemeRequest* request);
    // False once the window is gone.
    bool view_usable();

    AppPaths paths_;
    HostOptions options_;
    Bridge* bridge_ = nullptr;
    AssetTable assets_;
    std::map<std::string, GBytes*> decoded_;  // decompressed once, kept for the process
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WindowGeometry geometry_;
    bool maximized_ = false;
    bool fullscreen_ = false;
    // The primary-button press on the view a window move may start from, until its release.
    struct Press {
        guint button;
        guint32 time;
        double x_root, y_root;
    };
    std::optional<Press> press_;

    std::mutex posted_lock_;
    std::deque<std::function<void()>> posted_;
    bool drain_scheduled_ = false;
    bool closed_ = false;  // the window is gone: posted work is dropped
};

}  // namespace orvane::linux_platform
