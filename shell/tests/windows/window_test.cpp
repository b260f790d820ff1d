// The shell's own windows: these need a desktop, so they run under Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include "single_instance.h"
#include "wide.h"

using namespace orvane;

namespace {

// The class's procedure is DefWindowProcW and the window is created without WS_VISIBLE, so it
// starts hidden and any showing or focusing afterwards can only come from bring_to_front.
TEST(SingleInstanceGuard, BringingToFrontShowsAndFocusesTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"orvane-test-main";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Orvane", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window) << windows::error_text(GetLastError());
    // Checked first so that the later expectations prove bring_to_front made the window visible
    // rather than finding it so.
    ASSERT_FALSE(IsWindowVisible(window));
    windows::bring_to_front(window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(window);
}

}  // namespace

// The main window with a stand-in for the browser engine: what the host asks of the
// engine and what it does with the engine's events. The engine itself (WebView2)
// is not part of this build.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "file_io.h"
#include "native.h"
#include "preferences.h"
#include "token_vault.h"
#include "windows_host.h"

namespace {

struct RecordingView : windows::WebView {
    std::vector<std::string> start_scripts, navigations, scripts;
    RECT bounds{};
    void add_start_script(const std::string& s) override { start_scripts.push_back(s); }
    void navigate(const std::string& uri) override { navigations.push_back(uri); }
    void eval_script(const std::string& s, std::function<void()> done) override {
        scripts.push_back(s);
        done();
    }
    void set_bounds(const RECT& r) override { bounds = r; }
    void focus() override {}
};

// Store with nothing in it: read gives a default Read, and write and remove both return an empty
// optional.
struct NoSecrets : SecretStore {
    Read read() override { return {}; }
    std::optional<std::string> write(const std::vector<unsigned char>&) override { return std::nullopt; }
    std::optional<std::string> remove() override { return std::nullopt; }
};

// Handles this thread's messages until `done` holds or a generous bound passes.
template <typename Pred>
bool pump_until(Pred done) {
    // Twenty seconds bounds a test that would otherwise hang when the awaited condition never
    // comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Sleeps up to 50 ms until any message arrives, so the loop does not spin, then drains
        // everything queued before testing done again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message ends the pump; the result is whatever done says at that moment.
            if (msg.message == WM_QUIT) return done();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Two tiny assets; make_host passes AssetTable{kAssets, 2}, so that count must match this array.
const unsigned char kIndex[] = {'<', 'h', 't', 'm', 'l', '>'};
const unsigned char kScript[] = {'j', 's'};
const EmbeddedAsset kAssets[] = {{"/index.html", kIndex, sizeof kIndex}, {"/assets/app.js", kScript, sizeof kScript}};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds non-ASCII characters so paths go through wide and UTF-8
        // conversion, and the process id keeps parallel runs apart; remove_all clears leftovers of
        // an earlier run.
        dir = std::filesystem::temp_directory_path() / (L"orvane-窗口-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::remove_all(dir);
        paths = windows_app_paths(path_utf8(dir), path_utf8(dir));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The default decode counts its calls in decodes and prefixes "decoded:", so tests see both
    // that an asset was decoded and how often. The engine factory keeps the host's events, hands
    // back a RecordingView through ready at once with an empty string, and keeps a raw pointer to
    // it in view.
    std::unique_ptr<windows::WindowsHost> make_host(windows::HostOptions options = {}) {
        if (!options.decode)
            options.decode = [this](const EmbeddedAsset& a) -> std::optional<std::string> {
                ++decodes;
                return "decoded:" + std::string(reinterpret_cast<const char*>(a.data), a.size);
            };
        return std::make_unique<windows::WindowsHost>(
            paths, std::move(options), AssetTable{kAssets, 2},
            [this](HWND, windows::WebView::Events e, std::function<void(std::unique_ptr<windows::WebView>, std::string)> ready) {
                events = std::move(e);
                auto v = std::make_unique<RecordingView>();
                view = v.get();
                ready(std::move(v), "");
            });
    }

    std::filesystem::path dir;
    AppPaths paths;
    windows::WebView::Events events;
    // Owned by the host after ready; only valid while the host lives.
    RecordingView* view = nullptr;
    int decodes = 0;
};

TEST_F(MainWindow, OpensAtItsDefaultsWithTheBridgeScriptAndThePage) {
    NoSecrets secrets;
    TokenVault vault(secrets);
    PreferenceStores prefs(path_utf8(dir));
    auto host = make_host();
    Bridge bridge(*host, vault, nullptr, prefs);
    host->attach(&bridge);
    ASSERT_TRUE(host->create_window());

    wchar_t title[32] = {};
    GetWindowTextW(host->window(), title, 32);
    EXPECT_EQ(std::wstring(title), L"Orvane");
    RECT r{};
    GetWindowRect(host->window(), &r);
    // With nothing saved, the window opens at 1280 by 820 and may not be dragged below 1024 by
    // 680.
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 820);
    MINMAXINFO limits{};
    SendMessageW(host->window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 1024);
    EXPECT_EQ(limits.ptMinTrackSize.y, 680);

    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->start_scripts.size(), 1u);
    // The single start script must carry the bridge's page key.
    EXPECT_NE(view->start_scripts[0].find(bridge.page_key()), std::string::npos);
    EXPECT_EQ(view->navigations, std::vector<std::string>{"orvane://app/index.html"});
    RECT client{};
    GetClientRect(host->window(), &client);
    EXPECT_EQ(view->bounds.right, client.right);

    // A message from the page is answered through the engine.
    events.on_message(R"({"id":7,"key":")" + bridge.page_key() + R"(","cmd":"load_token","args":{}})");
    // Pumping lets a reply queued for the window thread run before the view's scripts are checked.
    ASSERT_TRUE(pump_until([&] { return !view->scripts.empty(); }));
    // The answer's script must mention the request id 7.
    EXPECT_NE(view->scripts.back().find("7"), std::string::npos) << view->scripts.back();
    host->close_down();
}

TEST_F(MainWindow, KeepsItsGeometryAcrossStarts) {
    WindowGeometry saved;
    saved.x = 40;
    saved.y = 30;
    saved.width = 1100;
    saved.height = 700;
    // Saves 40,30 at 1100 by 700 under "main" before the host starts, so the host must read it
    // back.
    ASSERT_TRUE(save_window_states(paths.window_state_file(), {{"main", saved}}));
    auto host = make_host();
    ASSERT_TRUE(host->create_window());
    WINDOWPLACEMENT placement{sizeof placement};
    ASSERT_TRUE(GetWindowPlacement(host->window(), &placement));
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 1100);
    EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 700);

    // Made smaller than allowed by a program, then closed: the minimum is what is kept.
    SetWindowPos(host->window(), nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    // SendMessageW handles the close before returning, so the window is gone and its state written
    // when the next lines look.
    SendMessageW(host->window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(host->window()));
    auto states = load_window_states(paths.window_state_file());
    ASSERT_TRUE(states.windows.count("main"));
    // The window was set to 900 by 600, below the minimum, yet at least 1024 by 680 is stored.
    EXPECT_GE(states.windows["main"].width, 1024);
    EXPECT_GE(states.windows["main"].height, 680);
    EXPECT_TRUE(states.windows["main"].x);
    EXPECT_FALSE(states.windows["main"].maximized);
}

TEST_F(MainWindow, WorkPostedFromOtherThreadsRunsInOrderUntilClose) {
    auto host = make_host();
    ASSERT_TRUE(host->create_window());
    const DWORD window_thread = GetCurrentThreadId();
    std::vector<int> order;
    std::atomic<bool> wrong_thread{false};
    // The thread posts all 100 closures and is joined before any message is pumped, so every one
    // is queued before the first runs.
    std::thread([&] {
        for (int i = 0; i < 100; ++i)
            host->post([&, i] {
                // The atomic flag records a closure running off the window's thread.
                if (GetCurrentThreadId() != window_thread) wrong_thread = true;
                order.push_back(i);
            });
    }).join();
    ASSERT_TRUE(pump_until([&] { return order.size() == 100; }));
    EXPECT_FALSE(wrong_thread);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

    host->close_down();
    // Once closed, nothing posted runs: the bridge's late events must not reach a gone page.
    host->post([&] { order.push_back(-1); });
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(order.size(), 100u);
}

TEST_F(MainWindow, ServesThePageWithItsFallbacksDecodingEachAssetOnce) {
    auto host = make_host();
    auto index = host->serve("orvane://app/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
    EXPECT_EQ(index->body, "decoded:<html>");
    // A client route falls back to the index page; the decoded bytes are reused.
    auto route = host->serve("orvane://app/admin/users?x=1#y");
    // A path with no asset, even with a query and fragment, gets the index page.
    ASSERT_TRUE(route);
    EXPECT_EQ(route->body, "decoded:<html>");
    // One decode across both requests: the index's decoded text is kept and reused.
    EXPECT_EQ(decodes, 1);
    // rfind at position 0 is a prefix test, so the type may carry parameters after
    // "text/javascript".
    EXPECT_EQ(host->serve("orvane://app/assets/app.js")->mime_type.rfind("text/javascript", 0), 0u);
    // Another scheme and host gets no response at all.
    EXPECT_FALSE(host->serve("https://example.com/index.html"));

    // When decoding fails the page is answered with status 500.
    windows::HostOptions broken;
    broken.decode = [](const EmbeddedAsset&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(make_host(std::move(broken))->serve("orvane://app/index.html")->status, 500);
}

}  // namespace
