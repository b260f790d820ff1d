#include "command_line.h"

#include <windows.h>

#include <algorithm>

namespace orvane::windows {

std::wstring quote_argument(std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each one
        // needs its own escape, and the quote one more.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote makes trailing backslashes a run before a quote too.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring join_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"";
    line.append(program);
    line.push_back(L'"');
    for (const std::wstring& arg : args) {
        line.push_back(L' ');
        line += quote_argument(arg);
    }
    return line;
}

namespace {

// The name of an entry. Hidden entries such as "=C:=C:\\work" start with '=', which
// belongs to their name.
std::wstring_view entry_name(std::wstring_view entry) {
    const std::size_t eq = entry.find(L'=', 1);
    return entry.substr(0, eq == std::wstring_view::npos ? entry.size() : eq);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
    const int r = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    return r - CSTR_EQUAL;
}

}  // namespace

std::wstring environment_block(const wchar_t* base, const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
    std::vector<std::wstring> entries;
    for (const wchar_t* p = base; p && *p; p += std::wcslen(p) + 1) {
        const std::wstring_view entry(p);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) {
            return compare_names(entry_name(entry), kv.first) == 0;
        });
        if (!replaced) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : extra) {
        // A later setting of the same name wins, as SetEnvironmentVariable would have it.
        std::erase_if(entries, [&](const std::wstring& e) { return compare_names(entry_name(e), name) == 0; });
        entries.push_back(name + L"=" + value);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return compare_names(entry_name(a), entry_name(b)) < 0;
    });
    std::wstring block;
    for (const std::wstring& e : entries) {
        block += e;
        block.push_back(L'\0');
    }
    // An empty block still needs its terminator after an (absent) first entry.
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace orvane::windows
