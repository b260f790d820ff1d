// Entry of the desktop shell on Linux: single-instance guard, log, facilities,
// window, event loop, in that order.
#include <gtk/gtk.h>
#include <glib-unix.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bridge.h"
#include "commands.h"
#include "executor.h"
#include "linux_host.h"
#include "log.h"
#include "native.h"
#include "paths.h"
#include "posix_system.h"
#include "preferences.h"
#include "secret_store.h"
#include "single_instance.h"
#include "token_vault.h"

using namespace orvane;

int main(int argc, char** argv) {
    // Other arguments (a second start's, or those a WebDriver adds) are ignored.
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;

    const AppPaths paths = resolve_app_paths();

    linux_platform::SingleInstance guard(paths.runtime_dir);
    if (!guard.acquire()) {
        guard.signal_primary();
        return 0;
    }

    shell_log().open_file(paths.log_file);
    if (!shell_log().has_file()) log_warn("orvane", "无法写入日志文件，仅输出到标准输出：" + paths.log_file);

    if (!gtk_init_check(nullptr, nullptr)) {
        log_error("orvane", "无法启动图形界面（没有可用的显示）");
        return 1;
    }

    linux_platform::HostOptions options;
    options.automation = automation;
    if (auto base = native::env("ORVANE_API_BASE_URL")) {
        if (acceptable_api_base(*base)) options.api_base_override = base;
        else log_warn("orvane", "忽略无效的 ORVANE_API_BASE_URL");
    }
    if (automation) options.test_save_path = native::env("ORVANE_TEST_SAVE_PATH");

    linux_platform::SecretServiceStore secret_store;
    TokenVault vault(secret_store);
    PreferenceStores preferences(paths.preferences_dir());
    ExecutorState executor_state;
    PosixExecutorSystem executor_system;
    linux_platform::LinuxHost host(paths, options);
    Bridge bridge(host, vault, nullptr, preferences);
    ExecutorLauncher launcher(
        executor_state, executor_system, [&vault] { return vault.load(); },
        [&bridge](std::string_view event, OrderedJson payload) { bridge.emit(event, std::move(payload)); },
        ORVANE_DEFAULT_AGENT_ROOT);
    bridge.set_launcher(&launcher);
    host.attach(&bridge);

    guard.listen([&host] { host.present(); });
    auto quit = +[](gpointer host_ptr) -> gboolean {
        static_cast<linux_platform::LinuxHost*>(host_ptr)->close_down();
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, &host);
    g_unix_signal_add(SIGINT, quit, &host);

    log_info("orvane", std::string("Orvane ") + std::string(kVersion) + " 启动" + (automation ? "（自动化模式）" : ""));
    host.create_window();
    gtk_main();
    log_info("orvane", "Orvane 退出");
    guard.release();
    std::fflush(stdout);
    // A local publish may still be running on its worker threads; leaving
    // without running destructors keeps them from touching objects torn down
    // under them. The executor and its browser carry on as separate processes.
    _exit(0);
}
