/*
 * Checks the UTF-16 little-endian encoder and decoder, the UTF-8 validator, and TokenVault, which
 * is built on them. MemoryStore implements SecretStore in memory: it keeps the last bytes written,
 * and when fail is set it answers every call with the same error. The tests can therefore inspect
 * exactly what TokenVault stores and how it passes store errors on. The vault cases cover an empty
 * store, the length limit counted in UTF-16 units, bytes that are not valid UTF-16, and a failing
 * store.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "token_vault.h"
#include "utf16.h"

using namespace orvane;

namespace {

class MemoryStore : public SecretStore {
public:
    // A failing store reports only the error; an empty one leaves found false with no error.
    Read read() override {
        Read r;
        if (fail) r.error = "keyring locked";
        else if (stored) {
            r.found = true;
            r.bytes = *stored;
        }
        return r;
    }
    std::optional<std::string> write(const std::vector<unsigned char>& bytes) override {
        if (fail) return "keyring locked";
        stored = bytes;
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        if (fail) return "keyring locked";
        stored.reset();
        return std::nullopt;
    }
    // An empty optional means nothing is stored, which is not the same as an empty byte vector.
    std::optional<std::vector<unsigned char>> stored;
    bool fail = false;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Utf16, EncodesLittleEndianWithSurrogatePairs) {
    auto e = utf16::encode_le("A中😀");
    ASSERT_FALSE(e.error);
    // A is 0x0041, 中 is U+4E2D, and U+1F600 becomes the pair D83D DE00; each unit is written low
    // byte first.
    std::vector<unsigned char> expect{0x41, 0x00, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(e.bytes, expect);
    auto d = utf16::decode_le(e.bytes.data(), e.bytes.size());
    ASSERT_FALSE(d.error);
    EXPECT_EQ(d.text, "A中😀");
}

TEST(Utf16, RejectsMalformedSecrets) {
    const std::vector<std::vector<unsigned char>> bad = {
        {0x41, 0x00, 0x42},              // odd byte count
        {0x3D, 0xD8},                    // high surrogate at the end
        {0x3D, 0xD8, 0x41, 0x00},        // high surrogate followed by a normal unit
        {0x00, 0xDE, 0x41, 0x00},        // lone low surrogate
    };
    for (const auto& bytes : bad) {
        auto d = utf16::decode_le(bytes.data(), bytes.size());
        EXPECT_TRUE(d.error);
        EXPECT_TRUE(d.text.empty());
    }
}

TEST(Utf16, ValidatesUtf8) {
    EXPECT_TRUE(utf16::is_valid_utf8("héllo 中文 😀", std::strlen("héllo 中文 😀")));
    // Rejected: a byte never valid in UTF-8, an overlong two-byte form, an encoded surrogate, a
    // truncated three-byte sequence, and a code point above U+10FFFF.
    for (std::string bad : {std::string("\xff"), std::string("\xc0\xaf"), std::string("\xed\xa0\x80"),
                            std::string("\xe4\xb8"), std::string("\xf4\x90\x80\x80")})
        EXPECT_FALSE(utf16::is_valid_utf8(bad.data(), bad.size())) << bad;
}

TEST(TokenVault, NothingStoredIsNoTokenAndNoError) {
    MemoryStore store;
    TokenVault vault(store);
    auto loaded = vault.load();
    EXPECT_FALSE(loaded.error);
    EXPECT_FALSE(loaded.token);
    // clear on an empty store returns no error.
    EXPECT_FALSE(vault.clear());  // clearing nothing succeeds
}

TEST(TokenVault, LengthLimitCountsUtf16UnitsAndKeepsPreviousToken) {
    MemoryStore store;
    TokenVault vault(store);
    ASSERT_FALSE(vault.save("previous"));

    // 1280 ASCII characters are 1280 UTF-16 units, the most accepted, stored as 2560 bytes.
    EXPECT_FALSE(vault.save(repeat("a", 1280)));
    EXPECT_EQ(store.stored->size(), 2560u);
    EXPECT_EQ(*vault.load().token, repeat("a", 1280));

    // One unit more is refused, and the previously stored token stays in place.
    auto refused = vault.save(repeat("a", 1281));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*vault.load().token, repeat("a", 1280));

    // An emoji is two code units: 640 fit, 641 do not.
    EXPECT_FALSE(vault.save(repeat("😀", 640)));
    // save returns an error when it refuses the token.
    EXPECT_TRUE(vault.save(repeat("😀", 641)));
    EXPECT_EQ(*vault.load().token, repeat("😀", 640));
}

TEST(TokenVault, ForeignMalformedSecretFailsTheRead) {
    MemoryStore store;
    TokenVault vault(store);
    // Three bytes cannot be UTF-16, so load reports an error rather than a token.
    store.stored = std::vector<unsigned char>{'a', 'b', 'c'};
    auto loaded = vault.load();
    EXPECT_TRUE(loaded.error);
    EXPECT_FALSE(loaded.token);
}

TEST(TokenVault, StoreFailuresCarryTheStoreDescription) {
    MemoryStore store;
    store.fail = true;
    TokenVault vault(store);
    // load, save and clear each pass on the store's own message unchanged.
    EXPECT_EQ(*vault.load().error, "keyring locked");
    EXPECT_EQ(*vault.save("t"), "keyring locked");
    EXPECT_EQ(*vault.clear(), "keyring locked");
}

}  // namespace
