/*
 * Converts between UTF-8 and UTF-16 with the two-call pattern of the Win32 conversion functions:
 * first ask for the length, then fill a string of exactly that size. It also turns Win32 error
 * codes and HRESULTs into the system's own text, trimmed.
 */
#include "wide.h"

namespace orvane::windows {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {
std::optional<std::string> convert(std::wstring_view wide, DWORD flags) {
    // Empty input returns early because a zero length makes the conversion call fail, which would
    // read as invalid text.
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}
}  // namespace

// WC_ERR_INVALID_CHARS makes a lone surrogate fail the length call, so n is 0 and the result is
// nothing.
std::optional<std::string> narrow(std::wstring_view wide) { return convert(wide, WC_ERR_INVALID_CHARS); }

std::string narrow_lossy(std::wstring_view wide) { return convert(wide, 0).value_or(std::string()); }

std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    // Strips the trailing line break, spaces and periods of the system's texts, e.g. "Access is
    // denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return narrow_lossy(text);
}

std::string hresult_text(HRESULT hr) {
    // Win32 errors wrapped in an HRESULT read best as themselves.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return error_text(HRESULT_CODE(hr));
    return error_text(static_cast<DWORD>(hr));
}

}  // namespace orvane::windows
