// Text on its way into and out of the credential store as UTF-16LE.
// Properties: valid UTF-8 always encodes and decodes back to itself; bytes that
// decode always re-encode to the same bytes; encoding fails exactly on text that
// is not valid UTF-8.
#include <string>
#include <vector>

#include "check.h"
#include "utf16.h"

using namespace orvane::utf16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const bool valid = is_valid_utf8(text.data(), text.size());
    const Encoded enc = encode_le(text);
    FUZZ_CHECK(valid == !enc.error, "encoding fails exactly on invalid UTF-8");
    if (valid) {
        FUZZ_CHECK(enc.bytes.size() % 2 == 0, "UTF-16 is whole code units");
        FUZZ_CHECK(enc.bytes.size() / 2 <= text.size(), "never more units than UTF-8 bytes");
        const Decoded back = decode_le(enc.bytes.data(), enc.bytes.size());
        FUZZ_CHECK(!back.error, "own encoding decodes");
        FUZZ_CHECK(back.text == text, "UTF-8 -> UTF-16 -> UTF-8 is the identity");
    } else {
        FUZZ_CHECK(enc.bytes.empty(), "a failed encoding yields no bytes");
    }

    const Decoded dec = decode_le(data, size);
    if (!dec.error) {
        FUZZ_CHECK(is_valid_utf8(dec.text.data(), dec.text.size()), "decoding yields valid UTF-8");
        const Encoded again = encode_le(dec.text);
        FUZZ_CHECK(!again.error, "decoded text encodes");
        FUZZ_CHECK(again.bytes == std::vector<unsigned char>(data, data + size),
                   "UTF-16 -> UTF-8 -> UTF-16 is the identity");
    } else {
        FUZZ_CHECK(dec.text.empty(), "a failed decoding yields no text");
    }
    return 0;
}
