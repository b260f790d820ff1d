// The token is kept as UTF-16 little-endian bytes so that the length limit
// and the encoding rules of the credential are the same on every platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane::utf16 {

inline constexpr std::size_t kMaxTokenUnits = 1280;

struct Encoded {
    std::vector<unsigned char> bytes;  // little-endian code units, no terminator
    std::optional<std::string> error;
};

// UTF-8 text -> UTF-16LE bytes. Fails on invalid UTF-8.
Encoded encode_le(const std::string& utf8);

struct Decoded {
    std::string text;
    std::optional<std::string> error;
};

// UTF-16LE bytes -> UTF-8 text. Fails on an odd byte count or an unpaired surrogate.
Decoded decode_le(const unsigned char* data, std::size_t size);

// Whether `s` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(const char* s, std::size_t n);

}  // namespace orvane::utf16
