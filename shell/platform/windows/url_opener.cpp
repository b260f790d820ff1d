#include "url_opener.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "wide.h"

namespace orvane::windows {

namespace {

// The handler gets the address through its registered command line, usually as
// "%1" in quotes. A double quote in the address would end that argument early and
// let the rest of a page-supplied link become further options of the browser, and
// a line break could end the command. Neither may stand in an address unescaped, so
// escaping them changes nothing for a well-formed link.
std::string escape_for_command_line(const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c == '"' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> open_with_system(const std::string& url) {
    // Shell handlers may be COM objects that expect an apartment; a thread that
    // already has one keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring target = widen(escape_for_command_line(url));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box of the system's: the caller reports the failure. NOASYNC: the
    // handler has been started (or has failed) when the call returns.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool ok = ShellExecuteExW(&info);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (ok) return std::nullopt;
    // Some failures leave only the old-style code in hInstApp.
    DWORD reported = code;
    if (reported == ERROR_SUCCESS) {
        switch (static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp))) {
            case SE_ERR_NOASSOC: reported = ERROR_NO_ASSOCIATION; break;
            case SE_ERR_FNF: reported = ERROR_FILE_NOT_FOUND; break;
            case SE_ERR_PNF: reported = ERROR_PATH_NOT_FOUND; break;
            case SE_ERR_ACCESSDENIED: reported = ERROR_ACCESS_DENIED; break;
            case SE_ERR_OOM: reported = ERROR_NOT_ENOUGH_MEMORY; break;
            default: reported = ERROR_GEN_FAILURE; break;
        }
    }
    return "无法打开链接：" + error_text(reported);
}

}  // namespace orvane::windows
