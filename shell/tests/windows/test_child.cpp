// A child process for the Win32 layer's tests, started by them:
//   orvane_test_child echo ARGS...   prints each argument on its own line of
//                                    standard output, as UTF-8
//   orvane_test_child instance KEY   starts as the shell would: exits 1 when it is
//                                    the first, 0 when it told the first, 2 when
//                                    none answered
//   orvane_test_child log FILE TEXT  logs TEXT to standard output and to FILE
//   (more modes are added by the tests that need them)
#include <windows.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "log.h"
#include "single_instance.h"
#include "wide.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 64;
    const std::wstring mode = argv[1];
    if (mode == L"echo") {
        for (int i = 2; i < argc; ++i) {
            const std::string line = orvane::windows::narrow_lossy(argv[i]) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        return 0;
    }
    if (mode == L"instance" && argc == 3) {
        orvane::windows::SingleInstance guard(argv[2]);
        if (guard.acquire()) return 1;
        return guard.signal_primary() ? 0 : 2;
    }
    if (mode == L"log" && argc == 4) {
        orvane::windows::prepare_standard_output();
        orvane::shell_log().open_file(orvane::windows::narrow_lossy(argv[2]));
        orvane::log_info("child", orvane::windows::narrow_lossy(argv[3]));
        return orvane::shell_log().has_file() ? 0 : 3;
    }
    return 64;
}
