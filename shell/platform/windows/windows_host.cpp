/*
 * Runs the main Win32 window that hosts the browser engine. create_window restores the saved
 * geometry, creates the window with this host as its creation parameter, then asks the factory for
 * a WebView whose events send page messages to the bridge and resource requests to serve.
 * window_proc finds the host again through the window's user data and forwards to handle, which
 * drains posted work, enforces the minimum size, resizes the view and turns WM_CLOSE into
 * close_down. Other threads hand work in through post, a mutex-guarded queue that the window
 * thread drains when kDrainPosted arrives. Once close_down sets closed_, queued and later work is
 * dropped. Geometry is stored in 96-DPI logical pixels and scaled to the window's DPI on the way
 * in and out.
 */
#include "windows_host.h"

#include <algorithm>
#include <thread>

#include "log.h"
#include "save_dialog.h"
#include "single_instance.h"
#include "url_opener.h"
#include "wide.h"

namespace orvane::windows {

namespace {
constexpr const char* kTarget = "orvane::window";
constexpr const wchar_t* kWindowClass = L"com.tallow.desktop.main";
// Private message that makes the window thread run the posted queue; the WM_APP range keeps it
// apart from system messages.
constexpr UINT kDrainPosted = WM_APP + 2;

// Sizes are kept in logical pixels; the window works in the system's.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }
// Inverse of scaled: at 144 DPI a 1500-pixel physical width is stored as MulDiv(1500, 96, 144) =
// 1000 logical pixels.
int logical(int physical, UINT dpi) { return MulDiv(physical, 96, static_cast<int>(dpi)); }
UINT window_dpi(HWND window) {
    // Before a window exists the system DPI is used. A zero answer falls back to 96, so the
    // divisor in logical is never zero.
    UINT dpi = window ? GetDpiForWindow(window) : GetDpiForSystem();
    return dpi ? dpi : 96;
}
}  // namespace

WindowsHost::WindowsHost(AppPaths paths, HostOptions options, AssetTable assets, WebViewFactory make_view)
    : paths_(std::move(paths)), options_(std::move(options)), assets_(assets), make_view_(std::move(make_view)) {}

WindowsHost::~WindowsHost() {
    if (window_) DestroyWindow(window_);
}

bool WindowsHost::create_window() {
    WindowGeometry geometry;
    auto states = load_window_states(paths_.window_state_file());
    if (states.error) log_warn(kTarget, "窗口状态文件无法使用，已按默认值打开：" + *states.error);
    // A missing entry or an unusable file leaves WindowGeometry's defaults in place.
    if (auto it = states.windows.find("main"); it != states.windows.end()) geometry = it->second;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The executable's own icon resource (id 1), when it has one.
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    // A class still registered from an earlier call is reused, not treated as a failure.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        log_error(kTarget, "无法注册窗口类：" + error_text(GetLastError()));
        return false;
    }
    const UINT dpi = window_dpi(nullptr);
    // The saved position is used only when both coordinates exist; otherwise the system places the
    // window. The size is always scaled, e.g. a 1000-wide logical window at 120 DPI opens 1250
    // pixels wide.
    const bool placed = geometry.x && geometry.y;
    // Passing this as the creation parameter lets window_proc store the host pointer at
    // WM_NCCREATE, before any later message needs it.
    window_ = CreateWindowExW(0, kWindowClass, L"Orvane", WS_OVERLAPPEDWINDOW,
                              placed ? scaled(*geometry.x, dpi) : CW_USEDEFAULT,
                              placed ? scaled(*geometry.y, dpi) : CW_USEDEFAULT, scaled(geometry.width, dpi),
                              scaled(geometry.height, dpi), nullptr, nullptr, wc.hInstance, this);
    if (!window_) {
        log_error(kTarget, "无法创建窗口：" + error_text(GetLastError()));
        return false;
    }
    ShowWindow(window_, geometry.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(window_);

    WebView::Events events;
    // Both handlers test bridge_ when they fire, so attach may happen before or after the view
    // exists.
    events.on_message = [this](const std::string& message) {
        if (bridge_) bridge_->on_message(message);
    };
    events.on_navigation_starting = [this] {
        // A new navigation tells the bridge the page is being replaced, so replies and
        // subscriptions of the old page are dropped.
        if (bridge_) bridge_->on_page_replaced();
    };
    events.serve = [this](const std::string& uri) { return serve(uri); };
    // The factory may call back after create_window has returned. On failure view_ stays null,
    // which is why every use of view_ in this file checks it first.
    make_view_(window_, std::move(events), [this](std::unique_ptr<WebView> view, std::string error) {
        if (!view) {
            log_error(kTarget, "无法启动浏览器引擎：" + error);
            return;
        }
        view_ = std::move(view);
        // The start script is added before navigating, so the IPC object and page key exist in the
        // first document the engine loads.
        if (bridge_) view_->add_start_script(bridge_user_script(options_.api_base_override, bridge_->page_key()));
        fit_view();
        view_->navigate(options_.start_uri);
        view_->focus();
    });
    return true;
}

void WindowsHost::present() { bring_to_front(window_); }

void WindowsHost::save_window_state() {
    if (!window_) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window_, &placement)) return;
    const UINT dpi = window_dpi(window_);
    // The normal (restored) rectangle, also while maximised.
    const RECT& r = placement.rcNormalPosition;
    WindowGeometry g;
    g.x = logical(r.left, dpi);
    g.y = logical(r.top, dpi);
    // Clamped to the minimum that WM_GETMINMAXINFO enforces, so a tiny saved size cannot reopen
    // below that limit.
    g.width = std::max(logical(r.right - r.left, dpi), kMinWidth);
    g.height = std::max(logical(r.bottom - r.top, dpi), kMinHeight);
    g.maximized = placement.showCmd == SW_SHOWMAXIMIZED || IsZoomed(window_);
    // The file is read again and only the main entry is replaced, which keeps any other entries it
    // holds.
    auto states = load_window_states(paths_.window_state_file());
    states.windows["main"] = g;
    if (!save_window_states(paths_.window_state_file(), states.windows))
        log_warn(kTarget, "无法保存窗口状态：" + paths_.window_state_file());
}

void WindowsHost::close_down() {
    {
        // Checked and set under the same lock that post uses. Once closed_ is true nothing new is
        // queued and pending work is discarded; a second call returns at once.
        std::lock_guard lock(posted_lock_);
        if (closed_) return;
        closed_ = true;
        posted_.clear();
    }
    // Geometry must be read before DestroyWindow, while the window still exists.
    save_window_state();
    // The bridge stops replying and delivering events before the view it scripts is released.
    if (bridge_) bridge_->shut_down();
    view_.reset();
    // DestroyWindow leads to WM_DESTROY, which clears window_ and posts the quit message that ends
    // the loop.
    if (window_) DestroyWindow(window_);
}

std::optional<WebResponse> WindowsHost::serve(const std::string& uri) {
    // Only the app's own scheme is answered; nullopt leaves any other URI to the engine.
    if (uri.rfind("orvane://app/", 0) != 0 && uri != "orvane://app") return std::nullopt;
    Resolved found = resolve_asset(assets_, uri);
    if (!found.asset) return std::nullopt;
    // Decoded bytes are cached by asset path, so each asset is decoded at most once. A failed
    // decode is not cached and is tried again on the next request.
    auto it = decoded_.find(found.asset->path);
    if (it == decoded_.end()) {
        // Without a decode function, every asset answers 500.
        auto plain = options_.decode ? options_.decode(*found.asset) : std::nullopt;
        if (!plain) {
            log_error("orvane::assets", std::string("资源解压失败：") + found.asset->path);
            return WebResponse{500, "text/plain; charset=utf-8", "corrupt asset"};
        }
        it = decoded_.emplace(found.asset->path, std::move(*plain)).first;
    }
    std::string mime = mime_type_for(found.asset->path);
    // Text types and JSON get an explicit UTF-8 charset; binary types are sent without one.
    if (mime.rfind("text/", 0) == 0 || mime == "application/json") mime += "; charset=utf-8";
    return WebResponse{200, mime, it->second};
}

void WindowsHost::eval_script(const std::string& script) {
    if (view_) view_->eval_script(script, [] {});
}

void WindowsHost::eval_script_then(const std::string& script, std::function<void()> done) {
    // Without a view, done runs at once so a caller waiting on it, such as the bridge's delivery
    // chain, still moves on.
    if (!view_) return done();
    view_->eval_script(script, std::move(done));
}

void WindowsHost::post(std::function<void()> fn) {
    bool wake = false;
    {
        std::lock_guard lock(posted_lock_);
        if (closed_) return;
        // A wake-up is posted only when the queue was empty. Three posts made before the drain
        // runs send one message and run in one batch.
        wake = posted_.empty();
        posted_.push_back(std::move(fn));
    }
    // One wake-up per batch: the window drains everything queued by then.
    if (wake) PostMessageW(window_, kDrainPosted, 0, 0);
}

void WindowsHost::drain_posted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(posted_lock_);
        // The queue is swapped out under the lock, so a task may call post without deadlock. Work
        // it posts finds posted_ empty and sends a fresh wake-up.
        batch.swap(posted_);
    }
    for (auto& fn : batch) {
        {
            std::lock_guard lock(posted_lock_);
            // Rechecked before each task: if one of them closes the window, the rest of the batch
            // is dropped.
            if (closed_) return;
        }
        fn();
    }
}

void WindowsHost::start_dragging() {
    // The page's header strips move the window as its title bar would.
    ReleaseCapture();
    // Releasing capture and then sending a caption click hands the drag to the system's move loop.
    SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void WindowsHost::toggle_maximize() { ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE); }

std::optional<std::string> WindowsHost::open_url(const std::string& url) {
    auto err = open_with_system(url);
    if (err) log_warn("orvane::opener", *err);
    else log_info("orvane::opener", "在系统浏览器中打开链接");
    return err;
}

void WindowsHost::choose_save_path(const std::string& file_name,
                                   std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) {
    // The dialog runs its own message loop on a worker, so the window keeps running.
    try {
        // file_name and done are copied into the thread, so the caller's arguments may go out of
        // scope. The result goes back through post, so done runs on the window thread. If the
        // window closes first, post drops it and done never runs.
        std::thread([this, file_name, done]() mutable {
            SaveChoice choice = show_save_dialog(window_, file_name);
            post([choice = std::move(choice), done = std::move(done)] {
                switch (choice.kind) {
                    case SaveChoice::Kind::Chosen: return done(std::nullopt, choice.path);
                    case SaveChoice::Kind::Cancelled: return done(std::nullopt, std::nullopt);
                    case SaveChoice::Kind::NotAFilePath:
                        return done(Outcome::failure(std::string(text::kInvalidSavePath) + choice.reason), std::nullopt);
                    case SaveChoice::Kind::DialogFailed:
                        return done(Outcome::failure(std::string(text::kDialogFailed) + choice.reason), std::nullopt);
                }
            });
        }).detach();
    } catch (const std::exception& e) {
        // std::thread throws when no thread can be started; the failure is then reported
        // synchronously.
        done(Outcome::failure(std::string(text::kDialogFailed) + e.what()), std::nullopt);
    }
}

void WindowsHost::fit_view() {
    if (!view_) return;
    RECT bounds{};
    GetClientRect(window_, &bounds);
    view_->set_bounds(bounds);
}

LRESULT CALLBACK WindowsHost::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE is among the first messages a new window receives; storing the host pointer here
    // makes it available to all later ones.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before CreateWindowExW has returned, or after WM_DESTROY has cleared
    // window_, get default handling.
    if (!self || !self->window_) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT WindowsHost::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kDrainPosted: drain_posted(); return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            const UINT dpi = window_dpi(window_);
            info->ptMinTrackSize.x = scaled(kMinWidth, dpi);
            info->ptMinTrackSize.y = scaled(kMinHeight, dpi);
            return 0;
        }
        case WM_SIZE: fit_view(); return 0;
        case WM_SETFOCUS:
            if (view_) view_->focus();
            return 0;
        // Closing goes through close_down instead of default handling, so the geometry is saved
        // and the bridge stopped first.
        case WM_CLOSE: close_down(); return 0;
        case WM_DESTROY:
            // Cleared so that the destructor and close_down do not destroy the window a second
            // time.
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace orvane::windows
