/*
 * Runs the Linux GTK window that hosts the page in a WebKit view, serves the page's files from the
 * embedded asset table over the orvane scheme, and carries its bridge messages, downloads, links
 * and save dialogs. create_window must run first: it builds the web context, content manager, view
 * and window, and connects every signal handler with this object as user data. Window size and
 * position flow from the state file into geometry_, are kept current by configure and window-state
 * events, and are written back by close_down. Work from other threads reaches the main thread
 * through post, whose queue and closed_ flag are shared under posted_lock_ with close_down and the
 * script calls.
 */
#include "linux_host.h"

#include <libsoup/soup.h>

#include <filesystem>

#include "commands.h"
#include "downloads.h"
#include "log.h"

namespace orvane::linux_platform {

namespace {

// Log target used for the window's own messages.
constexpr const char* kTarget = "orvane::window";

// Picks XDG_DOWNLOAD_DIR only when it holds an absolute path, else GLib's user download folder,
// else ~/Downloads; a relative value such as "Downloads" is ignored.
std::string downloads_folder() {
    // The environment variable wins over user-dirs.dirs, as with xdg-user-dir.
    const char* env = g_getenv("XDG_DOWNLOAD_DIR");
    if (env && env[0] == '/') return env;
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (special && *special) return special;
    return std::string(g_get_home_dir()) + "/Downloads";
}

// The installed icon (hicolor theme, named after the application) when there is one;
// otherwise, as in a build run from its folder, the page's own logo from the assets.
void set_window_icon(GtkWindow* window, const AssetTable& assets) {
    const std::string name(kAppIdentifier);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
        gtk_window_set_default_icon_name(name.c_str());
        gtk_window_set_icon_name(window, name.c_str());
        return;
    }
    // The logo is stored compressed; a missing asset or a failed decompression leaves the window
    // with no icon set.
    const EmbeddedAsset* logo = assets.find("/logo.png");
    auto png = logo ? brotli_decompress(logo->data, logo->size) : std::nullopt;
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Closing the loader finishes the image; only when both the write and the close succeed is
    // there a pixbuf to take.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        // The pixbuf belongs to the loader and is not unreffed here; the window and the default
        // icon take their own references before the loader is released at the end.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
            gtk_window_set_default_icon(icon);
            gtk_window_set_icon(window, icon);
        }
    } else {
        // A failed write still needs the loader closed before it is released.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

}  // namespace

// assets_ is fixed at construction; serve and set_window_icon read from it.
LinuxHost::LinuxHost(AppPaths paths, HostOptions options)
    : paths_(std::move(paths)), options_(std::move(options)), assets_(embedded_assets()) {}

// serve caches each decompressed asset as one GBytes reference, released here.
LinuxHost::~LinuxHost() {
    for (auto& [path, bytes] : decoded_) g_bytes_unref(bytes);
}

void LinuxHost::create_window() {
    // A state file that cannot be used is logged and the defaults in geometry_ stay; only the
    // "main" entry is applied.
    auto states = load_window_states(paths_.window_state_file());
    if (states.error) log_warn(kTarget, "窗口状态文件无法使用，已按默认值打开：" + *states.error);
    if (auto it = states.windows.find("main"); it != states.windows.end()) geometry_ = it->second;

    // Site data of the page kept apart from other WebKit programs.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (paths_.data_dir + "/webkit").c_str(), "base-cache-directory",
        (std::string(g_get_user_cache_dir()) + "/com.tallow.desktop/webkit").c_str(), nullptr);
    // The context keeps its own reference to the data manager, so the local one is dropped at
    // once.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // Every orvane: request goes to serve on this object; no destroy notify is given, so this
    // object must outlive the context.
    webkit_web_context_register_uri_scheme(context_, "orvane", &LinuxHost::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, "orvane");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvane");
    g_signal_connect(context_, "download-started", G_CALLBACK(&LinuxHost::on_download_started), this);
    // Automation is allowed only when the options ask for it; the handler then gives the session
    // the existing view.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(&LinuxHost::on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* allow[] = {"orvane://app/*", nullptr};
    // When no bridge exists yet, an empty page key goes into the script.
    std::string script = bridge_user_script(options_.api_base_override, bridge_ ? bridge_->page_key() : std::string());
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    // The signal detail must match the handler name registered below; messages the page posts to
    // window.webkit.messageHandlers.orvane arrive in on_script_message.
    g_signal_connect(content, "script-message-received::orvane", G_CALLBACK(&LinuxHost::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "orvane");

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content, "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                         nullptr));
    // The view holds the content manager now, so the local reference is released.
    g_object_unref(content);
    // The page asks for a window move only after the press that calls for it: keep that press.
    g_signal_connect(view_, "button-press-event", G_CALLBACK(&LinuxHost::on_button), this);
    // Releases clear the kept press, so a later move request without a held button is refused.
    g_signal_connect(view_, "button-release-event", G_CALLBACK(&LinuxHost::on_button), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&LinuxHost::on_decide_policy), this);
    // WEBKIT_LOAD_COMMITTED marks the point where a new document replaces the old one; the bridge
    // hears of it through on_page_replaced.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer self) {
                         auto* host = static_cast<LinuxHost*>(self);
                         if (ev == WEBKIT_LOAD_COMMITTED && host->bridge_) host->bridge_->on_page_replaced();
                     }),
                     this);
    if (g_getenv("ORVANE_BENCH_FIRST_PAINT")) {
        // Start-up benchmark: once the loaded page has been painted (two frames after load),
        // report that and how long before it the first content was painted.
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent ev, gpointer) {
                             if (ev != WEBKIT_LOAD_FINISHED) return;
                             // The script returns milliseconds since the first contentful paint,
                             // or -1 without that entry; the printed value is also -1 when the
                             // call fails. For example, a paint at 120 ms read at 300 ms prints
                             // "first-paint 180.0".
                             webkit_web_view_call_async_javascript_function(
                                 view,
                                 "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); "
                                 "const fcp = performance.getEntriesByName('first-contentful-paint')[0]; "
                                 "return fcp ? performance.now() - fcp.startTime : -1;",
                                 -1, nullptr, nullptr, nullptr, nullptr,
                                 [](GObject* view, GAsyncResult* result, gpointer) {
                                     JSCValue* ago = webkit_web_view_call_async_javascript_function_finish(
                                         WEBKIT_WEB_VIEW(view), result, nullptr);
                                     std::printf("first-paint %.1f\n", ago ? jsc_value_to_double(ago) : -1.0);
                                     std::fflush(stdout);
                                     if (ago) g_object_unref(ago);
                                 },
                                 nullptr);
                         }),
                         nullptr);
    }
    if (options_.automation) {
        // A WebDriver ending its session closes the browsing context: end the shell as a user would.
        g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             static_cast<LinuxHost*>(self)->close_down();
                         }),
                         this);
    }

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Orvane");
    set_window_icon(GTK_WINDOW(window_), assets_);
    // The minimum size hint uses the same kMinWidth and kMinHeight that saved geometry is clamped
    // to.
    GdkGeometry hints{};
    hints.min_width = kMinWidth;
    hints.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Saved width and height are only the default size; a position is applied only when both
    // coordinates were saved.
    gtk_window_set_default_size(GTK_WINDOW(window_), geometry_.width, geometry_.height);
    if (geometry_.x && geometry_.y) gtk_window_move(GTK_WINDOW(window_), *geometry_.x, *geometry_.y);
    gtk_window_set_decorated(GTK_WINDOW(window_), geometry_.decorated);
    if (geometry_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    if (geometry_.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Configure events keep geometry_ current and window-state events keep maximized_ and
    // fullscreen_, which on_configure and save_window_state read.
    g_signal_connect(window_, "configure-event", G_CALLBACK(&LinuxHost::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&LinuxHost::on_window_state), this);
    // Returning FALSE lets the window close and be destroyed after close_down has saved its state.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<LinuxHost*>(self)->close_down();
                         return FALSE;
                     }),
                     this);
    // close_down here covers a destroy that did not come through delete-event; its closed_ check
    // makes a repeat call a no-op. Clearing view_ and window_ only afterwards lets close_down
    // still save from window_, while present, the script calls and dragging return early from then
    // on.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<LinuxHost*>(data);
                         self->close_down();
                         self->view_ = nullptr;
                         self->window_ = nullptr;
                     }),
                     this);
    // A window saved as hidden would leave the user with no way back; the main window is always shown.
    gtk_widget_show_all(window_);
    // Focus goes to the view so keyboard input reaches the page at once.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, options_.start_uri.c_str());
    log_info(kTarget, "窗口 main 已打开");
}

void LinuxHost::present() {
    if (!window_) return;
    // Deiconifying first brings back a minimized window before it is raised.
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
}

gboolean LinuxHost::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // Size and position are recorded only in the normal state, so geometry_ keeps the restored
    // size while maximized or fullscreen, and the saved flags restore those states.
    if (!self->maximized_ && !self->fullscreen_) {
        int w, h, x, y;
        gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
        gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
        self->geometry_.width = w;
        self->geometry_.height = h;
        self->geometry_.x = x;
        self->geometry_.y = y;
    }
    return FALSE;
}

gboolean LinuxHost::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // Each flag follows its bit in the new state; a window both maximized and fullscreen sets
    // both.
    self->maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    self->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
}

void LinuxHost::close_down() {
    {
        // closed_ is set under posted_lock_, so post stops queueing and drain_posted stops running
        // work from here on; clearing posted_ drops anything already queued.
        std::lock_guard lock(posted_lock_);
        // Only the first call goes on; delete-event, destroy and the automation close can each
        // reach here.
        if (closed_) return;
        closed_ = true;
        posted_.clear();
    }
    // The window state is saved before the bridge shuts down and the loop quits; window_ is still
    // set here even when called from the destroy handler.
    save_window_state();
    if (bridge_) bridge_->shut_down();
    gtk_main_quit();
}

gboolean LinuxHost::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // Only the primary button is tracked, since start_dragging moves the window with it.
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    // The press keeps its button, event time and root coordinates for gtk_window_begin_move_drag.
    if (event->type == GDK_BUTTON_PRESS)
        self->press_ = Press{event->button, event->time, event->x_root, event->y_root};
    else if (event->type == GDK_BUTTON_RELEASE)
        self->press_.reset();
    return FALSE;  // the page still gets every press and release
}

void LinuxHost::save_window_state() {
    if (!window_) return;
    WindowGeometry g = geometry_;  // the normal (restored) size and position
    g.maximized = maximized_;
    g.fullscreen = fullscreen_;
    // visible is always saved as true, matching the main window always being shown at start.
    g.visible = true;
    g.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
    // Clamped so the file never holds a size below the window's minimum; if kMinWidth were 400, a
    // width of 200 would be saved as 400.
    if (g.width < kMinWidth) g.width = kMinWidth;
    if (g.height < kMinHeight) g.height = kMinHeight;
    // The file is read again and only the "main" entry replaced, so entries for other labels in it
    // are kept.
    auto states = load_window_states(paths_.window_state_file());
    states.windows["main"] = g;
    // A failed write is only logged; closing goes on.
    if (!save_window_states(paths_.window_state_file(), states.windows))
        log_warn(kTarget, "无法保存窗口状态：" + paths_.window_state_file());
}

// Static trampoline: the context passes this object as user data.
void LinuxHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<LinuxHost*>(self)->serve(request);
}

void LinuxHost::serve(WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (uri.rfind("orvane://app/", 0) != 0 && uri != "orvane://app") {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // resolve_asset may try several candidate paths; each miss is logged at debug level.
    Resolved found = resolve_asset(assets_, uri);
    for (const auto& miss : found.fallbacks) log_debug("orvane::assets", "没有资源 " + miss + "，尝试下一个");
    if (!found.asset) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    GBytes* bytes = nullptr;
    // Decompressed bytes are cached per asset path, so an asset is decompressed on its first
    // successful request and later requests reuse the same GBytes.
    if (auto it = decoded_.find(found.asset->path); it != decoded_.end()) {
        bytes = it->second;
    } else {
        auto plain = brotli_decompress(found.asset->data, found.asset->size);
        if (!plain) {
            log_error("orvane::assets", std::string("资源解压失败：") + found.asset->path);
            GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "corrupt asset");
            webkit_uri_scheme_request_finish_error(request, err);
            g_error_free(err);
            return;
        }
        // The cache owns this reference; the destructor releases it.
        bytes = g_bytes_new(plain->data(), plain->size());
        decoded_[found.asset->path] = bytes;
    }
    // The memory stream serves the cached bytes, and the response is given their length as the
    // body size.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    std::string mime = mime_type_for(found.asset->path);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Text types and JSON get an explicit UTF-8 charset; for example "text/html" becomes
    // "text/html; charset=utf-8", while "image/png" is sent as is.
    if (mime.rfind("text/", 0) == 0 || mime == "application/json")
        soup_message_headers_replace(headers, "Content-Type", (mime + "; charset=utf-8").c_str());
    else
        soup_message_headers_replace(headers, "Content-Type", mime.c_str());
    // Cross-origin reads are allowed only for the app's own origin.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "orvane://app");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Both local references are dropped once the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
}

void LinuxHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // Messages that arrive before a bridge exists or after the view is gone are dropped.
    if (!self->bridge_ || !self->view_) return;
    // Only the shell's own page may use the bridge.
    const char* current = webkit_web_view_get_uri(self->view_);
    if (!current || std::string(current).rfind("orvane://app/", 0) != 0) {
        log_warn("orvane::bridge", std::string("拒绝来自其他页面的消息：") + (current ? current : "(无)"));
        return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Only string messages are passed on; any other JavaScript value is ignored without a log.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    // A null conversion result becomes an empty message.
    std::string message(text ? text : "");
    g_free(text);
    self->bridge_->on_message(message);
}

// Read under posted_lock_ because close_down sets closed_ under the same lock.
bool LinuxHost::view_usable() {
    std::lock_guard lock(posted_lock_);
    return !closed_ && view_;
}

void LinuxHost::eval_script(const std::string& script) {
    // Nothing runs once closing has begun or the view is gone; the script's result is not awaited.
    if (!view_usable()) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void LinuxHost::eval_script_then(const std::string& script, std::function<void()> done) {
    // When the view is unusable this returns at once and done is not run.
    if (!view_usable()) return;
    // done moves to the heap so it lives until the finish callback, which takes it into a
    // unique_ptr and deletes it after calling it.
    auto* callback = new std::function<void()>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
            // A failure (a throwing listener, a page being replaced) still ends this delivery.
            GError* error = nullptr;
            // The result value and any error are discarded; only completion matters here.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            (*fn)();
        },
        callback);
}

gboolean LinuxHost::drain_posted(gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // The whole queue is swapped out under the lock and drain_scheduled_ cleared, so each fn runs
    // without the lock, and anything posted meanwhile schedules a fresh idle source and waits for
    // the next drain.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->posted_lock_);
        batch.swap(self->posted_);
        self->drain_scheduled_ = false;
    }
    // closed_ is checked before each item, so once close_down has begun, the rest of a batch
    // already taken is dropped.
    for (auto& fn : batch) {
        {
            std::lock_guard lock(self->posted_lock_);
            if (self->closed_) break;
        }
        fn();
    }
    // The source runs once; post adds a new one when more work arrives.
    return G_SOURCE_REMOVE;
}

void LinuxHost::post(std::function<void()> fn) {
    std::lock_guard lock(posted_lock_);
    // Work posted after close_down is dropped without notice.
    if (closed_) return;
    posted_.push_back(std::move(fn));
    // One queue and one idle source keep events in the order they were posted.
    // The source runs only when the main loop turns, on the main thread; never
    // in the posting thread, even once the loop has stopped.
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        // G_PRIORITY_DEFAULT ranks the drain with ordinary events instead of behind them.
        g_idle_add_full(G_PRIORITY_DEFAULT, &LinuxHost::drain_posted, this, nullptr);
    }
}

void LinuxHost::start_dragging() {
    // A move started without the button held would follow the pointer until some later
    // release; and some window managers refuse a move that carries no real event time.
    if (!window_ || !press_) return;
    const Press press = *press_;
    press_.reset();  // one press moves the window at most once
    // The release may still wait in the queue behind the page's request: ask the pointer.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
    GdkModifierType state{};
    gdk_window_get_device_position(gtk_widget_get_window(window_), pointer, nullptr, nullptr, &state);
    // If the button is no longer down, for example because the release came before the page's
    // request, no move starts.
    if (!(state & GDK_BUTTON1_MASK)) return;
    // The saved press supplies the button, root position and real event time the move needs.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
}

void LinuxHost::toggle_maximize() {
    if (!window_) return;
    // The current maximized state comes from GTK, not from maximized_.
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) gtk_window_unmaximize(GTK_WINDOW(window_));
    else gtk_window_maximize(GTK_WINDOW(window_));
}

std::optional<std::string> LinuxHost::open_url(const std::string& url) {
    // Launched asynchronously so a slow handler never holds up the window.
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* res, gpointer) {
            GError* err = nullptr;
            // Launch failures only reach the log; the caller never learns of them.
            if (!g_app_info_launch_default_for_uri_finish(res, &err)) {
                log_warn("orvane::opener", std::string("无法打开链接：") + (err ? err->message : ""));
                if (err) g_error_free(err);
            }
        },
        nullptr);
    log_info("orvane::opener", "在系统浏览器中打开链接");
    // Always nullopt: no error is reported at call time, since the launch result comes later.
    return std::nullopt;
}

void LinuxHost::choose_save_path(const std::string& file_name,
                                 std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) {
    // The hook applies only when automation is on and a test path is set; otherwise the native
    // dialog is used.
    if (options_.automation && options_.test_save_path) {
        // Test hook: answers the dialog without showing it (automation mode only).
        const std::string& answer = *options_.test_save_path;
        // done gets (nullopt, nullopt) for a cancel, (failure, nullopt) for an error and (nullopt,
        // path) for a chosen path; "::cancel" gives the first.
        if (answer == "::cancel") return done(std::nullopt, std::nullopt);
        // Only absolute paths pass; for example an empty answer or "out.html" is a failure.
        if (answer.empty() || answer[0] != '/')
            return done(Outcome::failure(std::string(text::kInvalidSavePath) + "不是本地文件路径：" + answer),
                        std::nullopt);
        return done(std::nullopt, answer);
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, GTK_WINDOW(window_),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // With no dialog, done receives the failure at once.
    if (!dialog) return done(Outcome::failure(std::string(text::kDialogFailed) + "无法创建对话框"), std::nullopt);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), file_name.c_str());
    // The dialog asks before overwriting an existing file; it starts from the suggested name and
    // offers an *.html filter.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "HTML 文件");
    gtk_file_filter_add_pattern(filter, "*.html");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    // done moves to the heap for the response handler, which frees it through unique_ptr after its
    // one call.
    auto* callback = new std::function<void(std::optional<Outcome>, std::optional<std::string>)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(std::optional<Outcome>, std::optional<std::string>)>>
                             cb(static_cast<std::function<void(std::optional<Outcome>, std::optional<std::string>)>*>(
                                 data));
                         // Any response other than accept, such as closing the dialog, counts as a
                         // cancel.
                         if (response != GTK_RESPONSE_ACCEPT) {
                             (*cb)(std::nullopt, std::nullopt);
                         } else {
                             GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d));
                             char* path = file ? g_file_get_path(file) : nullptr;
                             // A location with no local path fails with its URI in the message.
                             if (!path) {
                                 char* uri = file ? g_file_get_uri(file) : nullptr;
                                 (*cb)(Outcome::failure(std::string(text::kInvalidSavePath) + "所选位置不是本地路径：" +
                                                        (uri ? uri : "")),
                                       std::nullopt);
                                 g_free(uri);
                             } else {
                                 (*cb)(std::nullopt, std::string(path));
                             }
                             g_free(path);
                             if (file) g_object_unref(file);
                         }
                         // The dialog has been owned since its creation; this unref releases it
                         // after its answer.
                         g_object_unref(d);
                     }),
                     callback);
    // Shown without a nested loop: the answer arrives through "response".
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Each download gets handlers for its destination, its finish and its failure; none of them needs
// the host object.
void LinuxHost::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                         // Errors creating the folder are ignored here.
                         std::string folder = downloads_folder();
                         std::error_code ec;
                         std::filesystem::create_directories(folder, ec);
                         // The suggested name is cleaned by safe_file_name and made unique in the
                         // folder with the current time; overwrite is also turned off, so WebKit
                         // does not replace an existing file.
                         std::string target = unique_download_path(folder, safe_file_name(suggested), g_get_real_time());
                         webkit_download_set_allow_overwrite(d, FALSE);
                         webkit_download_set_destination(d, target.c_str());
                         log_info("orvane::download", "下载保存到：" + target);
                         // TRUE tells WebKit the destination has been decided.
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                         const char* dest = webkit_download_get_destination(d);
                         log_info("orvane::download", std::string("下载完成：") + (dest ? dest : ""));
                     }),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* err, gpointer) {
                         log_warn("orvane::download", std::string("下载失败：") + (err ? err->message : ""));
                     }),
                     nullptr);
}

gboolean LinuxHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    // Requests for a new window never open one: openable URLs go to the system handler, and the
    // request is ignored either way.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && openable_url(uri)) self->open_url(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // A file dropped on the window would otherwise replace the page with the file.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Any file: navigation, matched case-insensitively, is refused; every other navigation
        // proceeds.
        if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
            log_info(kTarget, "忽略拖入窗口的文件");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    // Past this point only response decisions are handled; any other type keeps WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    bool attachment = false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
        // A Content-Disposition starting with "attachment" in any case marks a download, for
        // example "Attachment; filename=a.pdf".
        attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    }
    // Responses marked as attachments, or of a MIME type the view cannot show, are downloaded
    // instead of displayed; all others load normally.
    if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    return FALSE;
}

void LinuxHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<LinuxHost*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Orvane");
    // The session is told the shell's name and version.
    webkit_application_info_set_version(info, 0, 1, 24);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Automation never gets a new view: it always drives the shell's one view_.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                         return static_cast<LinuxHost*>(d)->view_;
                     }),
                     self);
    log_info("orvane::automation", "自动化会话已开始");
}

}  // namespace orvane::linux_platform
