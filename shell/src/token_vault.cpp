/*
 * Moves the access token between UTF-8 text and the UTF-16LE bytes that SecretStore holds. load
 * reads the stored bytes and decodes them. save encodes the text and checks the code-unit limit
 * before it writes anything.
 */
#include "token_vault.h"

#include "utf16.h"

namespace orvane {

TokenVault::Loaded TokenVault::load() {
    Loaded result;
    auto read = store_.read();
    if (read.error) {
        result.error = read.error;
        return result;
    }
    // A missing credential is not an error: the result comes back with neither token nor error
    // set.
    if (!read.found) return result;
    auto decoded = utf16::decode_le(read.bytes.data(), read.bytes.size());
    if (decoded.error) {
        result.error = decoded.error;
        return result;
    }
    result.token = std::move(decoded.text);
    return result;
}

std::optional<std::string> TokenVault::save(const std::string& token) {
    auto encoded = utf16::encode_le(token);
    if (encoded.error) return encoded.error;
    // Each code unit takes two bytes, so an emoji that is four bytes in UTF-8 counts as two units
    // against kMaxTokenUnits.
    if (encoded.bytes.size() / 2 > utf16::kMaxTokenUnits)
        return "令牌过长：凭据最多容纳 " + std::to_string(utf16::kMaxTokenUnits) + " 个 UTF-16 码元，实际为 " +
               std::to_string(encoded.bytes.size() / 2);
    return store_.write(encoded.bytes);
}

}  // namespace orvane
