// Entry of the desktop shell on Windows: single-instance guard, log, facilities,
// window, message loop, in that order. Built only together with the WebView2 engine
// (webview2_view.cpp and its SDK; see the README's Windows section).
#include <windows.h>

#include <cstring>

#include "assets.h"
#include "bridge.h"
#include "commands.h"
#include "console.h"
#include "credential_store.h"
#include "executor.h"
#include "log.h"
#include "native.h"
#include "paths.h"
#include "preferences.h"
#include "single_instance.h"
#include "token_vault.h"
#include "web_view.h"
#include "win32_system.h"
#include "windows_host.h"

using namespace orvane;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Arguments are ignored, a second start's included.
    windows::SingleInstance guard(L"com.tallow.desktop");
    if (!guard.acquire()) {
        guard.signal_primary();
        return 0;
    }

    windows::prepare_standard_output();
    const AppPaths paths = resolve_app_paths();
    shell_log().open_file(paths.log_file);
    if (!shell_log().has_file()) log_warn("orvane", "无法写入日志文件，仅输出到标准输出：" + paths.log_file);

    windows::HostOptions options;
    if (auto base = native::env("ORVANE_API_BASE_URL")) {
        if (acceptable_api_base(*base)) options.api_base_override = base;
        else log_warn("orvane", "忽略无效的 ORVANE_API_BASE_URL");
    }
    options.decode = [](const EmbeddedAsset& asset) { return brotli_decompress(asset.data, asset.size); };

    windows::CredentialManagerStore secret_store;
    TokenVault vault(secret_store);
    PreferenceStores preferences(paths.preferences_dir());
    ExecutorState executor_state;
    windows::Win32ExecutorSystem executor_system;
    windows::WindowsHost host(paths, options, embedded_assets(), windows::webview2_factory());
    Bridge bridge(host, vault, nullptr, preferences);
    ExecutorLauncher launcher(
        executor_state, executor_system, [&vault] { return vault.load(); },
        [&bridge](std::string_view event, OrderedJson payload) { bridge.emit(event, std::move(payload)); },
        ORVANE_DEFAULT_AGENT_ROOT);
    bridge.set_launcher(&launcher);
    host.attach(&bridge);
    guard.listen([&host] { host.present(); });

    log_info("orvane", std::string("Orvane ") + std::string(kVersion) + " 启动");
    if (!host.create_window()) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    log_info("orvane", "Orvane 退出");
    guard.release();
    std::fflush(stdout);
    // A local publish may still be running on its worker threads; leaving without
    // running destructors keeps them from touching objects torn down under them.
    ExitProcess(0);
}
