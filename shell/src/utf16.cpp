/*
 * Converts between UTF-8 strings and UTF-16 little-endian byte buffers, and rejects malformed
 * input in either direction instead of repairing it. One UTF-8 scalar reader, next_scalar, backs
 * both is_valid_utf8 and encode_le, so the two accept the same text. decode_le pairs surrogates
 * itself and writes UTF-8 through append_utf8. On any failure the output is emptied and only the
 * error is returned.
 */
#include "utf16.h"

namespace orvane::utf16 {
namespace {

// Decodes one scalar value at s[i]; returns its length or 0 when malformed.
std::size_t next_scalar(const unsigned char* s, std::size_t n, std::size_t i, char32_t& out) {
    unsigned char c = s[i];
    if (c < 0x80) { out = c; return 1; }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte sets the sequence length, the payload bits and the smallest value that length
    // may encode. For example, 0xC3 gives len 2, cp 3 and min 0x80. A continuation byte (10xxxxxx)
    // or a byte 0xF8 or above falls through to return 0.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the input is malformed, so no byte at or past n is read.
    if (i + len > n) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below min 0x80), values above U+10FFFF
    // and surrogate code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

// Callers pass only scalar values up to 0x10FFFF, so four bytes is the longest form written.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The low byte goes first, which gives little-endian order.
void push_unit(std::vector<unsigned char>& out, char32_t unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
}

}  // namespace

bool is_valid_utf8(const char* s, std::size_t n) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    for (std::size_t i = 0; i < n;) {
        char32_t cp;
        std::size_t len = next_scalar(u, n, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

Encoded encode_le(const std::string& utf8) {
    Encoded result;
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        std::size_t len = next_scalar(u, utf8.size(), i, cp);
        if (len == 0) {
            // Any units already written for earlier characters are dropped, so a failed result
            // never carries partial bytes.
            result.bytes.clear();
            result.error = "令牌不是有效的 UTF-8 文本";
            return result;
        }
        i += len;
        // A supplementary value is split into a surrogate pair. For example, U+1F600 gives v
        // 0xF600, then 0xD83D for the high unit and 0xDE00 for the low unit.
        if (cp >= 0x10000) {
            char32_t v = cp - 0x10000;
            push_unit(result.bytes, 0xD800 + (v >> 10));
            push_unit(result.bytes, 0xDC00 + (v & 0x3FF));
        } else {
            push_unit(result.bytes, cp);
        }
    }
    return result;
}

Decoded decode_le(const unsigned char* data, std::size_t size) {
    Decoded result;
    // An odd count cannot hold whole code units, so nothing is decoded.
    if (size % 2 != 0) {
        result.error = "凭据内容不是有效的 UTF-16：字节数为奇数";
        return result;
    }
    const std::size_t units = size / 2;
    auto unit_at = [&](std::size_t k) -> char32_t { return data[2 * k] | (data[2 * k + 1] << 8); };
    for (std::size_t k = 0; k < units; ++k) {
        char32_t u = unit_at(k);
        // A high surrogate counts only when a low one follows it directly. The pair is combined
        // into one scalar and k skips past both units.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < units) {
                char32_t low = unit_at(k + 1);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    append_utf8(result.text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    ++k;
                    continue;
                }
            }
            result.text.clear();
            result.error = "凭据内容不是有效的 UTF-16：存在不成对的代理项";
            return result;
        }
        // A low surrogate reaching this point had no high surrogate before it.
        if (u >= 0xDC00 && u <= 0xDFFF) {
            result.text.clear();
            result.error = "凭据内容不是有效的 UTF-16：存在不成对的代理项";
            return result;
        }
        append_utf8(result.text, u);
    }
    return result;
}

}  // namespace orvane::utf16
