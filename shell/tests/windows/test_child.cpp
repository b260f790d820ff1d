// A child process for the Win32 layer's tests, started by them:
//   orvane_test_child echo ARGS...   prints each argument on its own line of
//                                    standard output, as UTF-8
//   (more modes are added by the tests that need them)
#include <windows.h>

#include <cstdio>
#include <string>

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
    return 64;
}
