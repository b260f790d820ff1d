// Command lines and environment blocks for CreateProcessW. Windows hands a child
// one string, and each program splits it again itself: these produce the string
// that CommandLineToArgvW and the C runtime both split back into exactly the
// arguments given.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::windows {

// One argument, quoted only when it has to be (empty, white space or a quote).
std::wstring quote_argument(std::wstring_view arg);

// The program followed by its arguments. The program is the first word, which
// both parsers read without escapes: it is always quoted (a path cannot hold '"').
std::wstring join_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// A CREATE_UNICODE_ENVIRONMENT block: the entries of `base` (a block as
// GetEnvironmentStringsW gives it) with `extra` set on top, a name replacing any
// entry whose name differs only in case, sorted by name the way Windows keeps
// its own blocks, ending in two NULs.
std::wstring environment_block(const wchar_t* base, const std::vector<std::pair<std::wstring, std::wstring>>& extra);

}  // namespace orvane::windows
