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
    if (mode == L"record") {
        // record FILE ARGS...: writes each argument on its own line to FILE, whole or
        // not at all, so a test waiting for FILE never reads it half-written.
        if (argc < 3) return 64;
        std::string text;
        for (int i = 3; i < argc; ++i) text += orvane::windows::narrow_lossy(argv[i]) + "\n";
        const std::wstring partial = std::wstring(argv[2]) + L".partial";
        FILE* out = _wfopen(partial.c_str(), L"wb");
        if (!out) return 70;
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) != 0 || !written) return 70;
        return MoveFileExW(partial.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING) ? 0 : 70;
    }
    return 64;
}
