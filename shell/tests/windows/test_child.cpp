// A child process for the Win32 layer's tests, started by them:
//   orvane_test_child echo ARGS...   prints each argument on its own line of
//                                    standard output, as UTF-8
//   orvane_test_child instance KEY   starts as the shell would: exits 1 when it is
//                                    the first, 0 when it told the first, 2 when
//                                    none answered
//   orvane_test_child log FILE TEXT  logs TEXT to standard output and to FILE
//   orvane_test_child -m ARGS...     behaves as the local executor would: prints
//       "argv=" and ARGS joined by spaces, "cwd=" its working folder, then
//       "pythonpath=" and "token=" with those variables; then ORVANE_CHILD_LINES
//       numbered lines to each of standard output and standard error, then
//       ORVANE_CHILD_LAST_ERROR (when set) on standard error, and exits with
//       ORVANE_CHILD_EXIT (a signed decimal, 0 when unset)
//   orvane_test_child record FILE ARGS...  writes each argument on its own line
//       to FILE, which appears whole (a URL handler registered by the tests)
//   orvane_test_child report FILE HANDLE PATH [EVENT]
//       writes to FILE the kinds of its standard handles and whether the handle
//       numbered HANDLE (decimal) is the file PATH, that is whether it was
//       inherited; with EVENT, first waits for that named event and says
//       whether it came. FILE appears whole, in one rename.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "log.h"
#include "single_instance.h"
#include "wide.h"

namespace {

std::string variable(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? orvane::windows::narrow_lossy(v) : "(unset)";
}

void put(FILE* stream, const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
}

int fake_executor(int argc, wchar_t** argv) {
    std::string args;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) args += ' ';
        args += orvane::windows::narrow_lossy(argv[i]);
    }
    put(stdout, "argv=" + args);
    wchar_t folder[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, folder);
    put(stdout, "cwd=" + orvane::windows::narrow_lossy(std::wstring_view(folder, n)));
    put(stdout, "pythonpath=" + variable(L"PYTHONPATH"));
    put(stdout, "token=" + variable(L"TALLOW_ACCESS_TOKEN"));
    const wchar_t* lines = _wgetenv(L"ORVANE_CHILD_LINES");
    const long count = lines ? std::wcstol(lines, nullptr, 10) : 0;
    // Long enough lines that both pipes fill many times over.
    const std::string filler(100, 'x');
    for (long i = 0; i < count; ++i) {
        put(stdout, "out " + std::to_string(i) + " " + filler);
        put(stderr, "err " + std::to_string(i) + " " + filler);
    }
    if (const wchar_t* last = _wgetenv(L"ORVANE_CHILD_LAST_ERROR")) put(stderr, orvane::windows::narrow_lossy(last));
    std::fflush(stdout);
    std::fflush(stderr);
    const wchar_t* code = _wgetenv(L"ORVANE_CHILD_EXIT");
    ExitProcess(static_cast<UINT>(code ? std::wcstol(code, nullptr, 10) : 0));
}

const char* kind(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_CHAR: return "char";
        case FILE_TYPE_PIPE: return "pipe";
        case FILE_TYPE_DISK: return "disk";
        default: return "unknown";
    }
}

int report(int argc, wchar_t** argv) {
    if (argc < 5) return 64;
    const std::wstring file = argv[2];
    std::string text;
    if (argc > 5) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, argv[5]);
        const bool came = event && WaitForSingleObject(event, 20000) == WAIT_OBJECT_0;
        text += came ? "released\n" : "not released\n";
    }
    text += std::string("stdin=") + kind(STD_INPUT_HANDLE) + " stdout=" + kind(STD_OUTPUT_HANDLE) +
            " stderr=" + kind(STD_ERROR_HANDLE) + "\n";
    // A handle value this process never received is either invalid or some other
    // object of its own: only the inherited one leads to PATH.
    HANDLE stray = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[3], nullptr, 10)));
    wchar_t name[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(stray, name, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    const std::wstring held = n > 0 && n < MAX_PATH * 4 ? std::wstring(name, n) : L"";
    const std::wstring expected = argv[4];
    const bool same = held.size() >= expected.size() &&
                      CompareStringOrdinal(held.c_str() + held.size() - expected.size(), -1, expected.c_str(), -1,
                                           TRUE) == CSTR_EQUAL;
    text += same ? "stray=held\n" : "stray=not held\n";
    const std::wstring partial = file + L".part";
    HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 65;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
    return MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 66;
}

}  // namespace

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
    if (mode == L"-m") return fake_executor(argc, argv);
    if (mode == L"report") return report(argc, argv);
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
