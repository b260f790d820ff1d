// UTF-8 (the shell's text everywhere) and UTF-16 (every Win32 "W" call), and the
// system's own descriptions of its error codes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::windows {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// Nothing when `wide` is not valid UTF-16 (a lone surrogate).
std::optional<std::string> narrow(std::wstring_view wide);
// Like narrow, with U+FFFD for what is not valid.
std::string narrow_lossy(std::wstring_view wide);

// FormatMessage's text for a Win32 error code, without its line ending; the code
// in decimal when the system has no text for it.
std::string error_text(DWORD code);
// The same for an HRESULT.
std::string hresult_text(HRESULT hr);

}  // namespace orvane::windows
